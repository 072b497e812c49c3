"""The account screen of the real tavo program against the reference backend: the signed-in
user's profile, the password change, the trusted devices with a second device that is removed,
the deactivation notice and signing out."""
import os
import subprocess
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
from backend import DEMO  # noqa: E402
from desktop_case import DesktopTestCase  # noqa: E402
from robot import TIMEOUT, _walk, is_showing, poll  # noqa: E402
DEVICE_SESSION = os.environ["TAVO_DEVICE_SESSION"]
SECOND_DEVICE = "robot-second-device-id"
CHANGE_PASSWORD = "/user.UserService/ChangeMyPassword"


class SecondDevice:
    """Another computer of the demo user, straight on the backend's wire."""

    def __init__(self, backend):
        self.backend = backend
        self.env = dict(os.environ, **backend.app_env())
        self.token = None

    def sign_in(self):
        after = len(self.backend.log())
        session = subprocess.Popen([DEVICE_SESSION, "sign-in", SECOND_DEVICE, "+86", DEMO["phone"]], env=self.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            assert session.stdout.readline().strip() == "code?"
            session.stdin.write(self.backend.code(f"sign-in code for +86{DEMO['phone']}", after) + "\n")
            session.stdin.flush()
            line = session.stdout.readline().strip()
            assert session.wait(timeout=30) == 0 and line.startswith("token "), line
            self.token = line[len("token "):]
        finally:
            if session.poll() is None:
                session.kill()

    def profile_status(self):
        return self._run("profile", SECOND_DEVICE, self.token)

    def password_status(self, password):
        return self._run("password", SECOND_DEVICE, DEMO["username"], password)

    def _run(self, *args):
        result = subprocess.run([DEVICE_SESSION, *args], env=self.env, capture_output=True, text=True, timeout=30)
        assert result.returncode == 0, result.stderr
        return result.stdout.strip()


class AccountScreen(DesktopTestCase):
    def setUp(self):
        self.start_backend()

    def open_account(self):
        self.app = self.start_app()
        self.app.find("frame", "TAVO零信任")
        self.app.press("push button", "账户")
        self.app.find("label", "账户信息")

    def label_shown(self, text, timeout=TIMEOUT):
        return self.app.find("label", text, timeout=timeout)

    def submit_until(self, toast):
        """Presses "提交" until the change reaches the backend, then waits for `toast`. The button
        takes presses only once the form passes its rules, which happens when the app has taken in
        the typed keys (Qt 6.4 does not tell accessibility clients that a button is disabled)."""
        sent = len(self.backend.calls(CHANGE_PASSWORD))
        for _ in range(20):
            self.app.press("push button", "提交")
            try:
                poll(lambda: len(self.backend.calls(CHANGE_PASSWORD)) > sent, timeout=3, what="the change sent")
                break
            except AssertionError:
                continue
        return self.app.find("alert", toast)

    def delete_buttons(self):
        """The delete buttons of the device rows, by the device name they carry."""
        return {n.description: n for n in _walk(self.app.accessible())
                if n.getRoleName() == "push button" and n.name == "删除" and is_showing(n)}

    def remove_device(self, name):
        button = poll(lambda: self.delete_buttons().get(name), what=f"the delete button of '{name}'")
        action = button.queryAction()
        self.assertTrue(any(action.getName(i) == "Press" and action.doAction(i) for i in range(action.nActions)))

    def password_fields(self):
        def lookup():
            fields = [n for n in _walk(self.app.accessible())
                      if n.getRoleName() == "password text" and is_showing(n)]
            return fields if len(fields) == 3 else None
        return poll(lookup, what="the three password fields")

    def type_into(self, field, text):
        """Focuses the field with a real click and types `text` over whatever it held."""
        wid = poll(self.app.window_id, what="the window id")
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True, timeout=TIMEOUT)
        extents = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True, timeout=TIMEOUT)
        poll(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), what="the field focused")
        subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True, timeout=TIMEOUT)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=TIMEOUT)

    def test_the_profile_of_the_signed_in_user_and_this_device_marked(self):
        self.open_account()
        self.label_shown(DEMO["username"])
        self.label_shown("+86" + DEMO["phone"])
        self.label_shown(DEMO["email"])
        self.label_shown("登录终端")
        self.label_shown("本机")
        # Only the seeded office computer can be removed; this device has no delete button.
        self.label_shown("办公室电脑")
        self.assertEqual(list(self.delete_buttons()), ["办公室电脑"])
        self.assertTrue(self.backend.calls("/user.UserService/GetMyProfile"))

    def test_pulling_the_list_down_refreshes_the_profile_and_the_devices(self):
        self.open_account()
        self.label_shown(DEMO["username"])
        self.label_shown("本机")
        profiles = len(self.backend.calls("/user.UserService/GetMyProfile"))
        lists = len(self.backend.calls("/user.TrustedDeviceUserService/ListMyTrustedDevices"))

        # A mouse drag from the profile block's title downwards, beyond the list's top.
        wid = poll(self.app.window_id, what="the window id")
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True, timeout=TIMEOUT)
        extents = self.label_shown("账户信息").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = extents.x + 200, extents.y + extents.height // 2
        steps = [["mousemove", "--sync", str(x), str(y + dy)] for dy in range(10, 260, 25)]
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"], check=True,
                       timeout=TIMEOUT)
        for step in steps:
            subprocess.run(["xdotool", *step], check=True, timeout=TIMEOUT)
        subprocess.run(["xdotool", "mouseup", "1"], check=True, timeout=TIMEOUT)

        poll(lambda: len(self.backend.calls("/user.UserService/GetMyProfile")) > profiles, what="the profile fetched")
        poll(lambda: len(self.backend.calls("/user.TrustedDeviceUserService/ListMyTrustedDevices")) > lists,
             what="the devices listed again")
        self.label_shown(DEMO["username"])
        self.label_shown("本机")

    def test_a_wrong_old_password_fails_and_the_right_one_changes_it(self):
        self.open_account()
        self.label_shown(DEMO["username"])
        self.app.press("push button", "修改密码")
        self.app.find("dialog", "修改密码")
        old, new, confirm = self.password_fields()
        self.app.press("push button", "提交")

        self.type_into(old, "Wrong@2025")
        self.type_into(new, "Newer@2025")
        self.type_into(confirm, "Newer@2025")
        toast = self.submit_until("参数错误")
        self.assertEqual(toast.description, "旧密码错误")
        self.app.find("dialog", "修改密码")
        self.assertEqual(len(self.backend.calls(CHANGE_PASSWORD)), 1,
                         "an empty form was not submitted")

        self.type_into(old, DEMO["password"])
        self.submit_until("密码修改成功")
        self.app.wait_gone("dialog", "修改密码")

        second = SecondDevice(self.backend)
        self.assertNotEqual(second.password_status(DEMO["password"]), "OK")
        self.assertEqual(second.password_status("Newer@2025"), "OK")

    def test_the_new_password_rules_keep_submit_disabled(self):
        self.open_account()
        self.app.press("push button", "修改密码")
        old, new, confirm = self.password_fields()
        self.type_into(old, DEMO["password"])
        self.type_into(new, DEMO["password"])
        self.type_into(confirm, DEMO["password"])
        self.label_shown("新密码不能与旧密码相同")
        # A press is refused: no change starts, so the dialog can still be closed.
        self.app.press("push button", "提交")
        self.app.press("push button", "关闭")
        self.app.wait_gone("dialog", "修改密码")
        self.assertFalse(self.backend.calls(CHANGE_PASSWORD))

    def test_a_second_device_is_listed_and_removing_it_ends_its_session(self):
        second = SecondDevice(self.backend)
        second.sign_in()
        self.assertEqual(second.profile_status(), "OK")
        self.open_account()
        self.label_shown("robot-second-device")
        self.label_shown("Robot Workstation  |  Debian GNU/Linux 12")
        self.label_shown("本机")

        self.remove_device("robot-second-device")
        self.app.find("label", "确定删除此授信设备吗？")
        self.app.press("push button", "取消")
        self.app.wait_gone("label", "确定删除此授信设备吗？")
        self.label_shown("robot-second-device")

        self.remove_device("robot-second-device")
        self.app.press("push button", "确定")
        self.app.find("alert", "已移除可信设备")
        self.app.wait_gone("label", "robot-second-device")
        self.assertEqual(second.profile_status(), "UNAUTHENTICATED")
        self.label_shown("本机")

    def test_deactivation_only_informs_and_sign_out_asks_first(self):
        self.open_account()
        self.label_shown(DEMO["username"])
        self.app.press("push button", "注销账户")
        self.app.find("label", "申请注销后，我们将于15工作日内，由客服人员与您联系确认。账户注销后无法恢复。")
        self.app.press("push button", "确定注销")
        self.app.wait_gone("push button", "确定注销")
        self.label_shown(DEMO["username"])

        self.app.press("push button", "退出登录")
        self.app.find("label", "退出后需要重新登录才能继续使用 TAVO 服务。")
        self.app.press("push button", "取消")
        self.app.wait_gone("push button", "确认退出")
        self.label_shown(DEMO["username"])
        self.assertFalse(self.backend.calls("/auth.AuthService/Logout"))

        self.app.press("push button", "退出登录")
        self.app.press("push button", "确认退出")
        self.app.find("label", "登录")
        poll(lambda: self.backend.calls("/auth.AuthService/Logout"), what="the sign-out reaching the backend")


if __name__ == "__main__":
    unittest.main(verbosity=2)
