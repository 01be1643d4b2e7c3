#!/usr/bin/env python3
"""tools/lnk-app-id.py on shell links laid out by hand after the format's description: a header,
an item list and a name, other extra data blocks before the property store block, a store of
named properties and another property of the same format before the identity."""
import importlib.util
import os
import struct
import sys
import tempfile
import unittest
import uuid

spec = importlib.util.spec_from_file_location(
    "lnk_app_id", os.path.join(os.path.dirname(__file__), "..", "..", "tools", "lnk-app-id.py"))
lnk = importlib.util.module_from_spec(spec)
spec.loader.exec_module(lnk)

APP_USER_MODEL = uuid.UUID("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3")
NAMED = uuid.UUID("d5cdd505-2e9c-101b-9397-08002b2cf9ae")


def storage(format_id, values):
    body = b"".join(struct.pack("<I", 4 + len(v)) + v for v in values) + b"\0\0\0\0"
    return struct.pack("<I4s", 24 + len(body), b"1SPS") + format_id.bytes_le + body


def numbered(prop_id, kind, value):
    return struct.pack("<IBHH", prop_id, 0, kind, 0) + value


def text(s):
    chars = (s + "\0").encode("utf-16-le")
    return struct.pack("<I", len(s) + 1) + chars + b"\0" * (-len(chars) % 4)


def link(blocks):
    header = struct.pack("<I", 0x4C) + lnk.LINK_CLSID.bytes_le + struct.pack("<I", 0x1 | 0x4 | 0x80)
    header += b"\0" * (0x4C - len(header))
    items = struct.pack("<H", 4) + struct.pack("<H", 2) + b"\0\0"
    name = struct.pack("<H", 7) + "Tessary".encode("utf-16-le")
    extra = b"".join(struct.pack("<II", 8 + len(body), sig) + body for sig, body in blocks)
    return header + items + name + extra + b"\0\0\0\0"


TRACKER = (0xA0000003, b"\x58\0\0\0" + b"\0" * 84)


class LnkAppId(unittest.TestCase):
    def test_cases(self):
        named = struct.pack("<I", 0) + b"\0" + text("ignored")  # a name, not a number
        identity = storage(APP_USER_MODEL, [numbered(11, 11, b"\xff\xff\0\0"),
                                            numbered(5, 0x1F, text("io.tsy.app"))])
        cases = [
            ("no extra data", link([]), None),
            ("no property store", link([TRACKER]), None),
            ("another property only",
             link([(0xA0000009, storage(APP_USER_MODEL, [numbered(11, 11, b"\0\0\0\0")]) + b"\0" * 4)]),
             None),
            ("after other blocks and stores",
             link([TRACKER, (0xA0000009, storage(NAMED, [named]) + identity + b"\0" * 4)]),
             "io.tsy.app"),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assertEqual(lnk.app_user_model_id(data), expected)

    def test_exit_statuses(self):
        with tempfile.TemporaryDirectory() as folder:
            for data, status in ((link([]), 1), (b"MZ not a link" + b"\0" * 80, 2)):
                path = os.path.join(folder, "t.lnk")
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(lnk.main(["lnk-app-id.py", path]), status)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
