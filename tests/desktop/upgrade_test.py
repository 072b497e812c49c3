"""The upgrade dialog of the real tavo program against the reference backend's release table:
an optional update is announced at start and "忽略此版本" keeps it away at the next start; a
forced update cannot be dismissed."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import poll  # noqa: E402

import pyatspi  # noqa: E402

CHECK = "/public.PublicService/CheckVersion"
NOTES = "修复若干问题\n\n提升连接速度"


class Upgrade(DesktopTestCase):
    def start_release(self, *args):
        """A backend whose release table the arguments change; nobody is signed in."""
        return self.start_backend(signed_in=False, extra_args=args)

    def quit(self, app):
        app.signal()
        code = app.wait_exit()
        with open(app.output, encoding="utf-8", errors="replace") as out:
            self.assertEqual(code, 0, out.read()[-4000:])

    def test_optional_update_is_shown_and_ignoring_it_keeps_it_away(self):
        backend = self.start_release("--latest-version", "2.0.0", "--release-notes", NOTES)
        app = self.start_app(backend)
        app.find("dialog", "发现新版本")
        app.find("label", "V2.0.0")
        app.find("label", "修复若干问题")
        app.find("label", "提升连接速度")
        app.find("push button", "立即更新")
        app.press("push button", "忽略此版本")
        app.wait_gone("dialog", "发现新版本")
        self.quit(app)

        checks = len(backend.calls(CHECK))
        again = self.start_app(backend, data_dir=app.home)
        poll(lambda: len(backend.calls(CHECK)) > checks, what="the start-up version check")
        again.find("label", "登录")  # the splash has ended
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.assertIsNone(again.find_now("dialog", "发现新版本"), "the ignored version came back")
            time.sleep(0.2)

    def test_forced_update_cannot_be_dismissed(self):
        backend = self.start_release("--latest-version", "3.0.0", "--minimum-version", "3.0.0")
        app = self.start_app(backend)
        app.find("dialog", "发现新版本")
        app.find("label", "V3.0.0")
        self.assertIsNone(app.find_now("push button", "忽略此版本"))
        app.key("Escape")
        frame = app.find("frame", "TAVO零信任").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(frame.x + 20), str(frame.y + 20), "click", "1"],
                       check=True)
        # Neither Escape nor a click beside the dialog closes it.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            self.assertIsNotNone(app.find_now("dialog", "发现新版本"), "the forced update was dismissed")
            time.sleep(0.2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
