"""The settings screen of the real tavo program, signed in against the reference backend: launch
at login writes and removes the XDG autostart entry, and the theme and the desktop-notification
switch survive a restart."""
import os
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import poll  # noqa: E402


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


class Settings(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_class_backend()

    def start(self, data_dir=None):
        app = self.start_app(data_dir=data_dir)
        app.press("push button", "设置")
        app.find("combo box", "主题切换")
        return app

    def restart(self, app):
        app.signal()
        self.assertEqual(app.wait_exit(), 0)
        return self.start(data_dir=app.home)

    def choose(self, app, select, entry):
        """Opens a drop-down and clicks one of its entries, as a user does."""
        app.click(app.find("combo box", select))
        app.click(app.find("menu item", entry))
        poll(lambda: app.find("combo box", select).description == entry, what=f"'{select}' showing '{entry}'")

    def test_launch_at_login_writes_and_removes_the_autostart_entry(self):
        app = self.start()
        entry = os.path.join(app.env["XDG_CONFIG_HOME"], "autostart", "com.tavo.client.desktop")
        self.assertFalse(os.path.exists(entry))
        self.choose(app, "开机自启", "开启")
        app.find("alert", "开机自启设置已更新")
        poll(lambda: os.path.exists(entry), what="the autostart entry")
        with open(entry, encoding="utf-8") as desktop_entry:
            self.assertIn("Exec=", desktop_entry.read())
        self.choose(app, "开机自启", "关闭")
        poll(lambda: not os.path.exists(entry), what="the autostart entry removed")

    def test_theme_survives_a_restart(self):
        app = self.start()
        self.choose(app, "主题切换", "深色模式")
        app.find("alert", "主题模式已更新")
        poll(lambda: checked(app.find("push button", "深色")), what="the dark theme in use")
        again = self.restart(app)
        poll(lambda: again.find("combo box", "主题切换").description == "深色模式",
             what="the stored theme shown after a restart")

    def test_notification_switch_survives_a_restart(self):
        app = self.start()
        switch = app.find("check box", "桌面通知")
        self.assertTrue(checked(switch), "on by default")
        app.press("check box", "桌面通知")
        app.find("alert", "桌面通知设置已更新")
        poll(lambda: not checked(app.find("check box", "桌面通知")), what="the switch off")
        again = self.restart(app)
        self.assertFalse(checked(again.find("check box", "桌面通知")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
