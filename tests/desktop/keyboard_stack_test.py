"""Connecting and disconnecting with the keyboard alone, on the real local stack
(scripts/testbed/stack: reference backend, ocserv gateway, tavo-daemon): an endpoint card is
chosen with Tab and Space, the connect button works with Space and Enter, and switching
endpoints or quitting while connected is answered in its dialog by keys."""
import os
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import StackTestCase  # noqa: E402
from keyboard import focus_window, inside, press, tab_to, wait_focus  # noqa: E402
from robot import poll  # noqa: E402

# The demo account's endpoints: only the first has a gateway that answers.
CARDS = ["测试网关", "vpn.test:443", "华南入口"]


class ConnectByKeyboard(StackTestCase):
    def setUp(self):
        self.start_app()
        self.app.find("push button", "连接")
        focus_window(self.app)

    def checked(self, name):
        return self.app.find("push button", name).getState().contains(pyatspi.STATE_CHECKED)

    def test_choose_connect_switch_and_disconnect(self):
        tab_to(self.app, f"push button:{CARDS[0]}")
        press("space")
        poll(lambda: self.checked(CARDS[0]), what="the first card selected")

        tab_to(self.app, "push button:连接")
        press("space")
        self.app.find("label", "状态：已连接", timeout=60)
        wait_focus(self.app, "push button:断开")

        # Another card while connected asks first; "取消" keeps the connection.
        tab_to(self.app, f"push button:{CARDS[2]}", backwards=True)
        press("Return")
        self.app.find("dialog", "提示")
        tab_to(self.app, "push button:取消")
        press("Return")
        self.app.wait_gone("dialog", "提示")
        wait_focus(self.app, f"push button:{CARDS[2]}")
        self.assertTrue(self.checked(CARDS[0]), "the connected card stays selected")
        self.app.find("label", "状态：已连接")

        # Quitting from the tray while connected asks in a dialog that holds the focus; its
        # first answer keeps the connection and gives the focus back.
        focused_before = "push button:" + CARDS[2]
        self.app.tray().choose("退出")
        dialog = self.app.find("dialog", "网络连接中")
        node, _ = tab_to(self.app, "push button:取消 (保持连接)")
        self.assertTrue(inside(node, dialog))
        tab_to(self.app, "push button:最小化到托盘")
        tab_to(self.app, "push button:仍要退出")
        press("Escape")
        self.assertIsNotNone(self.app.find_now("dialog", "网络连接中"), "only its buttons answer it")
        tab_to(self.app, "push button:取消 (保持连接)")
        press("Return")
        self.app.wait_gone("dialog", "网络连接中")
        wait_focus(self.app, focused_before)
        self.app.find("label", "状态：已连接")

        tab_to(self.app, "push button:断开")
        press("Return")
        self.app.find("push button", "连接", timeout=30)
        self.app.wait_gone("label", "状态：已连接")


if __name__ == "__main__":
    unittest.main(verbosity=2)
