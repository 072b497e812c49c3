"""A small UI robot for the desktop tests: starts the real tavo program inside the session of
scripts/testbed/desktop and drives it as a user would, through the accessibility tree (AT-SPI),
the tray item's D-Bus menu and the X display. Every wait polls with a generous limit."""
import os
import signal
import subprocess
import tempfile
import time

import pyatspi
import Xlib.display
import Xlib.protocol.event
import Xlib.X
import Xlib.support.unix_connect
from gi.repository import Gio, GLib

TIMEOUT = float(os.environ.get("TAVO_ROBOT_TIMEOUT", "30"))


def _x_socket_as_xcb_finds_it(connect=Xlib.support.unix_connect._get_unix_socket):
    """python-xlib prefers /tmp/.X11-unix/X<n>, libxcb (the app, xdotool) the abstract socket of
    the same name. Sessions in different network namespaces may both hold display :0 (abstract
    sockets are per namespace, the directory is shared): only the abstract socket is surely this
    session's display. Try it first, as libxcb does."""
    def get(address):
        try:
            return connect("\0" + address.lstrip("\0"))
        except OSError:
            return connect(address)
    return get


Xlib.support.unix_connect._get_unix_socket = _x_socket_as_xcb_finds_it()


def poll(condition, timeout=TIMEOUT, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _walk(node, depth=0, prune=None):
    """`node` and everything below it, depth first; a node for which `prune` holds is left out
    with everything below it."""
    if node is None or depth > 60:
        return
    try:
        if prune and prune(node):
            return
    except Exception:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from _walk(child, depth + 1, prune)


def is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def assert_unprivileged(pid):
    """The app runs as a person's app does: no root identity, no capabilities (the daemon is the
    only privileged part). Tools that need root beside the app (benchmarks, screenshots of the
    local stack) allow it with TAVO_APP_AS_ROOT=1."""
    if os.environ.get("TAVO_APP_AS_ROOT") == "1":
        return
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        fields = dict(line.split(":", 1) for line in status)
    uids = [int(uid) for uid in fields["Uid"].split()]
    assert 0 not in uids, f"the app (pid {pid}) runs as root: uids {uids}"
    assert int(fields["CapEff"], 16) == 0, f"the app (pid {pid}) has capabilities {fields['CapEff'].strip()}"


class App:
    """One run of the tavo program with its own data and config folders."""

    def __init__(self, program, env=None, data_dir=None):
        self.program = program
        self.home = data_dir or tempfile.mkdtemp(prefix="tavo-robot-", dir=os.environ.get("TAVO_DESKTOP_DIR"))
        self.env = dict(os.environ)
        self.env.update({"XDG_DATA_HOME": os.path.join(self.home, "data"),
                         "XDG_CONFIG_HOME": os.path.join(self.home, "config")})
        self.env.update(env or {})
        self.process = None
        self.output = os.path.join(self.home, "tavo.out")
        self._privileges_checked = False

    # process -------------------------------------------------------------------------------
    def start(self, *args):
        self._privileges_checked = False
        with open(self.output, "ab") as out:
            self.process = subprocess.Popen([self.program, *args], env=self.env, stdout=out, stderr=out)
        return self

    def run_second(self, timeout=TIMEOUT, env=None):
        """Starts the program again in the same session (with env added); returns its exit code."""
        with open(self.output, "ab") as out:
            return subprocess.run([self.program], env={**self.env, **(env or {})}, stdout=out, stderr=out,
                                  timeout=timeout).returncode

    def wait_exit(self, timeout=TIMEOUT):
        return self.process.wait(timeout=timeout)

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def signal(self, number=signal.SIGTERM):
        self.process.send_signal(number)

    def stop(self):
        if self.is_running():
            self.process.kill()
            self.process.wait()

    def log(self):
        path = os.path.join(self.env["XDG_DATA_HOME"], "tavo", "tavo.log")
        with open(path, encoding="utf-8") as log:
            return log.read()

    # accessibility tree ---------------------------------------------------------------------
    def accessible(self):
        def lookup():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.name == "tavo" and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    continue
            return None
        app = poll(lookup, what="the app in the accessibility registry")
        if not self._privileges_checked:
            assert_unprivileged(self.process.pid)
            self._privileges_checked = True
        return app

    def find_now(self, role, name=None, showing=True):
        for node in _walk(self.accessible()):
            try:
                if node.getRoleName() != role:
                    continue
                if name is not None and node.name != name:
                    continue
            except Exception:
                continue
            if showing and not is_showing(node):
                continue
            return node
        return None

    def find(self, role, name=None, timeout=TIMEOUT):
        return poll(lambda: self.find_now(role, name), timeout, what=f"{role} '{name}'")

    def wait_gone(self, role, name=None, timeout=TIMEOUT):
        poll(lambda: self.find_now(role, name) is None, timeout, what=f"{role} '{name}' to go away")

    def press(self, role, name):
        node = self.find(role, name)
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click"):
                assert action.doAction(i), f"{role} '{name}' refused the press"
                return node
        raise AssertionError(f"{role} '{name}' has no press action")

    def click(self, node):
        """A real mouse click at the centre of an accessible (for controls without an action,
        such as the entries of a drop-down's list)."""
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True, timeout=TIMEOUT)
        return node

    def key(self, name):
        """A key press sent to the main window."""
        wid = poll(self.window_id, what="the window id")
        subprocess.run(["xdotool", "key", "--window", wid, name], check=True, timeout=TIMEOUT)

    # the window on the X display ------------------------------------------------------------
    def window_id(self, visible_only=True):
        # The main window by its title ("TAVO零信任" / "TAVO Zero Trust"), not any other X window of the process.
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + \
            ["--pid", str(self.process.pid), "--name", "TAVO|baseline"]
        result = subprocess.run(args, capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[-1] if ids else None

    def window_visible(self):
        return self.window_id(visible_only=True) is not None

    def wait_window(self, visible=True, timeout=TIMEOUT):
        poll(lambda: self.window_visible() == visible, timeout, what=f"the window {'shown' if visible else 'hidden'}")

    def resize(self, width, height):
        wid = poll(self.window_id, what="the window id")
        subprocess.run(["xdotool", "windowsize", "--sync", wid, str(width), str(height)], check=True, timeout=TIMEOUT)

    def close_and_wait_hidden(self):
        self.close_window()
        self.wait_window(visible=False)

    def close_window(self):
        """The window manager's close: WM_DELETE_WINDOW, as the title bar's close button sends it."""
        wid = int(poll(self.window_id, what="the window id"))
        display = Xlib.display.Display()
        try:
            window = display.create_resource_object("window", wid)
            protocols = display.intern_atom("WM_PROTOCOLS")
            delete = display.intern_atom("WM_DELETE_WINDOW")
            event = Xlib.protocol.event.ClientMessage(window=window, client_type=protocols,
                                                      data=(32, [delete, Xlib.X.CurrentTime, 0, 0, 0]))
            window.send_event(event)
            # A round trip, not just a flush: a connection closed right after its last request
            # lost that request now and then (about one close in seven on a busy machine).
            display.sync()
        finally:
            display.close()

    # the tray item over D-Bus ---------------------------------------------------------------
    def tray(self):
        return poll(self._tray_now, what="the tray item")

    def _tray_now(self):
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                              "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                              None, Gio.DBusCallFlags.NONE, 5000, None)
        for item in reply.unpack()[0]:
            service, _, path = item.partition("/")
            path = "/" + path if path else "/StatusNotifierItem"
            try:
                pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (service,)), None,
                                    Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
            except GLib.Error:
                continue
            if pid == self.process.pid:
                return Tray(bus, service, path)
        return None


class Tray:
    def __init__(self, bus, service, path):
        self.bus, self.service, self.path = bus, service, path

    def _call(self, path, interface, method, args, timeout=5000):
        return self.bus.call_sync(self.service, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                                  timeout, None).unpack()

    def prop(self, name):
        return self._call(self.path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)))[0]

    def activate(self):
        self._call(self.path, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)))

    def menu(self):
        """The menu's entries as (id, label) pairs; separators have the label "-"."""
        menu_path = self.prop("Menu")
        self._call(menu_path, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)))
        _, layout = self._call(menu_path, "com.canonical.dbusmenu", "GetLayout", GLib.Variant("(iias)", (0, -1, [])))
        entries = []
        for child in layout[2]:
            item_id, props, _ = child
            label = "-" if props.get("type") == "separator" else props.get("label", "").replace("&", "")
            entries.append((item_id, label))
        return entries

    def choose(self, label):
        menu_path = self.prop("Menu")
        for item_id, text in self.menu():
            if text == label:
                self._call(menu_path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))
                return
        raise AssertionError(f"no tray menu entry '{label}'")


def in_screen_order(nodes):
    """`nodes` top to bottom, then left to right, by where they are on the screen: the tree lists a
    view's delegates in the order they were made, which is not the order they are shown in. Nodes
    that went away meanwhile are left out."""
    placed = []
    for node in nodes:
        try:
            extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            continue
        placed.append(((extents.y, extents.x), node))
    return [node for _, node in sorted(placed, key=lambda entry: entry[0])]
