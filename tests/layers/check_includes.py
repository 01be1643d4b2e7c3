#!/usr/bin/env python3
"""Fails when a layer includes a layer above it.

Reads every #include "folder/..." of the product's sources (tests, benchmarks and fuzzers may
include anything) and holds it against the table below: each layer names what it may include.
The host's platform folders are layers of their own, so one platform never includes another and
the shared host code includes no platform. Each platform's portable decisions (its policy/
folder) sit below that platform's backend: they include no system header of ours.

Usage: check_includes.py [ROOT]   (ROOT defaults to the checkout this file is in)
"""
import pathlib
import re
import sys

BASE = {"base"}
ACCESS = BASE | {"access"}
CONTEXT = ACCESS | {"context"}
BRIDGE = CONTEXT | {"bridge"}
SHELL = BRIDGE | {"shell"}
HOST = SHELL | {"host"}

# layer -> the layers its files may include (itself included)
ALLOWED = {
    "base": BASE,
    "access": ACCESS,
    "context": CONTEXT,
    "bridge": BRIDGE,
    "shell": SHELL,
    "host": HOST,
    "host/headless": HOST | {"host/headless"},
    "host/pipe": HOST | {"host/pipe"},
    "host/gtk/policy": HOST | {"host/gtk/policy"},
    "host/gtk": HOST | {"host/gtk", "host/gtk/policy"},
    "host/win32/policy": HOST | {"host/win32/policy"},
    # The Windows backend's rooms, lowest first: the engine's contract and the COM and system
    # plumbing, the native window, the web view inside it; the backend at the root uses them all.
    "host/win32/webview2": HOST | {"host/win32/webview2", "host/win32/policy"},
    "host/win32/window": HOST | {"host/win32/window", "host/win32/webview2", "host/win32/policy"},
    "host/win32/webview": HOST | {"host/win32/webview", "host/win32/window", "host/win32/webview2",
                                  "host/win32/policy"},
    "host/win32": HOST | {"host/win32", "host/win32/policy", "host/win32/webview2",
                          "host/win32/window", "host/win32/webview"},
    "modules": HOST | {"modules"},
    "src": HOST | {"modules", "src", "host/headless", "host/pipe", "host/gtk", "host/gtk/policy",
                   "host/win32", "host/win32/policy"},
}

TOP_LAYERS = ("base", "access", "context", "bridge", "shell", "host", "modules", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp", ".inc"}


def layer_of(path: str):
    """The layer a repository path belongs to, or None when no layer holds it."""
    parts = path.split("/")
    if parts[0] not in TOP_LAYERS:
        return None
    if parts[0] == "host" and len(parts) > 2:
        sub = "host/" + parts[1]
        if len(parts) > 3 and sub + "/" + parts[2] in ALLOWED:
            return sub + "/" + parts[2]
        return sub if sub in ALLOWED else "host"
    return parts[0]


def violations(root: pathlib.Path):
    found = []
    files = sorted(f for top in TOP_LAYERS for f in (root / top).rglob("*"))
    for file in files:
        if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
            continue
        rel = file.relative_to(root).as_posix()
        source_layer = layer_of(rel)
        if source_layer is None:
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target_layer = layer_of(match.group(1))
            if target_layer is None or target_layer in ALLOWED[source_layer]:
                continue
            found.append(f"{rel}:{number}: includes {match.group(1)}: "
                         f"{source_layer}/ may not include {target_layer}/")
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    if not (root / "shell").is_dir():
        print(f"check_includes: {root} is not a checkout", file=sys.stderr)
        return 2
    found = violations(root)
    for line in found:
        print(line)
    print(f"check_includes: {len(found)} include(s) point up a layer")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
