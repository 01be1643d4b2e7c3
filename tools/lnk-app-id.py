#!/usr/bin/env python3
"""Reads the taskbar identity a Windows shortcut carries:

  lnk-app-id.py SHORTCUT.lnk

Prints the System.AppUserModel.ID property ({9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5) of the
shortcut's property store block (extra data block 0xA0000009) and exits 0; exits 1 when the
shortcut carries none, 2 when the file is not a shell link. The layout is the shell link format's:
the header, the item list, the link information and the strings its flags announce, then the
extra data blocks; a property store block holds serialized property stores, each a format id and
its (id, typed value) pairs.
"""
import struct
import sys
import uuid

LINK_CLSID = uuid.UUID("00021401-0000-0000-c000-000000000046")
APP_USER_MODEL = uuid.UUID("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3")
APP_USER_MODEL_ID = 5
PROPERTY_STORE_BLOCK = 0xA0000009
NAMED_PROPERTIES = uuid.UUID("d5cdd505-2e9c-101b-9397-08002b2cf9ae")
VT_LPWSTR = 0x1F

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
STRING_FLAGS = (0x4, 0x8, 0x10, 0x20, 0x40)  # name, relative path, folder, arguments, icon


class NotALink(Exception):
    pass


def extra_blocks(data):
    """(signature, body) of each extra data block."""
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C or \
            uuid.UUID(bytes_le=data[4:20]) != LINK_CLSID:
        raise NotALink("no shell link header")
    (flags,) = struct.unpack_from("<I", data, 0x14)
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        at += struct.unpack_from("<I", data, at)[0]
    for flag in STRING_FLAGS:
        if flags & flag:
            (count,) = struct.unpack_from("<H", data, at)
            at += 2 + count * (2 if flags & IS_UNICODE else 1)
    while at + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, at)
        if size < 8:
            return
        (signature,) = struct.unpack_from("<I", data, at + 4)
        yield signature, data[at + 8:at + size]
        at += size


def properties(block):
    """(format id, property id, type, value bytes) of a property store block."""
    at = 0
    while at + 4 <= len(block):
        (storage_size,) = struct.unpack_from("<I", block, at)
        if storage_size == 0:
            return
        storage = block[at:at + storage_size]
        if storage[4:8] != b"1SPS":
            raise NotALink("property storage without its version")
        format_id = uuid.UUID(bytes_le=storage[8:24])
        inner = 24
        while inner + 4 <= len(storage):
            (value_size,) = struct.unpack_from("<I", storage, inner)
            if value_size == 0:
                break
            if format_id != NAMED_PROPERTIES:
                (prop_id,) = struct.unpack_from("<I", storage, inner + 4)
                (kind,) = struct.unpack_from("<H", storage, inner + 9)
                yield format_id, prop_id, kind, storage[inner + 13:inner + value_size]
            inner += value_size
        at += storage_size


def app_user_model_id(data):
    for signature, body in extra_blocks(data):
        if signature != PROPERTY_STORE_BLOCK:
            continue
        for format_id, prop_id, kind, value in properties(body):
            if format_id == APP_USER_MODEL and prop_id == APP_USER_MODEL_ID and kind == VT_LPWSTR:
                (length,) = struct.unpack_from("<I", value, 0)
                return value[4:4 + 2 * length].decode("utf-16-le").rstrip("\0")
    return None


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], "rb") as f:
            found = app_user_model_id(f.read())
    except (NotALink, OSError, struct.error) as e:
        sys.stderr.write(f"lnk-app-id: {argv[1]}: {e}\n")
        return 2
    if found is None:
        return 1
    print(found)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
