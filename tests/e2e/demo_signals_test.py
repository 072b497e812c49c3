"""scripts/demo on a display, as a person runs it, ended by a signal in the middle of things: Ctrl-C
(SIGINT to the demo's process group, as a terminal sends it) while connected, and SIGTERM to the
demo's process while the sign-in page is open. Either way the app ends at once, without asking,
then the stack, and nothing of the stack is left. Also: --help prints the usage only. Runs inside
scripts/testbed/desktop, as root (network namespaces)."""
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

import pyatspi

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from backend import DEMO as DEMO_ACCOUNT, RunningBackend  # noqa: E402
from robot import App, poll  # noqa: E402
from sign_in import sign_in_with_otp  # noqa: E402

DEMO = os.path.join(ROOT, "scripts", "demo")
STACK_DIR = re.compile(r"(/tmp/tavo-e2e-\w+)")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has ended too.
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] != "Z"


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    children.setdefault(int(stat.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
            except OSError:
                continue
    found, stack = [], [pid]
    while stack:
        for child in children.get(stack.pop(), []):
            found.append(child)
            stack.append(child)
    return found


def named(pid, name):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip() == name
    except OSError:
        return False


class RunningApp(App):
    """The app the demo started, driven by the robot."""

    class Process:
        def __init__(self, pid):
            self.pid = pid

        def poll(self):
            return None if alive(self.pid) else 0

    def __init__(self, pid):
        super().__init__(os.environ["TAVO_APP_EXE"])
        self.process = RunningApp.Process(pid)


class Demo:
    def __init__(self):
        env = dict(os.environ, TAVO_BUILD_DIR=os.environ["TAVO_BUILD_DIR"])
        # A session of its own: its process group gets the terminal's Ctrl-C below.
        self.process = subprocess.Popen([DEMO, "--no-install", "--no-build"], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, start_new_session=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def stack_dir(self):
        return poll(lambda: next((m.group(1) for m in map(STACK_DIR.search, self.lines) if m), None), timeout=120,
                    what="the stack directory in the demo's output")

    def app_pid(self):
        return poll(lambda: next((p for p in descendants(self.process.pid) if named(p, "tavo")), None), timeout=60,
                    what="the app started by the demo")

    def output(self):
        return "\n".join(self.lines)


class DemoSignals(unittest.TestCase):
    def test_help_prints_the_usage_only(self):
        shown = subprocess.run([DEMO, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(shown.returncode, 0)
        self.assertTrue(shown.stdout.startswith("usage: scripts/demo [--headless] [--no-install] [--no-build]\n"))
        self.assertNotIn("set -", shown.stdout)
        self.assertEqual(shown.stderr, "")
        wrong = subprocess.run([DEMO, "--no-such-option"], capture_output=True, text=True, timeout=30)
        self.assertEqual(wrong.returncode, 2)
        self.assertTrue(wrong.stderr.startswith("usage: "))

    def start(self):
        # The accessibility registry runs before the app starts: an app in the demo's namespaces
        # that starts first was not seen by a registry started later.
        pyatspi.Registry.getDesktop(0).childCount
        demo = Demo()
        self.addCleanup(self.end, demo)
        stack = demo.stack_dir()
        app = RunningApp(demo.app_pid())
        app.find("frame")  # titled in the session's language
        return demo, stack, app

    @staticmethod
    def end(demo):
        """A demo still running after a failure ends as it should, else it is killed (and the
        gateway's guard removes its stack)."""
        if demo.process.poll() is None:
            demo.process.send_signal(signal.SIGTERM)
            try:
                demo.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(demo.process.pid, signal.SIGKILL)
                demo.process.wait()

    def end_and_watch(self, demo, stack, app, send):
        """Sends the signal, then notes when the app, the stack's daemon and backend and the demo
        ended; returns the seconds from the signal to each."""
        watched = {"app": app.process.pid}
        for name in ("daemon", "backend", "www"):
            with open(os.path.join(stack, f"{name}.pid")) as pid:
                watched[name] = int(pid.read())
        with open(os.path.join(stack, "stack.env")) as env:
            namespace = next(line.strip().split("=", 1)[1] for line in env if line.startswith("CLIENT_NS="))
        self.assertIn(namespace, subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout)
        started = time.monotonic()
        send()
        ended = {}
        deadline = started + 60
        while time.monotonic() < deadline and (demo.process.poll() is None or len(ended) < len(watched)):
            for name, pid in watched.items():
                if name not in ended and not alive(pid):
                    ended[name] = time.monotonic() - started
            time.sleep(0.01)
        if demo.process.poll() is not None:
            ended["demo"] = time.monotonic() - started
        print(f"ended after the signal: {', '.join(f'{k} {v:.2f} s' for k, v in sorted(ended.items(), key=lambda i: i[1]))}",
              flush=True)
        self.assertIn("demo", ended, "the demo did not end:\n" + demo.output())
        self.assertEqual(set(ended), set(watched) | {"demo"})
        self.assertLess(ended["app"], ended["daemon"], "the app goes before the stack")
        self.assertLess(ended["app"], ended["backend"], "the app goes before the stack")
        self.assertFalse(os.path.exists(stack), "the stack's directory is removed")
        self.assertNotIn(namespace, subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout)
        # Within a few seconds on a quiet machine; the bound leaves room for a busy one.
        self.assertLess(ended["demo"], 30)
        return ended

    def test_ctrl_c_while_connected_ends_the_app_without_asking_then_the_stack(self):
        demo, stack, app = self.start()
        sign_in_with_otp(app, RunningBackend("127.0.0.1:50051", os.path.join(stack, "backend.log")),
                         DEMO_ACCOUNT["phone"])
        app.press("push button", "测试网关")
        app.press("push button", "连接")
        app.find("push button", "断开", timeout=60)
        self.end_and_watch(demo, stack, app, lambda: os.killpg(demo.process.pid, signal.SIGINT))
        self.assertEqual(demo.process.returncode, 130)

    def test_sigterm_on_the_sign_in_page_ends_the_app_then_the_stack(self):
        demo, stack, app = self.start()
        app.find("push button", "登录")
        self.end_and_watch(demo, stack, app, lambda: demo.process.send_signal(signal.SIGTERM))
        self.assertEqual(demo.process.returncode, 143)


if __name__ == "__main__":
    unittest.main(verbosity=2)
