"""The set-up every desktop robot test shares: a reference backend (for the whole class or for
one test), a sign-in seeded into it, and the tavo program started against it in Chinese; and for
the tests that connect, the same on the local stack."""
import os
import unittest

from backend import Backend, RunningBackend, seed_signed_in
from robot import App

TAVO = os.environ["TAVO_APP_EXE"]


class DesktopTestCase(unittest.TestCase):
    backend = None

    @classmethod
    def start_class_backend(cls, signed_in=True, extra_args=()):
        """A backend for every test of the class, stopped after the last one."""
        cls.backend = Backend(extra_args=extra_args).start()
        cls.addClassCleanup(cls.backend.stop)
        if signed_in:
            seed_signed_in(cls.backend)
        return cls.backend

    def start_backend(self, signed_in=True, extra_args=()):
        """A backend for this test only; it becomes the one the app is pointed at."""
        backend = Backend(extra_args=extra_args).start()
        self.addCleanup(backend.stop)
        if signed_in:
            seed_signed_in(backend)
        self.backend = backend
        return backend

    def start_app(self, backend=None, env=None, data_dir=None):
        """The tavo program in Chinese against `backend` (default: this test's or the class's),
        stopped when the test ends."""
        backend = backend or self.backend
        app_env = {"LANG": "zh_CN.UTF-8", **(backend.app_env() if backend else {}), **(env or {})}
        app = App(TAVO, env=app_env, data_dir=data_dir).start()
        self.addCleanup(app.stop)
        return app


def stack_value(key):
    """A value from the local stack's stack.env (scripts/testbed/stack)."""
    with open(os.path.join(os.environ["TAVO_STACK_DIR"], "stack.env"), encoding="utf-8") as env:
        for line in env:
            if line.startswith(key + "="):
                return line.strip().split("=", 1)[1]
    raise KeyError(key)


class StackTestCase(DesktopTestCase):
    """A robot test on the local stack (scripts/testbed/stack: reference backend, ocserv gateway,
    tavo-daemon): the stack's backend with a sign-in seeded for the whole class, and the app
    started with its window up; a tunnel a test leaves up is taken down after it."""

    @classmethod
    def setUpClass(cls):
        cls.backend = RunningBackend.of_stack()
        seed_signed_in(cls.backend)

    def start_app(self, env=None):
        self.app = super().start_app(env=env)
        self.addCleanup(self.disconnect_if_connected)
        self.app.find("frame", "TAVO零信任")
        return self.app

    def disconnect_if_connected(self):
        if self.app.is_running() and self.app.find_now("push button", "断开") is not None:
            self.app.press("push button", "断开")
            self.app.find("push button", "连接", timeout=30)
