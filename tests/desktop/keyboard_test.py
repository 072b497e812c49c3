"""The real tavo program driven with the keyboard alone: key events only (keyboard.py), the
accessibility tree only read (where the focus is, what is shown). Both sign-ins, with the
agreement dialog and the second factor answered by keys, a remembered number taken from under its
field, every screen and the logs screen's confirmation, and Tab's order on the sign-in page
forwards and backwards."""
import os
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
import sign_in  # noqa: E402
from backend import DEMO  # noqa: E402
from desktop_case import DesktopTestCase  # noqa: E402
from keyboard import (describe, focus_window, focused, inside, press, tab_cycle, tab_to, type_text,  # noqa: E402
                      wait_focus)
from robot import poll  # noqa: E402

# The sign-in page's one-time-code form in reading order, its button "登录" left out while it is
# disabled (nothing typed yet).
SIGN_IN_ORDER = ["page tab:手机号码", "page tab:邮箱", "push button:+86", "text:请输入手机号码",
                 "text:请输入您的验证码", "push button:获取验证码", "check box:登录即表示同意",
                 "link:《隐私政策》", "link:《用户许可协议》", "push button:验证码登录", "push button:账号密码登录"]


class SignInByKeyboard(DesktopTestCase):
    def setUp(self):
        sign_in.forget_sign_in()
        self.start_backend(signed_in=False)
        self.app = self.start_app()
        self.app.find("push button", "登录")
        focus_window(self.app)

    def test_tab_and_shift_tab_visit_every_control_in_reading_order(self):
        tab_to(self.app, SIGN_IN_ORDER[0])
        self.assertEqual(tab_cycle(self.app), SIGN_IN_ORDER)
        self.assertEqual(tab_cycle(self.app, backwards=True), [SIGN_IN_ORDER[0]] + SIGN_IN_ORDER[:0:-1])

    def test_sign_in_with_a_code(self):
        field, _ = tab_to(self.app, "text:请输入手机号码")
        type_text(DEMO["phone"])
        tab_to(self.app, "push button:获取验证码")
        after = len(self.backend.log())
        press("space")
        code = self.backend.code("sign-in code for +86" + DEMO["phone"], after)
        code_field, _ = tab_to(self.app, "text:请输入您的验证码", backwards=True)
        type_text(code)

        # Enter submits; the agreement is not ticked yet, so its dialog asks, holding the focus.
        press("Return")
        dialog = self.app.find("dialog", "请阅读并同意下述内容")
        node, passed = tab_to(self.app, "push button:不同意")
        self.assertTrue(inside(node, dialog), "the focus is inside the dialog")
        self.assertEqual(passed, ["link:《隐私政策》", "link:《用户许可协议》"][:len(passed)])
        tab_to(self.app, "push button:同意")
        # Tab stays in the dialog: it comes round to its first control again.
        node, _ = tab_to(self.app, "link:《隐私政策》")
        self.assertTrue(inside(node, dialog))

        # Escape answers no and gives the focus back to where it was.
        press("Escape")
        self.app.wait_gone("dialog", "请阅读并同意下述内容")
        wait_focus(self.app, "text:请输入您的验证码")
        self.assertIsNotNone(self.app.find_now("push button", "登录"), "still signed out")

        press("Return")
        self.app.find("dialog", "请阅读并同意下述内容")
        tab_to(self.app, "push button:同意")
        press("Return")
        sign_in.wait_signed_in(self.app)

        # After a restart the number is offered under its field: Down and Enter take it.
        data_dir = self.app.home
        self.app.stop()
        sign_in.forget_sign_in()
        app = self.start_app(data_dir=data_dir)
        app.find("push button", "登录")
        focus_window(app)
        field, _ = tab_to(app, "text:请输入手机号码")
        app.find("push button", "+86-" + DEMO["phone"])
        press("Down", "Return")
        poll(lambda: sign_in.field_text(field) == DEMO["phone"], what="the remembered number in the field")
        app.wait_gone("push button", "+86-" + DEMO["phone"])
        self.assertEqual(describe(focused(app)), "text:请输入手机号码", "the focus stays in the field")

    def test_sign_in_with_a_password_and_the_second_factor(self):
        tab_to(self.app, "push button:账号密码登录")
        press("space")
        self.app.find("label", "账号密码登录")
        self.app.wait_gone("label", "验证码登录")
        tab_to(self.app, "text:请输入手机号码")
        type_text(DEMO["phone"])
        tab_to(self.app, lambda node: node is not None and node.getRoleName() == "password text")
        type_text(DEMO["password"])
        tab_to(self.app, "push button:显示密码")
        tab_to(self.app, "check box:登录即表示同意")
        press("space")
        tab_to(self.app, "push button:登录", backwards=True)
        after = len(self.backend.log())
        press("Return")

        dialog = self.app.find("dialog", "加强认证")
        tile, _ = tab_to(self.app, lambda node: node is not None and node.name.startswith("手机"))
        self.assertTrue(inside(tile, dialog))
        press("space")
        code = self.backend.code(f"device-trust code for {DEMO['username']}", after)
        tab_to(self.app, "text:请输入您的验证码")
        type_text(code)
        tab_to(self.app, "push button:验证")
        press("Return")
        sign_in.wait_signed_in(self.app)


class UpgradeByKeyboard(DesktopTestCase):
    def setUp(self):
        sign_in.forget_sign_in()

    def test_an_optional_update_is_answered_with_keys(self):
        backend = self.start_backend(signed_in=False, extra_args=("--latest-version", "2.0.0"))
        app = self.start_app(backend)
        dialog = app.find("dialog", "发现新版本")
        focus_window(app)
        node, _ = tab_to(app, "push button:立即更新")
        self.assertTrue(inside(node, dialog))
        node, _ = tab_to(app, "push button:忽略此版本")
        self.assertTrue(inside(node, dialog))
        press("Escape")
        app.wait_gone("dialog", "发现新版本")
        app.find("push button", "登录")

    def test_a_forced_update_keeps_the_focus_and_stays(self):
        backend = self.start_backend(signed_in=False, extra_args=("--latest-version", "3.0.0", "--minimum-version", "3.0.0"))
        app = self.start_app(backend)
        dialog = app.find("dialog", "发现新版本")
        focus_window(app)
        node, _ = tab_to(app, "push button:立即更新")
        self.assertTrue(inside(node, dialog))
        press("Escape", "Tab")
        # Escape did not close it, and Tab stays inside it.
        wait_focus(app, lambda node: inside(node, dialog))
        self.assertIsNotNone(app.find_now("dialog", "发现新版本"))


class SignedInByKeyboard(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_class_backend()

    def setUp(self):
        self.app = self.start_app()
        self.app.find("push button", "网络")
        focus_window(self.app)

    def open_screen(self, name, shows):
        tab_to(self.app, f"push button:{name}")
        press("Return")
        self.app.find(*shows)

    def test_every_screen_and_its_controls_from_the_keyboard(self):
        self.open_screen("日志", ("push button", "清空日志"))

        self.open_screen("设置", ("combo box", "主题切换"))
        switch, _ = tab_to(self.app, "check box:桌面通知")
        press("space")
        self.app.find("alert", "桌面通知设置已更新")
        poll(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), what="the switch off")
        tab_to(self.app, "combo box:开机自启", backwards=True)
        press("space")
        self.app.find("menu item", "开启")
        press("Up", "Return")
        self.app.find("alert", "开机自启设置已更新")

        # A dialog that only its × closes: reached with Tab, closed with Enter, focus back.
        self.open_screen("账户", ("push button", "修改密码"))
        tab_to(self.app, "push button:修改密码")
        press("Return")
        dialog = self.app.find("dialog", "修改密码")
        node, _ = tab_to(self.app, "push button:关闭")
        self.assertTrue(inside(node, dialog))
        press("Return")
        self.app.wait_gone("dialog", "修改密码")
        wait_focus(self.app, "push button:修改密码")

        self.open_screen("网络", ("push button", "连接"))

    def test_the_narrow_window_s_drawer(self):
        self.app.resize(600, 700)
        tab_to(self.app, "push button:菜单")
        press("Return")
        wait_focus(self.app, lambda node: node.getRoleName() == "dialog")
        # Escape closes it and the focus is back on the menu button.
        press("Escape")
        wait_focus(self.app, "push button:菜单")
        self.assertIsNone(self.app.find_now("push button", "日志"))
        press("Return")
        tab_to(self.app, "push button:日志")
        press("Return")
        self.app.find("push button", "清空日志")
        self.app.wait_gone("push button", "日志")

    def test_theme_toggle_and_the_clear_logs_confirmation(self):
        tab_to(self.app, "push button:深色")
        press("space")
        self.app.find("alert", "主题模式已更新")
        self.open_screen("日志", ("push button", "清空日志"))

        # Opened with Enter, dismissed with Escape: the focus is back on the button.
        opener, _ = tab_to(self.app, "push button:清空日志")
        press("Return")
        dialog = self.app.find("dialog", "清空日志")
        node, _ = tab_to(self.app, "push button:取消")
        self.assertTrue(inside(node, dialog))
        press("Escape")
        self.app.wait_gone("dialog", "清空日志")
        wait_focus(self.app, "push button:清空日志")
        self.assertIsNone(self.app.find_now("label", "当前暂无内容~"), "the log is kept")

        press("Return")
        self.app.find("dialog", "清空日志")
        tab_to(self.app, "push button:清空")
        press("space")
        self.app.find("alert", "日志已清空")
        self.app.find("label", "当前暂无内容~")
        wait_focus(self.app, "push button:清空日志")


if __name__ == "__main__":
    unittest.main(verbosity=2)
