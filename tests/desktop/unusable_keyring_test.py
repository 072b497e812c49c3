"""The real tavo program on desktops whose secure storage cannot be used: no Secret Service at all,
a gnome-keyring with no keyring yet whose "create keyring" prompt the user cancels, and a locked
keyring whose unlock prompt the user cancels. The app always starts: the splash shows while the
prompt is up, then the sign-in page, and the user is told once that the sign-in will not be kept.
These sessions bring their own keyring (registered without the harness's unlocked one)."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import poll  # noqa: E402

PROMPTER = os.path.join(os.path.dirname(__file__), "..", "support", "stand_in_prompter.py")
NOTICE = "登录状态不会被保存"


class UnusableKeyring(DesktopTestCase):
    def setUp(self):
        self.work = os.path.join(os.environ["TAVO_DESKTOP_DIR"], self.id().rsplit(".", 1)[-1])
        os.makedirs(self.work)
        self.prompts = os.path.join(self.work, "prompts")
        self.cancel = os.path.join(self.work, "cancel")
        self.keyring = None

    def start_prompter(self):
        prompter = subprocess.Popen(["/usr/bin/python3", PROMPTER, self.prompts, self.cancel])
        self.addCleanup(prompter.wait)
        self.addCleanup(prompter.kill)
        wait_for_name("org.gnome.keyring.SystemPrompter")

    def start_keyring(self, unlocked):
        command = ["gnome-keyring-daemon", "--foreground", "--components=secrets"]
        if unlocked:
            command.append("--unlock")
        self.keyring = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if unlocked:
            self.keyring.stdin.write(b"test-password")
        self.keyring.stdin.close()
        self.addCleanup(self.stop_keyring)
        wait_for_name("org.freedesktop.secrets")

    def stop_keyring(self):
        if self.keyring and self.keyring.poll() is None:
            self.keyring.terminate()
            self.keyring.wait()
            poll(lambda: not name_has_owner("org.freedesktop.secrets"), what="the keyring gone from the bus")

    def prompt_shown(self):
        return os.path.exists(self.prompts) and "shown" in open(self.prompts, encoding="utf-8").read()

    def expect_sign_in_with_one_notice(self, reason):
        self.app.find("push button", "登录")
        notice = self.app.find("alert", NOTICE)
        self.assertIn(reason, notice.description)
        self.assertIn("登录状态仅在本次运行期间保留", notice.description)
        self.assertEqual(self.app.log().count("Secure storage is not usable"), 1)

    def cancel_the_prompt_while_the_splash_shows(self):
        poll(self.prompt_shown, what="the keyring's password prompt")
        # Start-up waits for the keyring behind its prompt: the splash shows, not a blank window.
        # (The window is read from the screen: the app joins the accessibility tree later.)
        poll(lambda: splash_on_screen(self.work), what="the splash on the screen while the prompt is up")
        open(self.cancel, "w").close()

    def test_no_secret_service_at_all(self):
        self.app = self.start_app()
        self.expect_sign_in_with_one_notice("未找到系统密钥环")

    def test_no_keyring_yet_and_its_creation_cancelled(self):
        self.start_prompter()
        self.start_keyring(unlocked=False)
        self.app = self.start_app()
        self.cancel_the_prompt_while_the_splash_shows()
        self.expect_sign_in_with_one_notice("系统密钥环")

    def test_a_locked_keyring_whose_unlock_is_cancelled(self):
        # A login keyring with a password, made by one run of the keyring; the next run finds it locked.
        self.start_keyring(unlocked=True)
        subprocess.run(["secret-tool", "store", "--label=earlier", "server", "earlier", "user", "earlier"],
                       input=b"earlier", check=True)
        self.stop_keyring()
        self.start_prompter()
        self.start_keyring(unlocked=False)
        self.app = self.start_app()
        self.cancel_the_prompt_while_the_splash_shows()
        self.expect_sign_in_with_one_notice("系统密钥环")


def splash_on_screen(work):
    """Whether the middle of the screen (inside the centred window) shows the splash's blue."""
    shot = os.path.join(work, "screen.png")
    subprocess.run(["import", "-window", "root", "-gravity", "center", "-crop", "400x300+0+0", "+repage", shot],
                   check=True)
    red, blue = subprocess.run(["convert", shot, "-format", "%[fx:mean.r] %[fx:mean.b]", "info:"], check=True,
                               capture_output=True, text=True).stdout.split()
    return float(blue) > 0.5 and float(blue) > float(red) + 0.2


def name_has_owner(name):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                            capture_output=True, text=True)
    return "true" in result.stdout


def wait_for_name(name):
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "20", name], check=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
