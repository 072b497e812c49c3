"""Sleep and wake with the tunnel up, as the window shows it: the real tavo program on the real local
stack (scripts/testbed/stack), a stand-in logind on a private system bus announcing the sleep and
the wake (PrepareForSleep), and the app frozen (SIGSTOP) while the machine "sleeps". A session the
gateway kept is connected again, quietly; one the gateway lost (it restarted meanwhile) ends with
a toast that asks to connect again, and the connect button is back."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import StackTestCase  # noqa: E402
from robot import _walk, is_showing, log_lines, poll  # noqa: E402

STACK = os.environ["TAVO_STACK_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))
GATEWAY = os.path.join(HERE, "..", "..", "scripts", "testbed", "gateway")
STAND_IN_LOGIND = os.path.join(HERE, "..", "support", "stand_in_logind.py")
ENDPOINT = "测试网关"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/><allow send_type="signal"/>
    <allow send_type="method_return"/><allow send_type="error"/>
    <allow receive_type="method_call"/><allow receive_type="signal"/>
    <allow receive_type="method_return"/><allow receive_type="error"/>
  </policy>
</busconfig>
"""


class StandInLogind:
    """A private system bus with a stand-in logind on it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tavo-logind-", dir=os.environ.get("TAVO_DESKTOP_DIR"))
        socket = os.path.join(self.dir, "system_bus_socket")
        config = os.path.join(self.dir, "system.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(BUS_CONFIG % socket)
        self.address = "unix:path=" + socket
        self.env = {**os.environ, "DBUS_SYSTEM_BUS_ADDRESS": self.address}
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"],
                                    stdout=subprocess.DEVNULL)
        poll(lambda: os.path.exists(socket), what="the private system bus")
        self.logind = subprocess.Popen(["/usr/bin/python3", STAND_IN_LOGIND], env=self.env)
        subprocess.run(["gdbus", "wait", "--system", "--timeout", "10", "org.freedesktop.login1"], env=self.env,
                       check=True, timeout=30)

    def prepare_for_sleep(self, sleeping):
        subprocess.run(["gdbus", "call", "--system", "--dest", "org.freedesktop.login1", "--object-path",
                        "/org/freedesktop/login1", "--method", "test.tavo.LogindControl.PrepareForSleep",
                        "true" if sleeping else "false"], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)

    def stop(self):
        for process in (self.logind, self.bus):
            process.terminate()
            process.wait()


class SleepOnTheStack(StackTestCase):
    def setUp(self):
        self.logind = StandInLogind()
        self.addCleanup(self.logind.stop)
        self.start_app(env={"DBUS_SYSTEM_BUS_ADDRESS": self.logind.address})

    def sleep_and_wake(self, while_asleep=lambda: None):
        """The machine sleeps (the app frozen meanwhile), `while_asleep` happens, and it wakes."""
        self.logind.prepare_for_sleep(True)
        self.app.signal(signal.SIGSTOP)
        try:
            while_asleep()
        finally:
            self.app.signal(signal.SIGCONT)
        self.logind.prepare_for_sleep(False)

    def toasts(self):
        """The toasts shown (title, text); one that goes while it is read is left out."""
        shown = []
        for node in _walk(self.app.accessible()):
            try:
                if node.getRoleName() == "alert" and is_showing(node):
                    shown.append((node.name, node.description))
            except Exception:
                continue
        return shown

    def test_the_tunnel_is_checked_on_waking(self):
        self.app.find("push button", ENDPOINT, timeout=60)
        self.app.press("push button", ENDPOINT)
        self.app.find("push button", "连接")
        self.app.press("push button", "连接")
        self.app.find("label", "状态：已连接", timeout=60)
        poll(lambda: not self.toasts(), timeout=60, what="the connect's toast gone")

        # The gateway kept the session: connected again, without a second "connected" toast.
        self.sleep_and_wake()
        self.app.find("label", "状态：已连接", timeout=30)
        self.app.find("push button", "断开")
        self.assertEqual([t for t in self.toasts() if t[0] == "连接成功！您的连接已加密"], [])

        # The gateway restarted while the machine slept (gone at once, as a crash or a power cut
        # does, with no word to its clients): the session ends, and the user is asked to connect
        # again.
        self.addCleanup(subprocess.run, [GATEWAY, "start", STACK, "split", "trusted"], timeout=120)
        self.sleep_and_wake(lambda: (subprocess.run([GATEWAY, "kill", STACK], check=True, timeout=120),
                                     subprocess.run([GATEWAY, "start", STACK, "split", "trusted"], check=True,
                                                    timeout=120)))
        poll(lambda: ("会话过期", "会话已过期，请重新连接") in self.toasts(), timeout=60,
             what="the toast that asks to connect again")
        self.app.find("push button", "连接", timeout=30)
        # The status card fades out (400 ms) after the button has turned back.
        self.app.wait_gone("label", "状态：已连接")

        # What happened is in the activity log.
        self.app.press("push button", "日志")
        # The entries reach the log a moment after the toast: wait for the second wake's too.
        expected = {"连接状态正常", "正在检测连接状态", "连接错误: 会话已过期，请重新连接"}
        poll(lambda: expected <= set(self.log_texts()), what="the checks' entries in the log")

    def log_texts(self):
        """The logs screen's event texts, top to bottom."""
        return [line.split("\t", 1)[1] for line in log_lines(self.app) if line.startswith("事件\t")]

if __name__ == "__main__":
    unittest.main(verbosity=2)
