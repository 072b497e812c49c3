"""The logs screen of the real tavo program, signed in against the reference backend: entries
made by the app's own actions appear newest first, text is selected and copied across entries,
the view stays where the user scrolled it while new entries arrive and "回到最新" brings it back,
and "清空日志" empties the log only after the confirmation."""
import os
import subprocess
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
import sign_in  # noqa: E402
from keyboard import press, tab_to  # noqa: E402
from robot import TIMEOUT, _walk, is_showing, log_lines, poll  # noqa: E402


def clipboard():
    reader = ["wl-paste", "--no-newline"] if os.environ.get("WAYLAND_DISPLAY") else ["xclip", "-o", "-selection", "clipboard"]
    return subprocess.run(reader, capture_output=True, text=True, timeout=TIMEOUT).stdout


class Logs(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_class_backend()

    def setUp(self):
        self.app = self.start_app()
        self.app.find("push button", "日志")

    def texts(self):
        """The names shown on screen, toasts (and the labels inside them) left out, and the lines
        of the log's text."""
        return [n.name for n in _walk(self.app.accessible(), prune=lambda n: n.getRoleName() == "alert")
                if is_showing(n) and n.name] + log_lines(self.app)

    def events(self):
        return [line.split("\t", 1)[1] for line in log_lines(self.app) if line.startswith("事件\t")]

    def make_entries(self, pairs=1):
        # Two theme changes a pair: two success entries, the later one on top.
        for _ in range(pairs):
            self.app.press("push button", "深色")
            self.app.find("alert", "主题模式已更新")
            self.app.press("push button", "浅色")
        self.app.press("push button", "日志")
        poll(lambda: self.events().count("主题模式已更新") >= 2 * pairs, what="the entries on the logs screen")

    def test_newest_first_and_copied_across_entries(self):
        self.make_entries()
        lines = log_lines(self.app)
        times = [line.split("\t", 1)[1] for line in lines if line.startswith("时间\t")]
        self.assertEqual(times, sorted(times, reverse=True), "newest first")
        self.assertEqual(self.events()[:2], ["主题模式已更新", "主题模式已更新"])

        # Everything selected and copied with the keyboard: every entry, in the order shown.
        sign_in.focus_window(self.app)
        tab_to(self.app, "text:日志")
        press("ctrl+a", "ctrl+c")
        poll(lambda: clipboard().splitlines() == lines, what="the whole log on the clipboard")

        # The context menu's "复制" copies the selection, here from the newest entry's event line
        # into the next entry.
        press("ctrl+Home", "Down", "shift+Down", "shift+Down", "shift+Down", "shift+End")
        press("Menu")
        copy = self.app.find("menu item", "复制")
        self.app.find("menu item", "全选")
        self.assertTrue(copy.getState().contains(pyatspi.STATE_ENABLED))
        press("Return")
        self.app.wait_gone("menu item", "复制")
        poll(lambda: clipboard().splitlines() == lines[1:5], what="the selection across entries on the clipboard")

    def test_stays_put_while_scrolled_away_and_jumps_to_the_latest(self):
        self.app.resize(800, 600)
        self.make_entries(pairs=8)
        log = self.app.find("text", "日志")
        page = self.app.find("panel", "日志")

        def newest_above_view():
            # The text scrolls inside the page: its top is the newest entry's.
            top = log.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
            return top < page.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y

        self.assertIsNone(self.app.find_now("push button", "回到最新"), "following the newest entry")
        sign_in.focus_window(self.app)
        tab_to(self.app, "text:日志")
        press("ctrl+End")
        self.app.find("push button", "回到最新")
        poll(newest_above_view, what="the view scrolled away from the newest entry")

        # A new entry while scrolled away: the entries shown stay where they are (the text moves
        # up by the new entry's height), and the button stays.
        count = len(self.events())
        top = log.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
        self.app.press("push button", "深色")
        poll(lambda: len(self.events()) > count, what="the new entry")
        poll(lambda: log.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y <= top - 40,
             what="the text moved up by the new entry")
        self.assertIsNotNone(self.app.find_now("push button", "回到最新"))

        tab_to(self.app, "push button:回到最新")
        press("Return")
        self.app.wait_gone("push button", "回到最新")
        poll(lambda: not newest_above_view(), what="the newest entry in view again")

        # Back near the top by the keyboard also resumes following.
        tab_to(self.app, "text:日志", backwards=True)
        press("ctrl+End")
        self.app.find("push button", "回到最新")
        press("ctrl+Home")
        self.app.wait_gone("push button", "回到最新")

    def test_entries_then_clear_after_confirming(self):
        self.make_entries()
        self.assertTrue(all(line.startswith(("时间\t", "事件\t")) for line in log_lines(self.app) if line))

        self.app.press("push button", "清空日志")
        self.app.find("dialog", "清空日志")
        self.app.find("label", "确定要清空所有日志吗？此操作不可恢复。")
        self.app.press("push button", "清空")
        self.app.find("alert", "日志已清空")
        self.app.find("label", "当前暂无内容~")
        self.app.find("label", "当前页面暂无任何内容")
        self.assertEqual(self.events(), [])

    def test_cancelling_keeps_the_log(self):
        self.make_entries()
        self.app.press("push button", "清空日志")
        self.app.find("dialog", "清空日志")
        self.app.press("push button", "取消")
        self.app.wait_gone("dialog", "清空日志")
        self.assertGreaterEqual(self.events().count("主题模式已更新"), 2)
        self.assertIsNone(self.app.find_now("label", "当前暂无内容~"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
