"""The real tavo program follows the desktop's light/dark switch while it runs: a stand-in desktop
portal on the session bus publishes the colour scheme and switches it; the window's pixels follow."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import poll  # noqa: E402

PORTAL = os.path.join(os.path.dirname(__file__), "..", "support", "stand_in_portal.py")
DARK, LIGHT = 1, 2


def window_lightness(app):
    """Mean lightness (0–1) of the window's right half, the sign-in form's background."""
    frame = app.find("frame")
    x, y, width, height = frame.queryComponent().getExtents(0)  # desktop coordinates
    shot = os.path.join(app.home, "theme.png")
    subprocess.run(["import", "-window", "root", "-crop", f"{width // 2}x{height}+{x + width // 2}+{y}", shot],
                   check=True)
    mean = subprocess.run(["convert", shot, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                          check=True, capture_output=True, text=True).stdout
    return float(mean)


class FollowsTheDesktop(DesktopTestCase):
    def setUp(self):
        self.portal = subprocess.Popen(["/usr/bin/python3", PORTAL, str(DARK)])
        self.addCleanup(self.portal.wait)
        self.addCleanup(self.portal.kill)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.portal.Desktop"],
                       check=True)
        self.app = self.start_app()

    def switch_desktop(self, scheme):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                        "--object-path", "/org/freedesktop/portal/desktop",
                        "--method", "test.tavo.PortalControl.SetColorScheme", str(scheme)],
                       check=True, capture_output=True)

    def test_the_system_theme_follows_the_desktop_switching_while_the_app_runs(self):
        self.app.find("push button", "登录")
        # The theme setting is "跟随系统" by default; the desktop says dark.
        poll(lambda: window_lightness(self.app) < 0.4, what="a dark window while the desktop is dark")
        self.switch_desktop(LIGHT)
        poll(lambda: window_lightness(self.app) > 0.6, what="a light window after the desktop switched to light")
        self.switch_desktop(DARK)
        poll(lambda: window_lightness(self.app) < 0.4, what="a dark window after the desktop switched back")


if __name__ == "__main__":
    unittest.main(verbosity=2)
