"""The endpoints screen of the real tavo program against the real local stack (scripts/testbed/stack:
reference backend, ocserv gateway, tavo-daemon): the cards in the backend's order with their
signal bars, selecting, connecting, live speeds during a download through the tunnel,
disconnecting with nothing left behind, switching endpoints while connected, and desktop
notifications while the window is hidden."""
import json
import os
import subprocess
import sys
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import StackTestCase, stack_value  # noqa: E402
from robot import _walk, in_screen_order, is_showing, log_lines, poll  # noqa: E402

STACK = os.environ["TAVO_STACK_DIR"]
NOTIFICATIONS = os.environ.get("TAVO_NOTIFICATIONS_LOG")
GATEWAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "testbed", "gateway")
# The demo account's endpoints in the backend's order: only the first has a gateway that answers.
CARDS = ["测试网关", "vpn.test:443", "华南入口"]


def tunnel_traces():
    """Addresses and routes on a tunnel device, and the daemon's resolv.conf."""
    routes = subprocess.run(["ip", "route", "show", "table", "all"], capture_output=True, text=True).stdout
    links = subprocess.run(["ip", "-o", "link"], capture_output=True, text=True).stdout
    with open(os.path.join(STACK, "resolv.conf"), encoding="utf-8") as resolv:
        dns = resolv.read()
    return {"routes": [r for r in routes.splitlines() if "utun" in r],
            "links": [l for l in links.splitlines() if "utun" in l],
            "dns": dns}


class EndpointsOnTheStack(StackTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.clean = tunnel_traces()

    def setUp(self):
        self.start_app()

    # reading the screen ----------------------------------------------------------------------
    def cards(self):
        """The cards shown, in the grid's reading order."""
        names = set(CARDS)
        return in_screen_order([n for n in _walk(self.app.accessible())
                                if n.getRoleName() == "push button" and n.name in names and is_showing(n)])

    def card(self, name):
        return poll(lambda: next((c for c in self.cards() if c.name == name), None), what=f"card '{name}'")

    def signal_level(self, card):
        for node in _walk(card):
            if node.getRoleName() == "label" and node.name.startswith("信号 "):
                return int(node.name.split(" ")[1].split("/")[0])
        return None

    def selected(self, name):
        return self.card(name).getState().contains(pyatspi.STATE_CHECKED)

    def speed(self, which):
        """The status card's speed line ("上传"/"下载") in Kbps, and its text."""
        node = next(n for n in _walk(self.app.accessible())
                    if n.getRoleName() == "label" and n.name.startswith(which + " "))
        value, unit = node.name.split(" ", 1)[1].split("/")
        return float(value) * (1000 if unit == "Mbps" else 1), node.name

    def connect_button(self):
        return self.app.find("push button", "连接")

    def connect_and_wait(self):
        button = self.connect_button()
        faces = [button.name]
        self.app.press("push button", "连接")

        def connected():
            name = button.name
            if not faces or faces[-1] != name:
                faces.append(name)
            return name == "断开"
        poll(connected, timeout=60, interval=0.02, what="the button to read 断开")
        return faces

    def wait_cards_with_latency(self):
        poll(lambda: [c.name for c in self.cards()] == CARDS, what="the three cards in the backend's order")
        poll(lambda: (self.signal_level(self.card(CARDS[0])) or 0) > 0, what="the first card's latency")

    # tests -------------------------------------------------------------------------------------
    def test_select_connect_download_and_disconnect(self):
        self.wait_cards_with_latency()
        levels = [self.signal_level(self.card(name)) for name in CARDS]
        self.assertGreaterEqual(levels[0], 1)
        self.assertEqual(levels[1:], [0, 0], "no gateway answers for the other two")
        self.assertFalse(any(self.selected(name) for name in CARDS))

        self.app.press("push button", CARDS[0])
        poll(lambda: self.selected(CARDS[0]), what="the first card selected")
        self.assertIsNone(self.app.find_now("label", "状态：已连接"))

        faces = self.connect_and_wait()
        self.assertEqual(faces, ["连接", "连接中", "断开"])
        self.app.find("label", "状态：已连接")

        download = subprocess.Popen(["curl", "-s", "-o", "/dev/null", "--limit-rate", "3M",
                                     stack_value("LAB_URL") + "download.bin"])
        try:
            seen = set()
            poll(lambda: self.speed("下载")[0] > 100 and seen.add(self.speed("下载")[1]) is None and len(seen) >= 2,
                 timeout=40, interval=0.5, what="download speeds that move")
        finally:
            download.kill()
            download.wait()

        self.app.press("push button", "断开")
        self.app.find("push button", "连接", timeout=30)
        self.app.wait_gone("label", "状态：已连接")
        self.assertEqual(self.speed("下载")[1], "下载 0.0/Kbps")
        self.assertEqual(self.speed("上传")[1], "上传 0.0/Kbps")
        poll(lambda: tunnel_traces() == self.clean, what="routes, links and DNS as before")

        # The logs screen has this connect's entries, newest first, and clears them.
        self.app.press("push button", "日志")
        connected, disconnected = "连接成功！您的连接已加密", "已断开连接"
        poll(lambda: {connected, disconnected} <= set(self.log_texts()), what="the connect's entries in the log")
        texts = self.log_texts()
        self.assertLess(texts.index(disconnected), texts.index(connected), "newest first")
        self.app.press("push button", "清空日志")
        self.app.find("dialog", "清空日志")
        self.app.press("push button", "清空")
        self.app.find("label", "当前暂无内容~")
        self.assertNotIn(connected, self.log_texts())

    def log_texts(self):
        """The logs screen's event texts, top to bottom."""
        return [line.split("\t", 1)[1] for line in log_lines(self.app) if line.startswith("事件\t")]

    def test_switching_endpoints_while_connected_asks_first(self):
        self.wait_cards_with_latency()
        self.app.press("push button", CARDS[0])
        poll(lambda: self.selected(CARDS[0]), what="the first card selected")
        self.connect_and_wait()

        self.app.press("push button", CARDS[2])
        self.app.find("dialog", "提示")
        self.app.find("label", "当前连接已建立，切换接入点将中断当前连接，确定切换吗？")
        self.app.press("push button", "取消")
        self.app.wait_gone("dialog", "提示")
        self.assertIsNotNone(self.app.find_now("push button", "断开"), "still connected")
        self.assertTrue(self.selected(CARDS[0]))
        self.assertFalse(self.selected(CARDS[2]))

        self.app.press("push button", CARDS[2])
        self.app.find("dialog", "提示")
        self.app.press("push button", "确定")
        self.app.find("push button", "连接", timeout=30)
        poll(lambda: self.selected(CARDS[2]), what="the other card selected after the disconnect")
        self.assertFalse(self.selected(CARDS[0]))
        poll(lambda: tunnel_traces() == self.clean, what="routes, links and DNS as before")

    @unittest.skipUnless(NOTIFICATIONS, "needs the session's notification log")
    def test_quitting_while_connected_asks_to_keep_hide_or_quit(self):
        self.wait_cards_with_latency()
        self.app.press("push button", CARDS[0])
        poll(lambda: self.selected(CARDS[0]), what="the first card selected")
        self.connect_and_wait()
        self.app.close_and_wait_hidden()
        tray = self.app.tray()

        # Kept: the window comes forward with the question, the connection stays.
        tray.choose("退出")
        self.app.wait_window(visible=True)
        self.app.find("dialog", "网络连接中")
        self.app.press("push button", "取消 (保持连接)")
        self.app.wait_gone("dialog", "网络连接中")
        self.assertIsNotNone(self.app.find_now("push button", "断开"), "still connected")

        # To the tray: the window hides; the app and the tunnel stay.
        tray.choose("退出")
        self.app.find("dialog", "网络连接中")
        self.app.press("push button", "最小化到托盘")
        self.app.wait_window(visible=False)
        self.assertTrue(self.app.is_running())
        self.assertTrue(tunnel_traces()["links"], "the tunnel is still up")

        # Quit anyway: the tunnel goes down first, then the process ends with 0.
        tray.choose("退出")
        self.app.press("push button", "仍要退出")
        self.assertEqual(self.app.wait_exit(timeout=60), 0)
        poll(lambda: tunnel_traces() == self.clean, what="routes, links and DNS as before")

    def test_when_hidden_a_notification_per_change_when_focused_none(self):
        self.wait_cards_with_latency()
        self.app.press("push button", CARDS[0])
        poll(lambda: self.selected(CARDS[0]), what="the first card selected")
        self.app.focus_window()
        start = len(self.notifications())
        self.connect_and_wait()
        time.sleep(1)
        self.assertEqual(self.notifications()[start:], [], "a focused window notifies nothing")

        self.app.close_and_wait_hidden()
        self.addCleanup(subprocess.run, [GATEWAY, "start", STACK, "split", "trusted"], check=True, timeout=120)
        # The gateway goes away: the engine gives up after its reconnect window and says so.
        subprocess.run([GATEWAY, "kill", STACK], check=True, timeout=60)
        poll(lambda: self.notifications()[start:], timeout=90, what="a notification for the failure")
        # Later changes (the engine's final idle) must not notify again.
        time.sleep(3)
        new = self.notifications()[start:]
        self.assertEqual(len(new), 1, new)
        self.assertTrue(new[0]["summary"], new)

    def notifications(self):
        try:
            with open(NOTIFICATIONS, encoding="utf-8") as log:
                return [json.loads(line) for line in log if line.strip()]
        except FileNotFoundError:
            return []


if __name__ == "__main__":
    unittest.main(verbosity=2)
