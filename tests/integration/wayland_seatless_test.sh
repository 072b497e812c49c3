#!/usr/bin/env bash
# tavo on a Wayland compositor without a seat (weston's headless back-end), as a normal user: the app
# starts and keeps running instead of crashing in Qt's text-input support.
#   wayland_seatless_test.sh APP
set -uo pipefail
app=$1
command -v weston >/dev/null || { echo "FAIL: weston is not installed (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d /tmp/tavo-wayland.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/run" "$work/home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # Compositors and the app run as a user, as on a desktop.
  chown -R 65534:65534 "$work/run" "$work/home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$work/run"
weston_pid= app_pid=
finish() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

session=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/data")
"${as_user[@]}" "${session[@]}" weston --backend=headless-backend.so --socket=wayland-tavo --idle-time=0 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$work/run/wayland-tavo" ] && break; sleep 0.1; done
[ -S "$work/run/wayland-tavo" ] || { cat "$work/weston.log" >&2; echo "FAIL: weston did not start" >&2; exit 1; }

# The backend address answers nothing: start-up goes on without it.
"${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY=wayland-tavo QT_QPA_PLATFORM=wayland \
  TAVO_BACKEND_ENDPOINT=127.0.0.1:9 TAVO_BACKEND_TLS=0 "$app" >"$work/app.log" 2>&1 &
app_pid=$!
log=$work/home/data/tavo/tavo.log
# Start-up finishes after the window's first page has been built, where the crash was.
for _ in $(seq 600); do
  grep -q "LaunchAtStartupService 初始化完成" "$log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
if ! kill -0 "$app_pid" 2>/dev/null; then
  wait "$app_pid"
  echo "FAIL: tavo ended with status $? on a compositor without a seat" >&2
  cat "$work/app.log" >&2
  exit 1
fi
grep -q "LaunchAtStartupService 初始化完成" "$log" || { echo "FAIL: start-up did not finish" >&2; cat "$work/app.log" >&2; exit 1; }
echo "ok: tavo runs on a Wayland compositor without a seat"
