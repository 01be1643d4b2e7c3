#!/usr/bin/env python3
"""Reads the mitigations of a 64-bit Windows executable back from the file:

  pe-hardening.py PROGRAM [--code UNSTRIPPED --sources TREE]

PROGRAM is the shipped (stripped) program: its optional header's DLL characteristics, its
load-configuration directory and its debug directory are read. UNSTRIPPED is the same link before
strip; its symbol table names the stack protector's and the fortified calls' functions, and its
code is searched for calls to them. Prints one line per mitigation; exits 1 when a required one is
missing, 2 when a file is not a 64-bit PE image.

The stack protector counts only calls from the program's own code: a library linked into it that
was built with the protector (the Brotli stage is) would otherwise make a program compiled
without it look protected. The link's symbol table keeps, for every object file, a file record
(storage class C_FILE, the source's name in its auxiliary records) followed by that object's
symbols; a function is the program's own when its object's source is a C++ file of TREE (build
folders left out), and it spans from its address to the next function's. A call to
__stack_chk_fail counts when it lies inside such a function.

Control-flow guard and shadow-stack compatibility are read and printed, but required only with
--require-cfg / --require-cet: Debian 12's mingw-w64 cannot produce them. Its C runtime (10.0)
has no load-configuration directory (_load_config_used) and none of the guard functions
(__guard_check_icall_fptr, __guard_dispatch_icall_fptr) that code built with control-flow guard
calls, and GNU ld 2.40 has no option that marks an image shadow-stack compatible.
"""
import os
import struct
import sys

DLL_HIGH_ENTROPY_VA = 0x0020
DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100
DLL_GUARD_CF = 0x4000
DLL_TERMINAL_SERVER_AWARE = 0x8000
GUARD_CF_INSTRUMENTED = 0x0100
DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20
EX_DLL_CET_COMPAT = 0x0001
DIR_DEBUG = 6
DIR_LOAD_CONFIG = 10
# Offset of GuardFlags in IMAGE_LOAD_CONFIG_DIRECTORY64.
LOAD_CONFIG_GUARD_FLAGS = 0x90
C_FILE = 103
DT_FUNCTION = 0x20
OWN_SOURCE_SUFFIXES = (".cpp",)


def own_sources(tree):
    """Names of the C++ sources in the tree, build folders and dependencies left out."""
    names = set()
    for folder, dirs, files in os.walk(tree):
        dirs[:] = [d for d in dirs if not d.startswith(("build", ".")) and d != "node_modules"]
        names.update(f for f in files if f.endswith(OWN_SOURCE_SUFFIXES))
    return names


def source_finder(functions):
    """The source file of the function an address lies in (None before the first function)."""
    import bisect
    ordered = sorted(functions)
    starts = [address for address, _ in ordered]

    def source_of(address):
        at = bisect.bisect_right(starts, address) - 1
        return os.path.basename(ordered[at][1] or "") if at >= 0 else None
    return source_of


class NotPe(Exception):
    pass


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if len(d) < 64 or d[:2] != b"MZ":
            raise NotPe(f"{path}: no MZ header")
        (pe,) = struct.unpack_from("<I", d, 0x3C)
        if d[pe:pe + 4] != b"PE\0\0":
            raise NotPe(f"{path}: no PE header")
        (self.sections_count, self.symbols_at, self.symbols_count, optional_size) = (
            struct.unpack_from("<HxxxxIIH", d, pe + 6))
        opt = pe + 24
        if struct.unpack_from("<H", d, opt)[0] != 0x20B:
            raise NotPe(f"{path}: not a 64-bit (PE32+) image")
        (self.image_base,) = struct.unpack_from("<Q", d, opt + 24)
        (self.dll_characteristics,) = struct.unpack_from("<H", d, opt + 70)
        (dirs_count,) = struct.unpack_from("<I", d, opt + 108)
        self.dirs = [struct.unpack_from("<II", d, opt + 112 + 8 * i) for i in range(dirs_count)]
        self.sections = []
        at = opt + optional_size
        for i in range(self.sections_count):
            name, vsize, vaddr, raw_size, raw_at = struct.unpack_from("<8sIIII", d, at + 40 * i)
            self.sections.append((name.rstrip(b"\0"), vaddr, max(vsize, raw_size), raw_at, raw_size))

    def directory(self, index):
        return self.dirs[index] if index < len(self.dirs) else (0, 0)

    def offset(self, rva):
        for _, vaddr, size, raw_at, raw_size in self.sections:
            if vaddr <= rva < vaddr + size and rva - vaddr < raw_size:
                return raw_at + rva - vaddr
        return None

    def guard_flags(self):
        """GuardFlags of the load-configuration directory; None when there is no directory."""
        rva, size = self.directory(DIR_LOAD_CONFIG)
        at = self.offset(rva) if rva else None
        if at is None:
            return None
        (declared,) = struct.unpack_from("<I", self.data, at)
        if min(size, declared) < LOAD_CONFIG_GUARD_FLAGS + 4:
            return 0
        return struct.unpack_from("<I", self.data, at + LOAD_CONFIG_GUARD_FLAGS)[0]

    def ex_dll_characteristics(self):
        rva, size = self.directory(DIR_DEBUG)
        at = self.offset(rva) if rva else None
        if at is None:
            return 0
        flags = 0
        for entry in range(size // 28):
            kind, data_size, _, data_at = struct.unpack_from("<IIII", self.data, at + 28 * entry + 12)
            if kind == DEBUG_TYPE_EX_DLLCHARACTERISTICS and data_size >= 4:
                flags |= struct.unpack_from("<I", self.data, data_at)[0]
        return flags

    def symbol_records(self):
        """Each record of the COFF symbol table: (its 8-byte name field, value, section number,
        type, storage class, the bytes of its auxiliary records)."""
        d = self.data
        if not self.symbols_at:
            return
        index = 0
        while index < self.symbols_count:
            at = self.symbols_at + 18 * index
            raw, value, section, kind, storage, aux = struct.unpack_from("<8sIhHBB", d, at)
            yield raw, value, section, kind, storage, d[at + 18:at + 18 + 18 * aux]
            index += 1 + aux

    def symbol_name(self, raw):
        """A name held in the field itself (up to its first NUL), or, when the field's first four
        bytes are zero, in the string table at the offset the next four give."""
        if raw[:4] != b"\0\0\0\0":
            return raw.split(b"\0", 1)[0]
        (name_at,) = struct.unpack_from("<I", raw, 4)
        strings = self.symbols_at + 18 * self.symbols_count
        return self.data[strings + name_at:self.data.index(b"\0", strings + name_at)]

    def address(self, section, value):
        """The RVA of a symbol defined in a section, else None."""
        return self.sections[section - 1][1] + value if 0 < section <= len(self.sections) else None

    def functions(self):
        """(address, source file) of every function the COFF symbol table defines: the source is
        the name of the last file record before it."""
        out, source = [], None
        for raw, value, section, kind, storage, aux in self.symbol_records():
            if storage == C_FILE and aux:
                source = self.symbol_name(aux).decode("latin-1")
            elif kind & 0x30 == DT_FUNCTION and self.address(section, value) is not None:
                out.append((self.address(section, value), source))
        return out

    def symbols(self):
        """Defined symbols of the COFF symbol table: name -> address (RVA)."""
        out = {}
        for raw, value, section, _, _, _ in self.symbol_records():
            if self.address(section, value) is not None:
                out[self.symbol_name(raw).decode("latin-1")] = self.address(section, value)
        return out

    def calls_to(self, targets, within=None):
        """Direct calls (E8 rel32) in .text to any of the addresses; with `within`, a function
        of the call's address that says whether it counts."""
        text = next((s for s in self.sections if s[0] == b".text"), None)
        if text is None or not targets:
            return 0
        _, vaddr, _, raw_at, raw_size = text
        code = self.data[raw_at:raw_at + raw_size]
        wanted = set(targets)
        count = 0
        at = code.find(b"\xe8")
        while 0 <= at <= len(code) - 5:
            (rel,) = struct.unpack_from("<i", code, at + 1)
            if vaddr + at + 5 + rel in wanted and (within is None or within(vaddr + at)):
                count += 1
            at = code.find(b"\xe8", at + 1)
        return count


def main(argv):
    args = argv[1:]
    require_cfg = "--require-cfg" in args
    require_cet = "--require-cet" in args
    args = [a for a in args if a not in ("--require-cfg", "--require-cet")]
    unstripped = tree = None
    if len(args) == 5 and args[1] == "--code" and args[3] == "--sources":
        unstripped, tree = args[2], args[4]
        args = args[:1]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    try:
        image = Image(args[0])
        code = Image(unstripped) if unstripped else None
    except (NotPe, OSError, struct.error) as e:
        sys.stderr.write(f"pe-hardening: {e}\n")
        return 2

    results = []  # (name, present, required, detail)
    dll = image.dll_characteristics
    for name, bit in (("ASLR (dynamic base)", DLL_DYNAMIC_BASE),
                      ("high-entropy 64-bit addresses", DLL_HIGH_ENTROPY_VA),
                      ("NX (data execution prevention)", DLL_NX_COMPAT),
                      ("Terminal Server aware", DLL_TERMINAL_SERVER_AWARE)):
        results.append((name, bool(dll & bit), True, ""))

    guard = image.guard_flags()
    cfg = bool(dll & DLL_GUARD_CF) and guard is not None and bool(guard & GUARD_CF_INSTRUMENTED)
    detail = ("no load-configuration directory" if guard is None
              else f"load-configuration GuardFlags {guard:#x}")
    results.append(("control-flow guard", cfg, require_cfg, detail))
    results.append(("shadow-stack (CET) compatible",
                    bool(image.ex_dll_characteristics() & EX_DLL_CET_COMPAT), require_cet, ""))

    if code is not None:
        symbols = code.symbols()
        protector = [symbols[n] for n in ("__stack_chk_fail",) if n in symbols]
        fortified = [a for n, a in symbols.items()
                     if n == "__chk_fail" or (n.startswith("__") and n.endswith("_chk")
                                              and n != "__stack_chk")]
        source_of = source_finder(code.functions())
        sources = own_sources(tree)
        own_files = set()

        def own(address):
            source = source_of(address)
            if source in sources:
                own_files.add(source)
                return True
            return False
        calls = code.calls_to(protector)
        own_calls = code.calls_to(protector, own)
        results.append(("stack protector", own_calls > 0, True,
                        f"{own_calls} calls to __stack_chk_fail from the program's own code, in "
                        f"{len(own_files)} of its source files; {calls} in all"))
        calls = code.calls_to(fortified)
        results.append(("fortified calls", calls > 0, True, f"{calls} calls to checked functions"))

    missing = 0
    for name, present, required, detail in results:
        state = "yes" if present else ("NO" if required else "no (not required)")
        print(f"  {name}: {state}" + (f" ({detail})" if detail else ""))
        missing += required and not present
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
