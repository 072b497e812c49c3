"""The reference backend (tavo-devbackend) as a process for the desktop tests: a free port, its
own seeded data file, its log kept (one-time codes are read from it), and the environment that
points one run of the app at it."""
import os
import re
import signal
import subprocess
import tempfile
import threading

from robot import poll

LISTENING = re.compile(r"listening on ([\d.]+):(\d+)")
CODE = re.compile(r": (\d{6}) \(valid")

# The seeded accounts (devbackend/backend_seed.cpp).
DEMO = {"username": "demo", "password": "Demo@2025", "phone": "13800138000", "email": "demo@tavo.test"}
ALICE = {"username": "alice", "password": "Alice@2025", "phone": "13900139000", "email": "alice@tavo.test"}


class Backend:
    def __init__(self, program=None, extra_args=()):
        self.program = program or os.environ["TAVO_DEVBACKEND_EXE"]
        self.extra_args = list(extra_args)
        self.dir = tempfile.TemporaryDirectory(prefix="tavo-desktop-backend-")
        self.lines = []
        self._lock = threading.Lock()
        self.process = None
        self.port = None

    def start(self, port=0):
        data = os.path.join(self.dir.name, "data.json")
        self.process = subprocess.Popen(
            [self.program, "--port", str(port), "--data", data, "--log-calls", *self.extra_args],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        poll(lambda: self.port is not None or self.process.poll() is not None, what="the backend listening")
        if self.port is None:
            raise RuntimeError("tavo-devbackend did not start:\n" + "\n".join(self.log()))
        return self

    def _read(self):
        for line in self.process.stderr:
            line = line.rstrip("\n")
            with self._lock:
                self.lines.append(line)
            match = LISTENING.search(line)
            if match and self.port is None:
                self.port = int(match.group(2))

    def stop(self):
        self.halt()
        self.dir.cleanup()

    def halt(self):
        """Ends the process, keeping its data file and log; start(port) brings it back (without the
        sessions, which live in memory)."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)  # a frozen one must be able to end
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.port = None

    def log(self):
        with self._lock:
            return list(self.lines)

    @property
    def endpoint(self):
        return f"127.0.0.1:{self.port}"

    def app_env(self):
        """The environment that points one run of the app at this backend (plaintext)."""
        return {"TAVO_BACKEND_ENDPOINT": self.endpoint, "TAVO_BACKEND_TLS": "0"}

    def code(self, marker, after=0):
        """The newest six-digit code of a log line containing `marker`, among lines from `after` on;
        waits for it."""
        def lookup():
            for line in reversed(self.log()[after:]):
                match = CODE.search(line)
                if marker in line and match:
                    return match.group(1)
            return None
        found = []
        poll(lambda: found.append(lookup()) or found[-1] is not None, what=f"a code for '{marker}'")
        return found[-1]

    def calls(self, method=""):
        """The calls received so far whose method path contains `method`
        ("/auth.AuthService/Login"), in order."""
        return [line[5:] for line in self.log() if line.startswith("call ") and method in line]


def seed_signed_in(backend, phone=DEMO["phone"], country_code="+86"):
    """Leaves the app signed in to `backend` for its next start: a real one-time-code sign-in made
    by the app's own code (tavo_seed_sign_in), with the code read from the backend's log."""
    env = dict(os.environ, **backend.app_env())
    seeder = subprocess.Popen([os.environ["TAVO_SEED_SIGN_IN"], "--otp", country_code, phone], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    after = len(backend.log())
    try:
        if seeder.stdout.readline().strip() != "code?":
            raise RuntimeError("tavo_seed_sign_in did not ask for the code")
        seeder.stdin.write(backend.code(f"sign-in code for {country_code}{phone}", after) + "\n")
        seeder.stdin.flush()
        if seeder.wait(timeout=60) != 0:
            raise RuntimeError("tavo_seed_sign_in failed")
    finally:
        if seeder.poll() is None:
            seeder.kill()


class RunningBackend(Backend):
    """A reference backend that runs already, e.g. the one of scripts/testbed/stack: its address
    and the log file it writes (one-time codes are read from there). Never started or stopped here."""

    def __init__(self, endpoint, log_path):
        self._endpoint = endpoint
        self.log_path = log_path
        self.process = None

    @classmethod
    def of_stack(cls, stack_dir=None):
        stack_dir = stack_dir or os.environ["TAVO_STACK_DIR"]
        with open(os.path.join(stack_dir, "stack.env"), encoding="utf-8") as env:
            values = dict(line.strip().split("=", 1) for line in env if "=" in line)
        return cls(values["BACKEND"], os.path.join(stack_dir, "backend.log"))

    def start(self):
        return self

    def stop(self):
        pass

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read().splitlines()

    @property
    def endpoint(self):
        return self._endpoint
