"""The endpoints screen of the real tavo program when the backend cannot be reached: the error
view with the failure's description, "重试" loading the list again from scratch, and the connect
button's warning when nothing is selected."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import _walk, in_screen_order, is_showing, poll  # noqa: E402


class EndpointsWithoutBackend(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        # Signed in for real, then the backend goes away: the list cannot be loaded.
        cls.start_class_backend().stop()

    def setUp(self):
        self.app = self.start_app()
        self.app.find("frame", "TAVO零信任")

    def load_attempts(self):
        return self.app.log().count("获取接入点列表")

    def test_error_view_and_retry_loads_again(self):
        self.app.find("label", "加载失败", timeout=60)
        labels = [n.name for n in in_screen_order(
            [n for n in _walk(self.app.accessible()) if n.getRoleName() == "label" and is_showing(n)])]
        title = labels.index("加载失败")
        self.assertTrue(labels[title + 1], "the failure's description below the title")
        self.assertIsNone(self.app.find_now("push button", "测试网关"), "no cards")

        attempts = poll(self.load_attempts, what="the failed load in the log")
        self.app.press("push button", "重试")
        poll(lambda: self.load_attempts() > attempts, what="a second load after 重试")
        self.app.find("label", "加载失败")

    def test_connect_without_a_selection_only_warns(self):
        self.app.find("label", "加载失败", timeout=60)
        self.app.press("push button", "连接")
        self.app.find("alert", "请先选择一个网络接入点")
        self.assertIsNotNone(self.app.find_now("push button", "连接"), "nothing started")


if __name__ == "__main__":
    unittest.main(verbosity=2)
