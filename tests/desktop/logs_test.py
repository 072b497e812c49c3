"""The logs screen of the real tavo program, signed in against the reference backend: entries
made by the app's own actions appear newest first, and "清空日志" empties the log only after the
confirmation."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import _walk, is_showing, poll  # noqa: E402


class Logs(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_class_backend()

    def setUp(self):
        self.app = self.start_app()
        self.app.find("push button", "日志")

    def texts(self):
        """The names shown on screen, toasts (and the labels inside them) left out."""
        return [n.name for n in _walk(self.app.accessible(), prune=lambda n: n.getRoleName() == "alert")
                if is_showing(n) and n.name]

    def make_entries(self):
        # Two theme changes: two success entries, the later one on top.
        self.app.press("push button", "深色")
        self.app.find("alert", "主题模式已更新")
        self.app.press("push button", "浅色")
        self.app.press("push button", "日志")
        poll(lambda: self.texts().count("主题模式已更新") >= 2, what="two entries on the logs screen")

    def test_entries_then_clear_after_confirming(self):
        self.make_entries()
        self.assertIn("时间", self.texts())
        self.assertIn("事件", self.texts())

        self.app.press("push button", "清空日志")
        self.app.find("dialog", "清空日志")
        self.app.find("label", "确定要清空所有日志吗？此操作不可恢复。")
        self.app.press("push button", "清空")
        self.app.find("alert", "日志已清空")
        self.app.find("label", "当前暂无内容~")
        self.app.find("label", "当前页面暂无任何内容")
        self.assertNotIn("主题模式已更新", self.texts())

    def test_cancelling_keeps_the_log(self):
        self.make_entries()
        self.app.press("push button", "清空日志")
        self.app.find("dialog", "清空日志")
        self.app.press("push button", "取消")
        self.app.wait_gone("dialog", "清空日志")
        self.assertGreaterEqual(self.texts().count("主题模式已更新"), 2)
        self.assertIsNone(self.app.find_now("label", "当前暂无内容~"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
