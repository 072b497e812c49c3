"""Settings → "导出诊断信息" in the real tavo program: the file chooser opens with the suggested
name, saving writes the archive there, readable by the user only, and a toast says where."""
import os
import sys
import tarfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import _walk, is_showing, poll  # noqa: E402


class DiagnosticsExport(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_class_backend()

    def test_the_settings_button_saves_the_archive_where_the_chooser_says(self):
        app = self.start_app()
        app.press("push button", "设置")
        app.press("push button", "导出诊断信息")
        app.find("dialog", "导出诊断信息")
        poll(lambda: any(n.getRoleName() == "text" and "tavo-diagnostics-" in self.text_of(n)
                         for n in self.nodes(app)), what="the suggested file name in the chooser")
        # Qt's own dialog buttons take a real click (their accessible press does nothing in Qt 6.4).
        app.click(app.find("push button", "打开"))
        toast = app.find("alert", "诊断信息已导出")
        path = toast.description
        self.assertTrue(os.path.basename(path).startswith("tavo-diagnostics-"), path)
        self.assertTrue(path.endswith(".tar.gz"), path)
        poll(lambda: os.path.exists(path), what="the archive")
        self.assertEqual(os.stat(path).st_mode & 0o077, 0, "readable by the user only")
        with tarfile.open(path) as archive:
            names = archive.getnames()
        self.assertIn("tavo-diagnostics/versions.txt", names)
        self.assertIn("tavo-diagnostics/tavo.log", names)

    @staticmethod
    def nodes(app):
        return [n for n in _walk(app.accessible()) if is_showing(n)]

    @staticmethod
    def text_of(node):
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return ""


if __name__ == "__main__":
    unittest.main(verbosity=2)
