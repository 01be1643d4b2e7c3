#!/usr/bin/env python3
"""Every WebView2 call the Win32 host makes has a row in the stand-ins' call table.

Usage: check_call_table.py <repository root> [--list]

The interfaces and their methods come from the repository's generated contract
(host/win32/webview2/webview2_abi.hpp), so the check needs nothing outside the checkout. A call is
`...->Method(` in host/win32 (*.cpp, *.hpp) where Method belongs to a WebView2 interface,
whatever the receiver: a name (`webview->`, `call.handler->`), a held pointer
(`webview_.get()->`), or any other expression (`(*frame)->`, `find(id)->`). A name (the last
member of a chain), alone or with `.get()`, is typed by the nearest declaration of that name before the call in the same file
(`ComPtr<T> name`, `T* name`), else by the only declaration of it in host/win32; a receiver of
a type that is not a WebView2 interface (IStream, ITaskbarList3) is no WebView2 call. Any other
receiver is untyped. The row must name the interface that declares the method (`ICoreWebView2::Navigate`, not
`ICoreWebView2_22::Navigate`). When the receiver cannot be typed, every interface that declares
the method needs its row: the check never guesses which one is called.

Rows are the table lines of tests/windows/runtime_common/README.md whose first cell holds
`Interface::Method` in backquotes (several may share a cell). A row naming a method its
interface does not declare fails too, so a misspelt row never passes for a real one.
"""

import pathlib
import re
import sys

TABLE = pathlib.Path("tests/windows/runtime_common/README.md")
HOST = pathlib.Path("host/win32")
CONTRACT = HOST / "webview2" / "webview2_abi.hpp"

# A body ends at the first "};": pure virtual declarations hold none.
STRUCT = re.compile(r"^struct\s+(ICoreWebView2\w*)\s*:\s*public\s+(\w+)\s*\{(.*?)\};", re.M | re.S)
METHOD = re.compile(r"virtual\s+\w+\s+STDMETHODCALLTYPE\s+(\w+)\s*\(")
CALL = re.compile(r"->\s*([A-Za-z_]\w*)\s*\(")
# A receiver the check can type: a name or a member (`call.handler`), or its held pointer.
NAMED = re.compile(r"(?:.*(?:\.|->|::)\s*)?([A-Za-z_]\w*)(?:\s*\.\s*get\s*\(\s*\))?")
ROW_CALL = re.compile(r"`(ICoreWebView2\w*)::(\w+)`")


def read_interfaces(root):
    """{interface: (base, {method})} from the generated contract."""
    interfaces = {}
    for match in STRUCT.finditer((root / CONTRACT).read_text()):
        name, base, body = match.groups()
        interfaces[name] = (base, set(METHOD.findall(body)))
    return interfaces


def declaring_interface(interfaces, interface, method):
    """The interface in `interface`'s base chain that declares `method`, or None."""
    while interface in interfaces:
        base, methods = interfaces[interface]
        if method in methods:
            return interface
        interface = base
    return None


def declared_types(text, name, end=None):
    """Types `name` is declared with in `text` (before `end`), in order of appearance."""
    end = len(text) if end is None else end
    word = re.escape(name)
    typed = re.compile(
        r"(?:ComPtr<\s*(?:wv2::)?(\w+)\s*>|\b(?:wv2::)?(\w+)\s*\*)\s*&?\s*" + word + r"\b"
    )
    deduced = re.compile(r"\bauto\s*\*?\s*" + word + r"\s*=\s*([^;]*)")
    found = []
    for m in typed.finditer(text, 0, end):
        kind = m.group(1) or m.group(2)
        if kind not in ("auto", "const", "return"):
            found.append((m.start(), kind))
    for m in deduced.finditer(text, 0, end):
        # `x.as<T>()`, `static_cast<T*>(...)` or `ComPtr<T>::adopt(...)`: the last names the type.
        kinds = re.findall(
            r"(?:as|static_cast)<\s*(?:wv2::)?(\w+)|ComPtr<\s*(?:wv2::)?(\w+)\s*>", m.group(1)
        )
        if kinds:
            found.append((m.start(), kinds[-1][0] or kinds[-1][1]))
    return [t for _, t in sorted(found)]


INCLUDE = re.compile(r'#include\s+"(host/win32/[\w/]+\.hpp)"')


def receiver_type(root, texts, path, position, name):
    """Type of `name` at `position` in `path`: the nearest declaration before it, else the one
    in a header the file includes, else the only one in host/win32; None when unknown."""
    text = texts[path]
    before = declared_types(text, name, position)
    if before:
        return before[-1]
    for header in INCLUDE.findall(text):
        included = texts.get(root / header)
        types = set(declared_types(included, name)) if included else set()
        if len(types) == 1:
            return types.pop()
    types = set()
    for other in texts.values():
        types.update(declared_types(other, name))
    return types.pop() if len(types) == 1 else None


def receiver_before(text, end):
    """The postfix expression that ends at `end` (the `->` of a call): names, member accesses,
    scopes and balanced brackets, read backwards."""
    i = end
    while i > 0:
        c = text[i - 1]
        if c.isspace():
            i -= 1
        elif c in ")]":
            depth, j = 0, i - 1
            while j >= 0:
                depth += {")": 1, "]": 1, "(": -1, "[": -1}.get(text[j], 0)
                if depth == 0:
                    break
                j -= 1
            i = j
        elif c.isalnum() or c == "_":
            while i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
                i -= 1
            # Keep reading through `.`, `->` and `::` before the name.
            k = i
            while k > 0 and text[k - 1].isspace():
                k -= 1
            if text[k - 2 : k] in ("->", "::"):
                i = k - 2
            elif text[k - 1 : k] == ".":
                i = k - 1
            else:
                break
        else:
            break
    return " ".join(text[i:end].split())


def host_calls(root, interfaces):
    """{(declaring interface or None, method): [file:line]} for every WebView2 call."""
    by_method = {}
    for interface, (_, methods) in interfaces.items():
        for method in methods:
            by_method.setdefault(method, set()).add(interface)
    files = sorted(p for p in (root / HOST).rglob("*") if p.suffix in (".cpp", ".hpp"))
    texts = {p: p.read_text() for p in files}
    calls = {}
    for path, text in texts.items():
        for match in CALL.finditer(text):
            method = match.group(1)
            if method not in by_method:
                continue
            named = NAMED.fullmatch(receiver_before(text, match.start()))
            typed = receiver_type(root, texts, path, match.start(), named[1]) if named else None
            if typed is not None and not typed.startswith("ICoreWebView2"):
                continue
            owner = declaring_interface(interfaces, typed, method) if typed else None
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}"
            calls.setdefault((owner, method), []).append(where)
    return calls, by_method


def table_rows(root):
    rows = set()
    for line in (root / TABLE).read_text().splitlines():
        cells = line.split("|")
        if line.startswith("|") and len(cells) > 2:
            rows.update(ROW_CALL.findall(cells[1]))
    return rows


def problems(root):
    interfaces = read_interfaces(root)
    calls, by_method = host_calls(root, interfaces)
    rows = table_rows(root)
    found = []
    for interface, method in sorted(rows):
        if declaring_interface(interfaces, interface, method) != interface:
            found.append(f"row `{interface}::{method}`: {interface} declares no {method}")
    for (owner, method), sites in sorted(calls.items(), key=lambda c: (c[0][1], c[0][0] or "")):
        if owner is not None:
            if (owner, method) not in rows:
                found.append(f"no row for {owner}::{method} (called at {sites[0]})")
        else:
            # Untyped: it may be any of them, so each needs its row.
            for interface in sorted(by_method[method]):
                if (interface, method) not in rows:
                    found.append(
                        f"no row for {interface}::{method} (called at {sites[0]}, receiver "
                        "of unknown type: every interface declaring the method needs a row)"
                    )
    return found, calls


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    found, calls = problems(root)
    if "--list" in argv[2:]:
        listed = sorted(calls.items(), key=lambda c: (c[0][0] or "?", c[0][1]))
        for (owner, method), sites in listed:
            print(f"{owner or '?'}::{method}  {', '.join(sites)}")
    for problem in found:
        print(f"{TABLE}: {problem}", file=sys.stderr)
    if found:
        return 1
    sites = sum(len(where) for where in calls.values())
    print(f"{sites} WebView2 call sites in {HOST}, each with a row in {TABLE}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
