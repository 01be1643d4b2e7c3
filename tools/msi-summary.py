#!/usr/bin/python3
"""Makes an MSI's summary information reproducible, in place:

  msi-summary.py FILE PACKAGE_CODE EPOCH

wixl writes a random package code (the "revision number") and the time of the build (created,
last saved) into the summary information stream. This sets the package code to the given GUID
and both times to EPOCH (seconds since 1970), leaving everything else in the file as it is. The
stream keeps its size (a GUID in braces is always 38 characters), so no other byte moves.
Debian's python3-olefile reads and writes the compound file.
"""
import re
import struct
import sys

import olefile

STREAM = "\x05SummaryInformation"
PID_REVNUMBER = 9
PID_CREATE_DTM = 12
PID_LASTSAVE_DTM = 13
VT_LPSTR = 30
VT_FILETIME = 64
FILETIME_UNIX_OFFSET = 116444736000000000  # 100 ns intervals from 1601 to 1970


def fail(message):
    sys.stderr.write(f"msi-summary: {message}\n")
    sys.exit(1)


def properties(data):
    """(id, type, value offset) of each property of the stream's first section."""
    if len(data) < 48 or data[:2] != b"\xfe\xff":
        fail("the summary information is not a property set")
    (section,) = struct.unpack_from("<I", data, 44)
    if section + 8 > len(data):
        fail("the summary information's section lies outside the stream")
    _, count = struct.unpack_from("<II", data, section)
    if section + 8 + 8 * count > len(data):
        fail("the summary information's property table lies outside the stream")
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
        at = section + offset
        if at + 4 > len(data):
            fail(f"property {pid} lies outside the stream")
        (vtype,) = struct.unpack_from("<I", data, at)
        yield pid, vtype, at + 4


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    path, code, epoch = argv[1], argv[2].upper(), argv[3]
    if not re.fullmatch(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}", code):
        fail(f"{argv[2]} is not a GUID in braces")
    if not epoch.isdigit():
        fail(f"{epoch} is not a number of seconds")
    filetime = int(epoch) * 10_000_000 + FILETIME_UNIX_OFFSET

    with olefile.OleFileIO(path, write_mode=True) as ole:
        if not ole.exists(STREAM):
            fail(f"{path} has no summary information")
        data = bytearray(ole.openstream(STREAM).read())
        seen = set()
        for pid, vtype, at in properties(data):
            if pid == PID_REVNUMBER and vtype == VT_LPSTR:
                (size,) = struct.unpack_from("<I", data, at)
                old = bytes(data[at + 4:at + 4 + size]).rstrip(b"\0")
                if len(old) != len(code):
                    fail(f"the package code {old!r} is not a GUID in braces")
                data[at + 4:at + 4 + len(code)] = code.encode("ascii")
                seen.add(pid)
            elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and vtype == VT_FILETIME:
                struct.pack_into("<Q", data, at, filetime)
                seen.add(pid)
        missing = {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} - seen
        if missing:
            fail(f"the summary information lacks properties {sorted(missing)}")
        ole.write_stream(STREAM, bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
