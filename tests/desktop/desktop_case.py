"""The set-up every desktop robot test shares: a reference backend (for the whole class or for
one test), a sign-in seeded into it, and the tavo program started against it in Chinese."""
import os
import unittest

from backend import Backend, seed_signed_in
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
