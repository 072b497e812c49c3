"""Key events as a keyboard sends them, to the window that has the input focus: XTest (xdotool)
on an X display, the virtual-keyboard protocol (wtype) in a Wayland session. Nothing here
presses through the accessibility tree or moves the pointer."""
import os
import subprocess

from robot import TIMEOUT

# xdotool's key names; wtype takes the same X keysym names for -k and modifier names for -M.
_MODIFIERS = {"shift": "shift", "ctrl": "ctrl", "alt": "alt", "super": "logo"}


def wayland():
    return bool(os.environ.get("WAYLAND_DISPLAY"))


def press(*combos):
    """Each combo in turn, such as "Tab", "shift+Tab", "ctrl+a", "Return", "space", "Escape"."""
    for combo in combos:
        if wayland():
            *mods, key = combo.split("+")
            args = ["wtype"]
            for mod in mods:
                args += ["-M", _MODIFIERS[mod.lower()]]
            args += ["-k", key]
            for mod in reversed(mods):
                args += ["-m", _MODIFIERS[mod.lower()]]
            subprocess.run(args, check=True, timeout=TIMEOUT)
        else:
            subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "30", combo], check=True,
                           timeout=TIMEOUT)


def type_text(text):
    """ASCII text as key presses (Chinese typed as keys is not reliable on either display)."""
    if wayland():
        subprocess.run(["wtype", "-d", "20", text], check=True, timeout=TIMEOUT)
    else:
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text], check=True, timeout=TIMEOUT)
