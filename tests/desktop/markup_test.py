"""Texts from the backend are shown as they are: a trusted device whose name and model look like
HTML appear on the account screen as those characters, and the image they name is never fetched
(a listener on the address they name sees no connection)."""
import os
import socket
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from account_test import SecondDevice  # noqa: E402
from desktop_case import DesktopTestCase  # noqa: E402


class Listener:
    """A TCP listener on a free loopback port that counts the connections it is offered."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen()
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()

    def close(self):
        self.socket.close()


class MarkupFromTheBackend(DesktopTestCase):
    def test_a_device_named_like_html_is_shown_as_text_and_fetches_nothing(self):
        listener = Listener()
        self.addCleanup(listener.close)
        backend = self.start_backend()
        name = f'<img src="http://127.0.0.1:{listener.port}/name.png">'
        model = f'<b>Robot</b><img src="http://127.0.0.1:{listener.port}/model.png">'
        device = SecondDevice(backend)
        device.env.update({"TAVO_DEVICE_NAME": name, "TAVO_DEVICE_MODEL": model})
        device.sign_in()

        app = self.start_app()
        app.find("frame", "TAVO零信任")
        app.press("push button", "账户")
        app.find("label", name)
        app.find("label", f"{model}  |  Debian GNU/Linux 12")
        # Shown once more after another screen: each showing lays the text out again.
        app.press("push button", "设置")
        app.find("label", "TAVO设置")
        app.press("push button", "账户")
        app.find("label", name)
        self.assertEqual(listener.connections, 0)


if __name__ == "__main__":
    unittest.main()
