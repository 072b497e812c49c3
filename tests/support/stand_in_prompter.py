#!/usr/bin/python3
"""A stand-in for the desktop's keyring prompter (the system prompter gnome-keyring asks for a
password when it must create or unlock a keyring), on the session bus. It shows nothing: it writes
a line to STATE_FILE when a prompt is up and answers "cancel" once CANCEL_FILE exists, as a user
pressing Cancel does.

    stand_in_prompter.py STATE_FILE CANCEL_FILE
"""
import os
import sys

from gi.repository import Gio, GLib

state_file, cancel_file = sys.argv[1:3]
CALLBACK = "org.gnome.keyring.internal.Prompter.Callback"
XML = """
<node>
  <interface name="org.gnome.keyring.internal.Prompter">
    <method name="BeginPrompting"><arg type="o" direction="in"/></method>
    <method name="PerformPrompt">
      <arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
    </method>
    <method name="StopPrompting"><arg type="o" direction="in"/></method>
  </interface>
</node>"""


def note(line):
    with open(state_file, "a", encoding="utf-8") as state:
        state.write(line + "\n")


def call_back(connection, sender, path, method, arguments):
    connection.call(sender, path, CALLBACK, method, arguments, None, Gio.DBusCallFlags.NONE, -1, None, None)


def on_call(connection, sender, path, interface, method, args, invocation):
    invocation.return_value(None)
    callback = args[0]
    if method == "BeginPrompting":
        call_back(connection, sender, callback, "PromptReady", GLib.Variant("(sa{sv}s)", ("", {}, "")))
    elif method == "PerformPrompt":
        note("shown " + args[1])

        def answer_when_cancelled():
            if not os.path.exists(cancel_file):
                return True
            note("cancelled")
            call_back(connection, sender, callback, "PromptReady", GLib.Variant("(sa{sv}s)", ("no", {}, "")))
            return False
        GLib.timeout_add(100, answer_when_cancelled)
    elif method == "StopPrompting":
        call_back(connection, sender, callback, "PromptDone", None)


def on_bus(connection, name):
    for interface in Gio.DBusNodeInfo.new_for_xml(XML).interfaces:
        connection.register_object("/org/gnome/keyring/Prompter", interface, on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.gnome.keyring.SystemPrompter", Gio.BusNameOwnerFlags.NONE, on_bus, None,
                 lambda *_: loop.quit())
loop.run()
