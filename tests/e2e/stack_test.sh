#!/usr/bin/env bash
# scripts/testbed/stack brings up backend, gateway and daemon for one command and leaves nothing
# behind. Root only (it makes network namespaces); skipped otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 0; }
export TAVO_BUILD_DIR=${1:?build dir}
fail() { echo "FAIL: $*"; exit 1; }

# Inside: the backend answers on the namespace's loopback, the daemon's socket is where the app
# looks for it, and the gateway's certificate verifies against the system trust bundle.
out=$("$repo/scripts/testbed/stack" with split -- bash -c '
  set -e
  exec 3<>/dev/tcp/127.0.0.1/50051
  test -S /run/tavo/daemon.sock
  openssl s_client -connect 10.231.0.1:443 -verify_return_error -CAfile /etc/ssl/certs/ca-certificates.crt \
    </dev/null >/dev/null 2>&1
  echo "inside-ok $(ip netns identify)"
')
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
