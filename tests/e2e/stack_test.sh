#!/usr/bin/env bash
# scripts/testbed/stack brings up backend, gateway and daemon for one command and leaves nothing
# behind, and a normal user's command runs inside it. Root only (it makes network namespaces);
# skipped otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 0; }
export TAVO_BUILD_DIR=${1:?build dir}
user=${2:-tavo-tester}
fail() { echo "FAIL: $*"; exit 1; }
getent passwd "$user" >/dev/null || fail "no user $user (scripts/install-deps creates the test user)"

# Inside, as a normal user (as the app runs): the backend answers on the namespace's loopback, the
# daemon's socket is where the app looks for it, the gateway's certificate verifies against the
# system trust bundle, and the gateway stops and starts again when a robot test asks for it.
out=$("$repo/scripts/testbed/stack" with split --user "$user" -- bash -c '
  set -e
  gateway=$0
  tls() {
    openssl s_client -connect 10.231.0.1:443 -verify_return_error -CAfile /etc/ssl/certs/ca-certificates.crt \
      </dev/null >/dev/null 2>&1
  }
  [ "$(id -u)" != 0 ] && [ "$(id -u)" = "$(id -u "$1")" ]
  exec 3<>/dev/tcp/127.0.0.1/50051
  test -S /run/tavo/daemon.sock && test -w /run/tavo/daemon.sock
  tls
  "$gateway" stop "$TAVO_STACK_DIR"
  ! tls
  status=0
  "$gateway" start "$TAVO_STACK_DIR" bogus 2>/dev/null || status=$?
  [ "$status" = 2 ]
  "$gateway" start "$TAVO_STACK_DIR" split trusted
  tls
  echo "inside-ok $(ip netns identify)"
' "$repo/scripts/testbed/gateway" "$user")
case $out in "inside-ok tavo-cl-"*) ;; *) fail "inside checks: $out" ;; esac
ns=${out#inside-ok }
# The run's namespaces and directory are gone (named after the directory's last characters).
ip netns list | grep -q "${ns#tavo-cl-}" && fail "namespaces left: $(ip netns list)"
[ -e "/tmp/tavo-e2e-${ns: -6}" ] && fail "run directory left"

# A failing command passes its status on, and the stack still goes.
status=0
"$repo/scripts/testbed/stack" with -- false || status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1"
echo PASS
