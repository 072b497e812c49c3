#!/usr/bin/env bash
# The command lines of tavo and tavo-daemon: --help and --version answer at once, without a display
# and as a normal user, and each manual page documents every option, default and the journal
# identifier that the program's own help names.
#   command_line_test.sh APP DAEMON APP_MAN DAEMON_MAN VERSION
set -uo pipefail
app=$1 daemon=$2 app_man=$3 daemon_man=$4 version=$5

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# As a user would: no display, no Qt platform chosen, and not root where the test can avoid it.
as_user=()
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$app"; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run() { # expected-status output-file command...
  local expected=$1 out=$2 status=0
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=/nonexistent "${as_user[@]}" "$@" >"$out" 2>"$out.err" </dev/null ||
    status=$?
  if [ "$status" -ne "$expected" ]; then
    fail "$* exited $status, expected $expected: $(head -c 300 "$out.err")"
    return 1
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for option in --help -h; do
  run 0 "$work/app-help" "$app" "$option" && grep -q '^Usage: tavo ' "$work/app-help" &&
    pass "tavo $option prints its usage" || fail "tavo $option: $(cat "$work/app-help")"
done
for option in --version -v; do
  run 0 "$work/app-version" "$app" "$option" && [ "$(cat "$work/app-version")" = "tavo $version" ] &&
    pass "tavo $option prints the version" || fail "tavo $option printed '$(cat "$work/app-version")'"
done
for option in --help -h; do
  run 0 "$work/daemon-help" "$daemon" "$option" && grep -q '^Usage: tavo-daemon ' "$work/daemon-help" &&
    pass "tavo-daemon $option prints its usage" || fail "tavo-daemon $option: $(cat "$work/daemon-help")"
done
run 0 "$work/daemon-version" "$daemon" --version && [ "$(cat "$work/daemon-version")" = "tavo-daemon $version" ] &&
  pass "tavo-daemon --version prints the version" || fail "tavo-daemon --version printed '$(cat "$work/daemon-version")'"
run 2 "$work/daemon-wrong" "$daemon" --no-such-option && grep -q '^Usage: tavo-daemon ' "$work/daemon-wrong.err" &&
  pass "tavo-daemon with a wrong option exits 2 with its usage on stderr" || fail "tavo-daemon --no-such-option"

# The manual pages in their roff source: "\-" is a plain minus there.
documents() { # man-page text
  # Not a pipe into grep -q: grep leaves at the first match and, under pipefail, the sed it cut off
  # (SIGPIPE) would fail the check when the match comes early in a long page.
  grep -qF -- "$2" <(sed 's/\\-/-/g' "$1")
}
check_documented() { # program help-file man-page
  local program=$1 help=$2 page=$3 option
  for option in $(grep -oE -- '--[a-z][a-z-]+' "$help" | sort -u); do
    documents "$page" "$option" && pass "$program(man) documents $option" || fail "$program's manual page lacks $option"
  done
}
check_documented tavo "$work/app-help" "$app_man"
check_documented tavo-daemon "$work/daemon-help" "$daemon_man"

state_file=$(grep -oE '\(default /[^)]+\)' "$work/daemon-help" | head -1 | sed 's/(default \(.*\))/\1/')
identifier=$(grep -oE 'identifier [^)]+' "$work/daemon-help" | head -1 | cut -d' ' -f2)
timeout=$(grep -oE 'seconds \(default [0-9]+\)' "$work/daemon-help" | grep -oE '[0-9]+')
for fact in "$state_file" "$identifier" "default $timeout"; do
  [ -n "$fact" ] && documents "$daemon_man" "$fact" && pass "tavo-daemon(8) says '$fact'" ||
    fail "tavo-daemon(8) does not say '$fact', which --help prints"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
