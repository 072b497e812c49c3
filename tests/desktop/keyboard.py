"""Key events as a keyboard sends them, to the window that has the input focus: XTest (xdotool)
on an X display, the virtual-keyboard protocol (wtype) in a Wayland session. Nothing here
presses through the accessibility tree or moves the pointer."""
import subprocess

import pyatspi

from robot import TIMEOUT, WAYLAND, _walk, is_showing, poll

# xdotool's key names; wtype takes the same X keysym names for -k and modifier names for -M.
_MODIFIERS = {"shift": "shift", "ctrl": "ctrl", "alt": "alt", "super": "logo"}


def press(*combos):
    """Each combo in turn, such as "Tab", "shift+Tab", "ctrl+a", "Return", "space", "Escape"."""
    for combo in combos:
        if WAYLAND:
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


def focus_window(app):
    """Gives the app's window the keyboard: on X11 (no window manager in the test session) by
    asking the X server; a Wayland compositor gives a new window the focus itself."""
    if WAYLAND:
        return
    import sign_in
    sign_in.focus_window(app)


def type_text(text):
    """ASCII text as key presses (Chinese typed as keys is not reliable on either display)."""
    if WAYLAND:
        subprocess.run(["wtype", "-d", "20", text], check=True, timeout=TIMEOUT)
    else:
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text], check=True, timeout=TIMEOUT)


# where the focus is: read through AT-SPI's focused state, never set through it -----------------
def focused(app):
    """The innermost showing accessible with the focused state (a view that holds the focus
    for its item reports it too), or None."""
    found = None
    for node in _walk(app.accessible()):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED) and is_showing(node):
                found = node
        except Exception:
            continue
    return found


def describe(node):
    """"role:name" of a node, "role:" for an unnamed one, None for no node."""
    if node is None:
        return None
    try:
        return f"{node.getRoleName()}:{node.name}"
    except Exception:
        return None


def inside(node, container):
    """Whether `node` lies in `container`'s subtree (a control in a dialog)."""
    return any(candidate == node for candidate in _walk(container))


def wait_focus(app, wanted, timeout=TIMEOUT):
    """Waits until the focused control is `wanted` ("role:name", or a predicate on the node)."""
    matches = wanted if callable(wanted) else (lambda node: describe(node) == wanted)
    return poll(lambda: (lambda node: node if node is not None and matches(node) else None)(focused(app)),
                timeout, what=f"the focus on {wanted}")


def tab_to(app, wanted, backwards=False, limit=30):
    """Presses Tab (Shift+Tab) until the focused control is `wanted` ("role:name" or a
    predicate); returns it and the controls passed on the way."""
    matches = wanted if callable(wanted) else (lambda node: describe(node) == wanted)
    passed = []
    for _ in range(limit):
        before = describe(focused(app))
        press("shift+Tab" if backwards else "Tab")
        # The focus moves once the app has handled the key.
        poll(lambda: describe(focused(app)) not in (None, before), 10, what="the focus to move")
        node = focused(app)
        if matches(node):
            return node, passed
        passed.append(describe(node))
    raise AssertionError(f"{wanted} not reached with {'Shift+' if backwards else ''}Tab; passed {passed}")


def tab_cycle(app, backwards=False, limit=40):
    """The controls Tab (Shift+Tab) visits from the focused one until it comes back to it."""
    start = describe(focused(app))
    seen = [start]
    for _ in range(limit):
        before = describe(focused(app))
        press("shift+Tab" if backwards else "Tab")
        poll(lambda: describe(focused(app)) not in (None, before), 10, what="the focus to move")
        now = describe(focused(app))
        if now == start:
            return seen
        seen.append(now)
    raise AssertionError(f"Tab did not come back to {start}: {seen}")
