"""The real tavo program, signed in from a record in the session's keyring: the navigation shell,
its branches, the layouts on both sides of 768 px, the theme toggle and its toast."""
import os
import subprocess
import sys
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import _walk, is_showing, poll  # noqa: E402

ENTRIES = ["网络", "日志", "账户", "设置"]
# A text of each built page that shows it is on screen; a page still a placeholder reads its title.
PAGE_TEXTS = {"账户": "账户信息"}


def object_path(node):
    return node.path


class SignedIn(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([os.environ["TAVO_SEED_SIGN_IN"]], check=True, timeout=60)

    def setUp(self):
        self.app = self.start_app()
        self.app.find("frame", "TAVO零信任")

    def title_bar_shows(self, label):
        if label == "网络":
            # The endpoints screen: the title bar's label and the control panel's connect button.
            poll(lambda: any(n.name == label for n in self.labels()) and
                 self.app.find_now("push button", "连接") is not None, what="the endpoints screen")
            return
        # The title bar reads the label; the page shows its own text (a placeholder its title, a
        # built page a panel named after it, the account page its own heading).
        mark = PAGE_TEXTS.get(label, label)
        needed = 2 if mark == label else 1
        poll(lambda: [n.name for n in self.labels()].count(label) >= 1 and
             [n.name for n in self.labels()].count(mark) >= needed, what=f"the page '{label}'")

    def page_labels(self, label):
        return [object_path(n) for n in self.labels() if n.name == PAGE_TEXTS.get(label, label)]

    def labels(self):
        found = []
        for n in _walk(self.app.accessible()):
            try:
                if n.getRoleName() in ("label", "panel") and is_showing(n):
                    found.append(n)
            except Exception:
                continue  # an object that went away while the tree was walked
        return found

    def test_splash_then_the_endpoint_screen(self):
        self.title_bar_shows("网络")
        self.assertIsNone(self.app.find_now("push button", "登录"))

    def test_the_four_entries_switch_branches_and_each_branch_keeps_its_page(self):
        self.title_bar_shows("网络")
        pages = {}
        for label in ENTRIES:
            self.app.press("push button", label)
            self.title_bar_shows(label)
            pages[label] = self.page_labels(label)
        for label in ENTRIES:
            self.app.press("push button", label)
            self.title_bar_shows(label)
            again = self.page_labels(label)
            self.assertEqual(again, pages[label], f"the page of '{label}' was made again")

    def test_narrow_window_switches_to_the_drawer_without_losing_the_branch(self):
        self.title_bar_shows("网络")
        self.app.press("push button", "账户")
        self.title_bar_shows("账户")
        self.app.resize(700, 700)
        self.app.find("push button", "菜单")
        self.title_bar_shows("账户")
        self.assertIsNone(self.app.find_now("push button", "日志"), "the rail is gone")

        self.app.press("push button", "菜单")
        self.app.press("push button", "日志")
        self.title_bar_shows("日志")

        self.app.resize(1000, 700)
        self.app.wait_gone("push button", "菜单")
        self.title_bar_shows("日志")
        self.app.find("push button", "日志")

    def test_theme_toggle_switches_dark_and_light_with_a_toast_that_goes_away(self):
        self.title_bar_shows("网络")
        self.app.press("push button", "深色")
        poll(lambda: self.app.find("push button", "深色").getState().contains(pyatspi.STATE_CHECKED),
             what="the dark segment checked")
        toast = self.app.find("alert", "主题模式已更新")
        shown = time.monotonic()
        self.assertIsNotNone(toast)
        self.app.wait_gone("alert", "主题模式已更新", timeout=15)
        self.assertGreater(time.monotonic() - shown, 1.5, "the toast stays about 2.5 s")

        self.app.press("push button", "浅色")
        poll(lambda: self.app.find("push button", "浅色").getState().contains(pyatspi.STATE_CHECKED),
             what="the light segment checked")


if __name__ == "__main__":
    unittest.main(verbosity=2)
