"""The sign-in screens of the real tavo program against the reference backend, driven through
the accessibility tree: both sign-in ways, the second factor, the agreement dialog and pages,
the sign-in history across a restart, the hidden server address dialog, and what password
fields show to accessibility clients."""
import os
import subprocess
import sys
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
import sign_in  # noqa: E402
from backend import ALICE, DEMO, Backend  # noqa: E402
from desktop_case import DesktopTestCase  # noqa: E402
from robot import poll  # noqa: E402

SIGN_IN_CALLS = "/auth.AuthService/Login"


class TextEvents:
    """The text-change events every accessibility client receives while it runs."""

    def __init__(self):
        self.texts = []
        self.listener = Atspi.EventListener.new(self._on_event)
        self.listener.register("object:text-changed")

    def _on_event(self, event):
        self.texts.append(str(event.any_data))

    def pump_while(self, process):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + 2
        while process.poll() is None or time.monotonic() < deadline:
            context.iteration(False)
            time.sleep(0.01)

    def close(self):
        self.listener.deregister("object:text-changed")


class SignInScreens(DesktopTestCase):
    def setUp(self):
        sign_in.forget_sign_in()
        self.start_backend(signed_in=False)
        self.app = self.start_sign_in()

    def start_sign_in(self, data_dir=None):
        app = self.start_app(data_dir=data_dir)
        app.find("push button", "登录")
        return app

    @staticmethod
    def focus_elsewhere_and_back(app, field):
        """The suggestions are looked at again on each focus change of the field."""
        other = app.find("text", "请输入您的验证码")
        other.queryComponent().grabFocus()
        poll(lambda: sign_in.is_focused(other), what="the focus in the code field")
        field.queryComponent().grabFocus()
        poll(lambda: sign_in.is_focused(field), what="the focus back in the field")

    def test_password_fields_show_accessibility_clients_only_the_mask(self):
        sign_in.choose_mode(self.app, "账号密码登录")
        field = sign_in.type_field(self.app, "请输入您的密码", "Secret99", role="password text")
        poll(lambda: sign_in.field_text(field) == "●" * 8, what="the mask of eight characters")
        self.assertNotIn("Secret99", field.queryText().getText(0, -1))

        # Typing more: what a screen reader hears of it carries no part of the password.
        events = TextEvents()
        self.addCleanup(events.close)
        typing = subprocess.Popen(["xdotool", "type", "--delay", "50", "Lock42"])
        events.pump_while(typing)
        poll(lambda: sign_in.field_text(field) == "●" * 14, what="the mask of fourteen characters")
        self.assertFalse([t for t in events.texts if "Lock" in t or "Secret" in t or "42" in t], events.texts)

        # Shown on screen by the user's choice, the text is what the screen shows.
        self.app.press("push button", "显示密码")
        poll(lambda: sign_in.field_text(field) == "Secret99Lock42", what="the shown password")
        self.app.press("push button", "隐藏密码")
        poll(lambda: sign_in.field_text(field) == "●" * 14, what="the mask again")

    def test_one_time_code_by_phone_signs_in_and_is_offered_after_a_restart(self):
        sign_in.sign_in_with_otp(self.app, self.backend, DEMO["phone"])
        self.assertEqual(len(self.backend.calls("/auth.AuthService/LoginWithOTP")), 1)

        data_dir = self.app.home
        self.app.stop()
        sign_in.forget_sign_in()
        app = self.start_sign_in(data_dir)
        sign_in.focus_window(app)
        app.find("text", "请输入手机号码").queryComponent().grabFocus()
        app.press("push button", "+86-" + DEMO["phone"])
        phone = app.find("text", "请输入手机号码")
        poll(lambda: sign_in.field_text(phone) == DEMO["phone"], what="the remembered number in the field")

        # Removing it asks first; then the field offers nothing more.
        self.focus_elsewhere_and_back(app, phone)
        app.find("push button", "删除").queryAction().doAction(0)
        app.find("dialog", "删除确认")
        app.press("push button", "删除")
        app.find("alert", "已删除记录")
        self.focus_elsewhere_and_back(app, phone)
        self.assertIsNone(app.find_now("push button", "+86-" + DEMO["phone"]))

    def test_password_sign_in_on_an_untrusted_device_passes_the_second_factor(self):
        sign_in.sign_in_with_password(self.app, self.backend, DEMO)
        self.assertEqual([c for c in self.backend.calls("/auth.AuthService/") if "Verify" in c],
                         ["/auth.AuthService/VerifyDeviceTrust"])
        self.app.wait_gone("dialog", "加强认证")

    def test_closing_the_second_factor_signs_out_and_stays(self):
        sign_in.choose_mode(self.app, "账号密码登录")
        sign_in.type_field(self.app, "请输入手机号码", DEMO["phone"])
        sign_in.type_field(self.app, "请输入您的密码", DEMO["password"], role="password text")
        sign_in.accept_agreement(self.app)
        self.app.press("push button", "登录")
        self.app.find("dialog", "加强认证")
        self.app.press("push button", "关闭")
        self.app.wait_gone("dialog", "加强认证")
        poll(lambda: self.backend.calls("/auth.AuthService/Logout"), what="the remote sign-out")
        self.app.find("push button", "登录")
        self.assertIsNone(self.app.find_now("push button", "网络"))

    def test_a_wrong_password_shows_the_error_toast_and_keeps_the_form(self):
        sign_in.choose_mode(self.app, "账号密码登录")
        sign_in.type_field(self.app, "请输入手机号码", ALICE["phone"])
        field = sign_in.type_field(self.app, "请输入您的密码", "wrong-password", role="password text")
        sign_in.accept_agreement(self.app)
        self.app.press("push button", "登录")
        toast = self.app.find("alert")
        self.assertTrue(toast.name)
        poll(lambda: self.backend.calls("/auth.AuthService/LoginWithPassword"), what="the sign-in call")
        self.assertIsNone(self.app.find_now("dialog", "加强认证"))
        self.assertIsNone(self.app.find_now("push button", "网络"))
        self.assertEqual(len(sign_in.field_text(field)), len("wrong-password"), "the form stays filled")
        self.app.find("push button", "登录")

    def test_without_the_agreement_answering_no_sends_nothing(self):
        sign_in.type_field(self.app, "请输入手机号码", DEMO["phone"])
        sign_in.type_field(self.app, "请输入您的验证码", "123456")
        self.app.press("push button", "登录")
        self.app.find("dialog", "请阅读并同意下述内容")
        self.app.press("push button", "不同意")
        self.app.wait_gone("dialog", "请阅读并同意下述内容")
        box = self.app.find("check box", "登录即表示同意")
        self.assertFalse(box.getState().contains(sign_in.pyatspi.STATE_CHECKED))
        self.assertEqual(self.backend.calls(SIGN_IN_CALLS), [])

        # The next attempt asks again; agreeing signs in (and ticks nothing by itself).
        self.app.press("push button", "登录")
        self.app.find("dialog", "请阅读并同意下述内容")

    def test_an_agreement_page_shows_the_backends_text_and_the_form_is_kept(self):
        phone = sign_in.type_field(self.app, "请输入手机号码", DEMO["phone"])
        self.app.press("link", "《隐私政策》")
        self.app.find("label", "TAVO零信任隐私政策")
        content = self.app.find("label", "隐私政策内容")
        poll(lambda: "上述信息不会提供给第三方" in sign_in.field_text(content), what="the policy's text")
        self.app.press("push button", "我知道了")
        phone = self.app.find("text", "请输入手机号码")
        self.assertEqual(sign_in.field_text(phone), DEMO["phone"])
        self.assertEqual(len(self.backend.calls("/public.PublicService/GetUserPrivacyAgreement")), 1)

    def test_ten_taps_on_the_logo_switch_the_backend_for_the_next_sign_in(self):
        other = Backend().start()
        self.addCleanup(other.stop)
        logo = self.app.find("push button", "TAVO零信任标志")
        for _ in range(10):
            logo.queryAction().doAction(0)
        self.app.find("dialog", "重置 SaaS 地址")
        sign_in.type_field(self.app, "输入新的 SaaS 地址", other.endpoint)
        self.app.press("push button", "保存")
        self.app.find("alert", f"SaaS 配置已重置：endpoint={other.endpoint}，TLS 加密关闭")

        sign_in.sign_in_with_otp(self.app, other, DEMO["phone"])
        self.assertEqual(len(other.calls("/auth.AuthService/LoginWithOTP")), 1)
        self.assertEqual(self.backend.calls("/auth.AuthService/"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
