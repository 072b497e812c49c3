"""Reusable robot steps on the sign-in page of the real app: typing into its fields, the
one-time-code and password sign-ins (with the second factor on an untrusted device), reading the
one-time codes from the reference backend's log. The demo and other screens' tests use these."""
import os
import subprocess

import pyatspi

from robot import TIMEOUT, poll


def focus_window(app):
    wid = poll(app.window_id, what="the window id")
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True, timeout=TIMEOUT)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True, timeout=TIMEOUT)


def click(node):
    """A real pointer click at the centre of `node`."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True, timeout=TIMEOUT)


def is_focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def type_into(app, node, text):
    """Focuses `node` (a text field), empties it and types `text` (ASCII) as key presses."""
    focus_window(app)
    node.queryComponent().grabFocus()
    if not poll_quietly(lambda: is_focused(node), 3):
        click(node)
    poll(lambda: is_focused(node), what=f"the focus in '{node.name}'")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True, timeout=TIMEOUT)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=TIMEOUT)


def poll_quietly(condition, timeout):
    try:
        return poll(condition, timeout)
    except AssertionError:
        return False


def field_text(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def type_field(app, name, text, role="text"):
    node = app.find(role, name)
    type_into(app, node, text)
    poll(lambda: field_text(node) == text or role == "password text", what=f"'{text}' in '{name}'")
    return node


MODES = ("验证码登录", "账号密码登录")


def choose_mode(app, mode):
    """"验证码登录" or "账号密码登录": switches the page to that form and waits until the other
    one has slid away."""
    app.press("push button", mode)
    app.find("label", mode)
    app.wait_gone("label", MODES[1 - MODES.index(mode)])


def accept_agreement(app):
    box = app.find("check box", "登录即表示同意")
    if not box.getState().contains(pyatspi.STATE_CHECKED):
        app.press("check box", "登录即表示同意")
        poll(lambda: box.getState().contains(pyatspi.STATE_CHECKED), what="the agreement ticked")


def wait_signed_in(app):
    """The endpoint screen of the navigation shell is shown."""
    app.find("push button", "网络")
    app.wait_gone("push button", "登录")


def request_code(app, backend, destination):
    """Presses "获取验证码" and returns the code the backend sent to `destination`
    ("+8613800138000" or an address)."""
    after = len(backend.log())
    app.press("push button", "获取验证码")
    return backend.code(f"sign-in code for {destination}", after)


def sign_in_with_otp(app, backend, phone, dial_code="+86", wait=True):
    """A one-time-code sign-in by phone, the code read from the backend's log."""
    app.find("push button", "登录")
    choose_mode(app, "验证码登录")
    if dial_code != "+86":
        app.press("push button", "+86")
        app.press("check menu item", f"{dial_name(dial_code)} {dial_code}")
    type_field(app, "请输入手机号码", phone)
    code = request_code(app, backend, dial_code + phone)
    type_field(app, "请输入您的验证码", code)
    accept_agreement(app)
    app.press("push button", "登录")
    if wait:
        wait_signed_in(app)


def sign_in_with_password(app, backend, account, wait=True):
    """A password sign-in with the account's phone number (dial code +86); on an untrusted
    device it goes through the second factor by SMS."""
    app.find("push button", "登录")
    choose_mode(app, "账号密码登录")
    type_field(app, "请输入手机号码", account["phone"])
    type_field(app, "请输入您的密码", account["password"], role="password text")
    accept_agreement(app)
    after = len(backend.log())
    app.press("push button", "登录")
    poll(lambda: app.find_now("dialog", "加强认证") or app.find_now("push button", "网络"),
         what="the second factor or the endpoint screen")
    if app.find_now("dialog", "加强认证"):
        pass_second_factor(app, backend, account, after)
    if wait:
        wait_signed_in(app)


def pass_second_factor(app, backend, account, after=0):
    tile = poll(lambda: next((n for n in tiles(app) if n.name.startswith("手机")), None), what="the SMS method")
    tile.queryAction().doAction(0)
    code = backend.code(f"device-trust code for {account['username']}", after)
    type_field(app, "请输入您的验证码", code)
    app.press("push button", "验证")


def tiles(app):
    dialog = app.find("dialog", "加强认证")
    found = []
    stack = [dialog]
    while stack:
        node = stack.pop()
        try:
            if node.getRoleName() == "push button" and (node.name.startswith("手机") or node.name.startswith("邮箱")):
                found.append(node)
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return found


def dial_name(dial_code):
    return {"+86": "中国", "+852": "中国香港", "+853": "中国澳门", "+886": "中国台湾"}[dial_code]


def forget_sign_in():
    """Removes the sign-in record from the session's keyring, so the next start is signed out."""
    subprocess.run([os.environ["TAVO_SEED_SIGN_IN"], "--sign-out"], check=True, timeout=60)
