"""The real tavo program, signed out, in a headless desktop session: start-up, the window's
close button, the tray, quitting and the single instance."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from activation_token import activation_token  # noqa: E402
from desktop_case import DesktopTestCase  # noqa: E402
from robot import WAYLAND, poll, sway_views  # noqa: E402


class SignedOut(DesktopTestCase):
    def setUp(self):
        self.app = self.start_app()

    def test_splash_then_sign_in_screen_with_the_chinese_title(self):
        self.app.find("frame", "TAVO零信任")
        self.app.find("push button", "登录")
        self.assertIsNone(self.app.find_now("image", "TAVO零信任"), "the splash is gone")
        self.assertIn("LaunchAtStartupService 初始化完成", self.app.log())

    def test_closing_hides_the_window_and_the_tray_brings_it_back_then_quits_with_zero(self):
        self.app.find("push button", "登录")
        tray = self.app.tray()
        self.assertEqual(tray.prop("ToolTip")[2], "TAVO")
        self.assertEqual([label for _, label in tray.menu()], ["打开主界面", "设置", "-", "退出"])

        self.app.close_and_wait_hidden()
        time.sleep(0.5)
        self.assertTrue(self.app.is_running())

        tray.choose("打开主界面")
        self.app.wait_window(visible=True)

        self.app.close_and_wait_hidden()
        tray.activate()
        self.app.wait_window(visible=True)

        tray.choose("退出")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_settings_from_the_tray_while_signed_out_stays_on_the_sign_in_screen(self):
        self.app.find("push button", "登录")
        self.app.close_and_wait_hidden()
        self.app.tray().choose("设置")
        self.app.wait_window(visible=True)
        self.app.find("push button", "登录")
        self.assertIsNone(self.app.find_now("label", "设置"))

    def test_sigterm_while_idle_ends_with_zero(self):
        self.app.find("push button", "登录")
        self.app.signal(signal.SIGTERM)
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_second_start_raises_the_first_window_and_exits_zero(self):
        self.app.find("push button", "登录")
        self.app.close_and_wait_hidden()
        # As a launcher starts it on Wayland: with the token the first window needs to come forward.
        token = activation_token() if WAYLAND else "robot-activation-token"
        self.assertEqual(self.app.run_second(env={"XDG_ACTIVATION_TOKEN": token}), 0)
        self.app.wait_window(visible=True)
        self.assertTrue(self.app.is_running())
        self.assertIn("asked to show the window, with an activation token", self.app.log())
        if WAYLAND:
            poll(self.app.window_focused, what="the window focused")

    @unittest.skipUnless(WAYLAND, "activation tokens are the Wayland compositor's")
    def test_only_the_launchers_token_brings_the_window_in_front_of_another(self):
        self.app.find("push button", "登录")
        other = subprocess.Popen(["weston-flower"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        poll(lambda: any(view["pid"] == other.pid and view["focused"] for view in sway_views()),
             what="the other window focused")

        # Started from a terminal (no token): the compositor keeps the focus where it is.
        self.assertEqual(self.app.run_second(), 0)
        poll(lambda: any(line.endswith("A later start asked to show the window") for line in self.app.log().splitlines()),
             what="the request logged")
        time.sleep(1)  # a check that nothing happens, not a wait for something
        self.assertFalse(self.app.window_focused(), "focus taken without a token")

        # Started by a launcher with the token it got from the compositor: the window comes forward.
        self.assertEqual(self.app.run_second(env={"XDG_ACTIVATION_TOKEN": activation_token()}), 0)
        poll(self.app.window_focused, what="the window focused by the activation token")
        self.assertTrue(self.app.window_visible())

    @unittest.skipUnless(WAYLAND, "activation tokens are the Wayland compositor's")
    def test_a_click_on_the_tray_icon_with_the_hosts_token_brings_the_window_in_front(self):
        self.app.find("push button", "登录")
        tray = self.app.tray()
        other = subprocess.Popen(["weston-flower"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        poll(lambda: any(view["pid"] == other.pid and view["focused"] for view in sway_views()),
             what="the other window focused")
        # A panel on Wayland hands the item a token of its own before the click.
        tray.activate(token=activation_token())
        poll(self.app.window_focused, what="the window focused by the tray's token")


class EnglishLocale(DesktopTestCase):
    def test_the_window_title_follows_the_system_locale_name(self):
        app = self.start_app(env={"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8"})
        app.find("frame", "TAVO Zero Trust")
        # The interface itself stays Chinese.
        app.find("push button", "登录")


if __name__ == "__main__":
    unittest.main(verbosity=2)
