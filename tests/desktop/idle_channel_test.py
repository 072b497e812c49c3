"""A signed-in app left alone releases its backend channel after the idle time-out (15 s without
calls): gRPC shuts down and its threads end, where they would wake every second for the rest of
the process; nothing else wakes it either. The next call (a refresh) starts gRPC again and
succeeds."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import DesktopTestCase  # noqa: E402
from robot import poll  # noqa: E402

LIST = "/connection.NetworkSiteService/ListAccessibleSites"


def grpc_threads(pid):
    names = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                names.append(comm.read().strip())
        except OSError:
            continue
    return [n for n in names if n.startswith(("grpc", "nexting_thread", "event_engine", "timer_manager"))]


def wake_ups(pid):
    """Context switches of the whole process so far: one per wake-up of a sleeping thread."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                total += sum(int(line.split()[1]) for line in status if "ctxt_switches" in line)
        except OSError:
            continue
    return total


class IdleChannel(DesktopTestCase):
    def test_the_idle_app_ends_grpcs_threads_and_the_next_call_starts_them_again(self):
        backend = self.start_backend()
        app = self.start_app()
        app.find("push button", "测试网关")
        self.assertTrue(grpc_threads(app.process.pid), "gRPC runs once the list was loaded")
        # Hidden at once, while the loading indicator still fades out.
        app.close_and_wait_hidden()

        # The idle time-out, the release's grace and gRPC's shutdown; generous for a busy machine.
        poll(lambda: not grpc_threads(app.process.pid), timeout=90, interval=0.5, what="gRPC's threads to end")
        # A hidden idle app sleeps: an animation left running would wake it every 16 ms (300 times
        # in this window), gRPC's timers several times a second.
        before = wake_ups(app.process.pid)
        time.sleep(5)
        self.assertLess(wake_ups(app.process.pid) - before, 15, "wake-ups of the hidden idle app in 5 s")

        calls = len(backend.calls(LIST))
        app.tray().choose("打开主界面")
        app.wait_window(visible=True)
        app.press("push button", "刷新")
        poll(lambda: len(backend.calls(LIST)) > calls, what="the refresh reaching the backend")
        app.find("push button", "测试网关")
        self.assertIsNone(app.find_now("label", "加载失败"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
