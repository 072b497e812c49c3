"""The command line and the session-bus interface of the real tavo program on the local stack
(scripts/testbed/stack: reference backend, ocserv gateway, tavo-daemon): `tavo connect 测试网关`
typed in a shell of the session connects the running app — its window shows 已连接 and the tunnel
carries a page — `tavo status --json` reports it, `tavo disconnect` ends it, `gdbus introspect`
shows the interface, a wrong endpoint has its own exit status, and `tavo diagnose` saves an
archive without the run's one-time secrets."""
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_case import TAVO, StackTestCase, stack_value  # noqa: E402

GATEWAY_CARD = "测试网关"


class CommandLineOnTheStack(StackTestCase):
    def setUp(self):
        self.start_app()
        self.app.find("push button", GATEWAY_CARD)

    def disconnect_if_connected(self):
        if self.app.is_running():
            self.tavo("disconnect")

    def tavo(self, *args, timeout=150):
        """A command typed in a shell of the session: same user, same session bus, no display."""
        env = {k: v for k, v in self.app.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        return subprocess.run([TAVO, *args], env=env, capture_output=True, text=True, timeout=timeout,
                              cwd=self.app.home)

    def page_through_tunnel(self):
        return subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                               stack_value("LAB_URL")], capture_output=True, text=True, timeout=30).stdout

    def test_connect_status_and_disconnect_from_a_shell(self):
        introspection = subprocess.run(["gdbus", "introspect", "--session", "--dest", "com.tavo.client",
                                        "--object-path", "/com/tavo/Client"], capture_output=True, text=True,
                                       timeout=30)
        self.assertEqual(introspection.returncode, 0, introspection.stderr)
        for member in ("interface com.tavo.Client1", "Connect(", "Disconnect()", "readonly s StateText"):
            self.assertIn(member, introspection.stdout)

        connect = self.tavo("connect", GATEWAY_CARD)
        self.assertEqual(connect.returncode, 0, connect.stdout + connect.stderr)
        lines = connect.stdout.splitlines()
        self.assertEqual(lines[0], "状态：连接中", lines)
        self.assertIn("连接成功！您的连接已加密", lines)
        self.assertEqual(lines[-1], "状态：已连接", lines)

        # The window shows what the shell did, and the tunnel carries a page.
        self.app.find("label", "状态：已连接", timeout=30)
        self.app.find("push button", "断开")
        self.assertEqual(self.page_through_tunnel(), "200")

        status = self.tavo("status", "--json")
        self.assertEqual(status.returncode, 0, status.stderr)
        report = json.loads(status.stdout)
        self.assertEqual((report["state"], report["stateText"], report["signedIn"]), ("connected", "已连接", True))
        self.assertEqual(report["endpoint"]["name"], GATEWAY_CARD)
        self.assertEqual(report["endpoint"]["id"], "ep-lab-1")

        # Connecting to the endpoint already connected changes nothing.
        again = self.tavo("connect", "ep-lab-1")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIsNotNone(self.app.find_now("label", "状态：已连接"))

        disconnect = self.tavo("disconnect")
        self.assertEqual(disconnect.returncode, 0, disconnect.stderr)
        self.assertEqual(disconnect.stdout.splitlines()[-1], "状态：未连接", disconnect.stdout)
        self.app.find("push button", "连接", timeout=30)
        self.app.wait_gone("label", "状态：已连接")
        after = json.loads(self.tavo("status", "--json").stdout)
        self.assertEqual(after["state"], "idle")

    def test_an_unknown_endpoint_has_its_own_exit_status_and_changes_nothing(self):
        run = self.tavo("connect", "没有这个接入点")
        self.assertEqual(run.returncode, 5, run.stderr)
        self.assertEqual(run.stderr.strip(), "tavo: 未找到接入点：没有这个接入点")
        self.assertIsNone(self.app.find_now("push button", "断开"))
        usage = self.tavo("connect", "a", "b")
        self.assertEqual(usage.returncode, 2, usage.stderr)

    def test_diagnose_after_a_connect_saves_an_archive_without_its_secrets(self):
        connect = self.tavo("connect", GATEWAY_CARD)
        self.assertEqual(connect.returncode, 0, connect.stdout + connect.stderr)
        self.assertEqual(self.tavo("disconnect").returncode, 0)

        target = os.path.join(tempfile.mkdtemp(dir=self.app.home), "report.tar.gz")
        run = self.tavo("diagnose", "-o", target)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(os.stat(target).st_mode & 0o077, 0, "readable by the user only")
        with tarfile.open(target) as archive:
            texts = {member.name: archive.extractfile(member).read().decode("utf-8", "replace")
                     for member in archive.getmembers()}
        self.assertIn("tavo-diagnostics/tavo.log", texts)
        self.assertIn("连接成功！您的连接已加密", texts["tavo-diagnostics/activity.log"])
        everything = "\n".join(texts.values())
        # The one-time secrets of this session: the sign-in code and the gateway credential's user.
        backend_log = "\n".join(self.backend.log())
        codes = re.findall(r"sign-in code for \+8613800138000: (\d{6})", backend_log)
        users = re.findall(r"one-time credential (otc_\w+) issued", backend_log)
        self.assertTrue(codes and users, "the backend's log names what it issued")
        for secret in users:
            self.assertNotIn(secret, everything)
        for code in codes:
            self.assertIsNone(re.search(rf"(?<!\d){code}(?!\d)", everything), f"found the code {code}")
        self.assertIsNone(re.search(r"webvpn\w*=(?!<redacted>|;|$)", everything, re.M), "a gateway cookie")


if __name__ == "__main__":
    unittest.main(verbosity=2)
