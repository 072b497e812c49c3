"""An activation token from the Wayland compositor, asked for as an app launcher asks for one
(xdg-activation-v1) before it starts a program with XDG_ACTIVATION_TOKEN. Speaks the Wayland wire
protocol itself: the few messages needed do not justify a binding."""
import os
import socket
import struct

DISPLAY_ID, REGISTRY_ID, SYNC_ID, ACTIVATION_ID, TOKEN_ID = 1, 2, 3, 4, 5


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _message(object_id, opcode, payload=b""):
    return struct.pack("<II", object_id, (8 + len(payload)) << 16 | opcode) + payload


def _read_string(payload, offset):
    (length,) = struct.unpack_from("<I", payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


class _Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        self.sock.connect(path)
        self.buffer = b""

    def send(self, *messages):
        self.sock.sendall(b"".join(messages))

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                object_id, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                payload, self.buffer = self.buffer[8:size], self.buffer[size:]
                if object_id == DISPLAY_ID and word & 0xFFFF == 0:
                    message, _ = _read_string(payload, 8)
                    raise RuntimeError(f"Wayland protocol error: {message}")
                yield object_id, word & 0xFFFF, payload
            data = self.sock.recv(4096)
            if not data:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += data


def activation_token(app_id=None):
    """A fresh token from the compositor of WAYLAND_DISPLAY, for no surface and no input event (as a
    launcher started from a command line has none)."""
    connection = _Connection()
    try:
        connection.send(_message(DISPLAY_ID, 1, struct.pack("<I", REGISTRY_ID)),
                        _message(DISPLAY_ID, 0, struct.pack("<I", SYNC_ID)))
        activation = None
        for object_id, opcode, payload in connection.events():
            if object_id == REGISTRY_ID and opcode == 0:
                (name,) = struct.unpack_from("<I", payload)
                interface, _ = _read_string(payload, 4)
                if interface == "xdg_activation_v1":
                    activation = name
            elif object_id == SYNC_ID:
                break
        if activation is None:
            raise RuntimeError("the compositor offers no xdg_activation_v1")
        requests = [_message(REGISTRY_ID, 0, struct.pack("<I", activation) + _string("xdg_activation_v1") +
                             struct.pack("<II", 1, ACTIVATION_ID)),
                    _message(ACTIVATION_ID, 1, struct.pack("<I", TOKEN_ID))]
        if app_id:
            requests.append(_message(TOKEN_ID, 1, _string(app_id)))
        requests.append(_message(TOKEN_ID, 3))
        connection.send(*requests)
        for object_id, opcode, payload in connection.events():
            if object_id == TOKEN_ID and opcode == 0:
                token, _ = _read_string(payload, 0)
                connection.send(_message(TOKEN_ID, 4), _message(ACTIVATION_ID, 0))
                return token
    finally:
        connection.sock.close()


if __name__ == "__main__":
    print(activation_token())
