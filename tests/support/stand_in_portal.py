#!/usr/bin/python3
"""A stand-in for the XDG desktop portal's Settings interface on the session bus, with the desktop's
colour scheme ("org.freedesktop.appearance" "color-scheme": 0 no preference, 1 dark, 2 light).
A test changes the preference while it runs with Control.SetColorScheme(u), which answers and then
emits SettingChanged, as a desktop does when the user switches.

    stand_in_portal.py INITIAL [--read-only]   (--read-only: an older portal without ReadOne)
"""
import sys

from gi.repository import Gio, GLib

initial = int(sys.argv[1])
read_one = "--read-only" not in sys.argv[2:]

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    %s
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="test.tavo.PortalControl">
    <method name="SetColorScheme"><arg type="u" direction="in"/></method>
  </interface>
</node>""" % ("""<method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>""" if read_one else "")

state = {"scheme": initial}
PATH = "/org/freedesktop/portal/desktop"


def on_call(connection, sender, path, interface, method, args, invocation):
    if method == "SetColorScheme":
        state["scheme"] = args[0]
        invocation.return_value(None)
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                      GLib.Variant("u", state["scheme"]))))
        return
    namespace, key = args
    if (namespace, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return
    value = GLib.Variant("u", state["scheme"])
    # Read wraps the value in one more variant, as the portal does.
    invocation.return_value(GLib.Variant("(v)", (value if method == "ReadOne" else GLib.Variant("v", value),)))


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 2 if read_one else 1)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, on_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, on_bus, None,
                 lambda *_: loop.quit())
loop.run()
