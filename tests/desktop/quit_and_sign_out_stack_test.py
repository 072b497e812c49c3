"""Leaving, in the real tavo program on the local stack: quitting from the tray while the endpoint
probes still wait for a name server that does not answer (the stack's client namespace has one;
the endpoint vpn.test takes 10 s to fail), and signing out while connected, which takes the tunnel
down before the backend hears of the sign-out."""
import os
import re
import sys
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import StackTestCase  # noqa: E402
from robot import poll  # noqa: E402

GATEWAY_CARD = "测试网关"
STAMP = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ", re.M)


def entries(log, text):
    """The time stamps of the log entries containing `text`, in order."""
    found = []
    for match in STAMP.finditer(log):
        end = log.find("\n", match.end())
        if text in log[match.end():end if end >= 0 else None]:
            found.append(match.group(1))
    return found


class QuitAndSignOut(StackTestCase):
    def test_quit_while_a_probe_waits_for_its_name_lookup_ends_the_process_at_once(self):
        self.start_app()
        self.app.find("push button", "vpn.test:443")
        started = time.monotonic()
        self.app.tray().choose("退出")
        # The quit came while the lookup was under way: it takes 10 s, the probe gives up after 5 s.
        self.assertNotIn("endpointId: ep-lab-2,", self.app.log())
        code = self.app.wait_exit(timeout=60)
        elapsed = time.monotonic() - started
        print(f"quit during a name lookup: the process ended {elapsed:.2f} s after the quit", flush=True)
        self.assertEqual(code, 0)
        # Within 1 s on a quiet machine; the bound leaves room for a busy one and still catches a
        # process that waits for the lookup (5 s and more).
        self.assertLess(elapsed, 4)

    def test_signing_out_while_connected_tells_the_backend_after_the_tunnel_is_down(self):
        self.start_app()
        self.app.press("push button", GATEWAY_CARD)
        poll(lambda: self.app.find("push button", GATEWAY_CARD).getState().contains(pyatspi.STATE_CHECKED),
             what="the card selected")
        self.app.press("push button", "连接")
        self.app.find("push button", "断开", timeout=60)

        self.app.press("push button", "账户")
        self.app.press("push button", "退出登录")
        self.app.find("label", "退出登录将断开 TAVO 网络，需要重新登录才能继续使用 TAVO 服务，确定退出吗？")
        self.app.press("push button", "确认退出")
        self.app.find("push button", "登录", timeout=60)
        poll(lambda: entries(self.app.log(), "[gRPC] ← [/auth.AuthService/Logout]"), what="the sign-out's answer")

        log = self.app.log()
        idle = entries(log, "vpnState=VpnState.idle")
        logout = entries(log, "[gRPC] → [/auth.AuthService/Logout]")
        print(f"sign-out while connected: engine idle at {idle[-1]}, Logout sent at {logout[0]}", flush=True)
        self.assertEqual(len(logout), 1)
        self.assertLess(log.rindex("vpnState=VpnState.idle"), log.index("[gRPC] → [/auth.AuthService/Logout]"),
                        "the Logout call goes only after the engine reported idle")


if __name__ == "__main__":
    unittest.main(verbosity=2)
