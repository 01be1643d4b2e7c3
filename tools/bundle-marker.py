#!/usr/bin/env python3
"""Reads or sets the installer-kind marker of a built Tessary executable.

  bundle-marker.py FILE            prints the three letters of the marker
  bundle-marker.py FILE LETTERS    overwrites them in place (DEB, RPM, APP, MSI or NSS)

The marker is a 27-byte text in the program's data; the letters are overwritten in place so
nothing else in the file moves. Exactly one marker must be present: none means the file is not
the program, more than one means a patch could leave the program answering the old kind.
"""
import re
import sys

PREFIX = b"__SHELL_BUNDLE_TYPE_VAR_"
KINDS = {"DEB", "RPM", "APP", "MSI", "NSS"}


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] not in KINDS):
        sys.stderr.write(__doc__)
        return 2
    path = argv[1]
    with open(path, "rb") as f:
        data = f.read()
    # Any three letters: a copy patched before (or by another packager) is found as well.
    found = [m.start() for m in re.finditer(re.escape(PREFIX) + rb"[A-Z]{3}\0", data)]
    if len(found) != 1:
        sys.stderr.write(f"{path}: {len(found)} installer-kind markers, expected exactly one\n")
        return 1
    at = found[0] + len(PREFIX)
    if len(argv) == 2:
        print(data[at:at + 3].decode("ascii"))
        return 0
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(argv[2].encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
