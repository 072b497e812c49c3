#!/usr/bin/python3
"""A stand-in for logind on a private system bus: owns org.freedesktop.login1 and, when a test calls
Control.PrepareForSleep(b) on /org/freedesktop/login1, emits org.freedesktop.login1.Manager's
PrepareForSleep(b) as logind does before the machine sleeps (true) and after it wakes (false). The
call answers once the signal is on the bus.

    DBUS_SYSTEM_BUS_ADDRESS=... stand_in_logind.py
"""
from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
  <interface name="test.tavo.LogindControl">
    <method name="PrepareForSleep"><arg type="b" direction="in"/></method>
  </interface>
</node>"""
PATH = "/org/freedesktop/login1"


def on_call(connection, sender, path, interface, method, args, invocation):
    connection.emit_signal(None, PATH, "org.freedesktop.login1.Manager", "PrepareForSleep",
                           GLib.Variant("(b)", (args[0],)))
    connection.flush_sync(None)
    invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SYSTEM, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE, on_bus, None,
                 lambda *_: loop.quit())
loop.run()
