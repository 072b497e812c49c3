"""The real tavo program, signed in, against a reference backend that misbehaves under it: restarted
(so it has forgotten every session), down and back up, frozen in the middle of a call. Each test
counts what reached the backend and reads what the window shows."""
import collections
import os
import signal
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import _walk, is_showing, poll  # noqa: E402

LIST = "/connection.NetworkSiteService/ListAccessibleSites"
# Services that only a signed-in app calls (the public service serves the sign-in page too).
SIGNED_IN_SERVICES = ("/connection.", "/user.", "/auth.AuthService/RefreshToken", "/auth.AuthService/Logout",
                      "/auth.AuthService/ListSupportedMFAMethods")


class Toasts:
    """The most toasts shown at once while `watch` runs, by (title, description). (Toasts are
    counted at once rather than one by one: a walk of the tree now and then misses a node.)"""

    def __init__(self, app):
        self.app = app
        self.most = collections.Counter()

    def look(self):
        now = collections.Counter()
        try:
            for node in _walk(self.app.accessible()):
                try:
                    if node.getRoleName() == "alert" and is_showing(node):
                        now[(node.name, node.description)] += 1
                except Exception:
                    continue
        except Exception:
            return
        for text, count in now.items():
            self.most[text] = max(self.most[text], count)

    def watch(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.look()
            time.sleep(0.05)


class Relay:
    """A TCP relay in front of the backend: while it is stopped, connecting is refused as with a
    backend that is down, but the backend keeps its sessions."""

    def __init__(self, target):
        self.target = target
        self.listener = None
        self.port = None
        self.connections = []

    def start(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port or 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def _accept(self, listener):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            self.connections += [client, server]
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=self._pump, args=(source, sink), daemon=True).start()

    @staticmethod
    def _pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def stop(self):
        # shutdown() first: close() alone leaves a socket listening while accept() waits on it.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        for connection in self.connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            connection.close()
        self.connections = []


class BackendFaults(DesktopTestCase):
    def setUp(self):
        self.start_backend()

    def start_app(self, endpoint=None):
        """The app against this test's backend, or reaching it through `endpoint`; once its cards show."""
        self.app = super().start_app(env={"TAVO_BACKEND_ENDPOINT": endpoint} if endpoint else None)
        self.app.find("frame", "TAVO零信任")
        self.wait_cards()

    def wait_cards(self, timeout=30):
        self.app.find("push button", "测试网关", timeout=timeout)

    def calls_since(self, mark, method=""):
        return [c for c in self.backend.calls()[mark:] if method in c]

    def list_failures(self):
        return self.app.log().count("[gRPC] × [" + LIST + "]")

    def restart_backend(self):
        port = self.backend.port
        self.backend.halt()
        self.backend.start(port)

    def test_a_session_the_restarted_backend_forgot_signs_out_once_and_the_calls_stop(self):
        self.start_app()
        self.restart_backend()
        mark = len(self.backend.calls())
        toasts = Toasts(self.app)
        self.app.press("push button", "刷新")
        poll(lambda: toasts.look() or self.app.find_now("push button", "登录"), what="the sign-in page")
        # Long enough for the endless refreshing this replaces to show (over a hundred calls).
        toasts.watch(10)

        calls = self.calls_since(mark)
        print(f"calls received after the restart: {dict(collections.Counter(calls))}", flush=True)
        self.assertEqual(calls.count("/auth.AuthService/RefreshToken"), 1)
        self.assertEqual(calls.count(LIST), 1, "the failed list call is not replayed")
        self.assertNotIn("/auth.AuthService/Logout", calls, "the backend no longer knows the session")
        signed_in_calls = [c for c in calls if c.startswith(SIGNED_IN_SERVICES)]
        self.assertEqual(len(signed_in_calls), 2, signed_in_calls)
        print(f"most toasts at once: {dict(toasts.most)}", flush=True)
        errors = {text: n for text, n in toasts.most.items() if text[0] == "认证失败"}
        self.assertEqual(errors, {("认证失败", "登录状态已失效，请重新登录"): 1})
        self.assertIsNotNone(self.app.find_now("push button", "登录"))

        log = self.app.log()
        self.assertIn("Token refresh failed during retry", log)
        self.assertIn("Logged out due to authentication failure: the backend no longer knows the session", log)
        self.assertNotIn("Token refresh successful", log)
        self.assertNotIn("Token refreshed, retrying", log)

    def test_retry_after_the_backend_is_back_succeeds_at_the_first_press(self):
        relay = Relay(self.backend.port)
        relay.start()
        self.start_app(f"127.0.0.1:{relay.port}")
        relay.stop()
        self.app.press("push button", "刷新")
        self.app.find("label", "加载失败")
        # A few failed retries grow the channel's reconnect back-off to seconds.
        for _ in range(4):
            failures = self.list_failures()
            self.app.press("push button", "重试")
            poll(lambda: self.list_failures() > failures, what="the retry's failure")
            self.app.find("label", "加载失败")
        relay.start()
        self.addCleanup(relay.stop)
        mark = len(self.backend.calls())

        self.app.press("push button", "重试")
        poll(lambda: self.app.find_now("push button", "测试网关") or self.app.find_now("label", "加载失败"),
             what="the list or the error view")
        self.assertIsNotNone(self.app.find_now("push button", "测试网关"), "the first retry failed")
        self.assertEqual(self.calls_since(mark, LIST), [LIST])

    def test_a_frozen_backend_fails_the_call_within_the_keep_alive_time(self):
        self.start_app()
        # The connection is up (the list was just loaded); the backend stops answering on it.
        os.kill(self.backend.process.pid, signal.SIGSTOP)
        self.addCleanup(lambda: self.backend.process.poll() is None and
                        os.kill(self.backend.process.pid, signal.SIGCONT))
        started = time.monotonic()
        self.app.press("push button", "刷新")
        message = self.app.find("label", "加载失败", timeout=90)
        elapsed = time.monotonic() - started
        print(f"frozen backend: the refresh failed after {elapsed:.1f} s", flush=True)
        # Keep-alive: a ping after 5 s, declared dead 5 s later; the rest is a busy machine's margin.
        self.assertLess(elapsed, 30)
        self.assertIsNotNone(message)
        self.assertIsNotNone(self.app.find_now("label", "当前无法连接网络，请检查网络设置"))
        self.assertIsNotNone(self.app.find_now("push button", "重试"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
