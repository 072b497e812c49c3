#!/usr/bin/env bash
# The leak suppressions of the sanitizer build hide third-party leaks and nothing of ours: the
# probe (tests/sanitizer/leak_probe.cpp) always leaves memory the D-Bus library allocated; alone,
# that is suppressed and the probe ends cleanly; with a leak of its own the probe fails, the
# report names our function, and it lists the suppression it used for the other.
#
#   lsan_suppressions_test.sh PROBE
set -uo pipefail
probe=$1

fail() { echo "FAIL: $*"; exit 1; }

out=$(QT_QPA_PLATFORM=offscreen "$probe" 2>&1)
code=$?
echo "$out"
[ "$code" = 0 ] || fail "with only the D-Bus library's leak the probe exited with $code"
grep -q "libdbus-1.so" <<<"$out" || fail "the D-Bus library's leak was not matched by a suppression"

out=$(QT_QPA_PLATFORM=offscreen "$probe" --leak 2>&1)
code=$?
echo "$out"
[ "$code" != 0 ] || fail "a leak of ours did not fail the program"
grep -q "ERROR: LeakSanitizer: detected memory leaks" <<<"$out" || fail "no leak report"
grep -q " in leakFromOurCode" <<<"$out" || fail "the report does not name the function that leaked"
grep -q "libdbus-1.so" <<<"$(sed -n '/^Suppressions used:/,$p' <<<"$out")" ||
  fail "the D-Bus library's leak was not suppressed in the same run"
echo "PASS"
