#!/usr/bin/env python3
"""Clears the link time in a Windows executable's COFF header, in place:

  pe-timestamp.py FILE

The linker leaves it out (-Wl,--no-insert-timestamp), but binutils' strip writes the time of the
strip into the copy it makes, so two builds of the same sources would differ in those four bytes.
The optional header's checksum, which covers them, is computed again.
"""
import struct
import sys


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "r+b") as f:
        head = f.read(64)
        if len(head) < 64 or head[:2] != b"MZ":
            sys.stderr.write(f"{argv[1]}: not an executable (no MZ header)\n")
            return 1
        (pe_offset,) = struct.unpack_from("<I", head, 0x3C)
        f.seek(pe_offset)
        if f.read(4) != b"PE\0\0":
            sys.stderr.write(f"{argv[1]}: no PE header at {pe_offset:#x}\n")
            return 1
        # Machine (2 bytes), section count (2 bytes), then the time stamp.
        f.seek(pe_offset + 8)
        f.write(b"\0\0\0\0")
        f.seek(0)
        data = bytearray(f.read())
        checksum_at = pe_offset + 24 + 64
        data[checksum_at:checksum_at + 4] = b"\0\0\0\0"
        f.seek(checksum_at)
        f.write(struct.pack("<I", pe_checksum(data)))
    return 0


def pe_checksum(data):
    """The image checksum: the file summed as 16-bit words with end-around carry, plus its length."""
    length = len(data)
    if length % 2:
        data = data + b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", bytes(data)):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + length) & 0xFFFFFFFF


if __name__ == "__main__":
    sys.exit(main(sys.argv))
