#!/usr/bin/env python3
"""Reads stack clash protection back from a Linux program, which hardening-check cannot tell
("unknown"):

  elf-stack-clash.py PROGRAM --build UNSTRIPPED

UNSTRIPPED is the link PROGRAM was stripped from. Two kinds of evidence, both required:
  - the compiler's options, which GCC records in every compile unit it writes (DW_AT_producer of
    the unstripped link's debug information): each GCC compile unit has -fstack-clash-protection
    and none turns it off afterwards;
  - the shipped code: a function whose frame is a page (4 KiB) or more moves the stack pointer
    one page at a time and touches each page (`or $0x0,(%rsp)`), so no single `sub $N,%rsp` of a
    page or more goes without that probe right after it, and probes are there.
Prints what it read; exits 1 when either is missing, 2 when a tool fails.
"""
import re
import subprocess
import sys

PAGE = 0x1000
PRODUCER = re.compile(r"DW_AT_producer\s*:\s*(?:\([^)]*\):\s*)?(.*)$")
SUB_RSP = re.compile(r"\bsub\s+\$0x([0-9a-f]+),%rsp$")
PROBE = re.compile(r"\bor[q]?\s+\$0x0,\(%rsp\)$")


def producers(path):
    out = subprocess.run(["readelf", "--debug-dump=info", "--dwarf-depth=1", path],
                         capture_output=True, text=True, check=True).stdout
    return [m.group(1).strip() for m in map(PRODUCER.search, out.splitlines()) if m]


def protected(producer):
    flags = producer.split()
    on = [i for i, f in enumerate(flags) if f == "-fstack-clash-protection"]
    off = [i for i, f in enumerate(flags) if f == "-fno-stack-clash-protection"]
    return bool(on) and (not off or max(on) > max(off))


def stack_code(path):
    """(probes, page-or-larger allocations without a probe after them)."""
    process = subprocess.Popen(["objdump", "-d", "--no-show-raw-insn", path],
                               stdout=subprocess.PIPE, text=True)
    probes = unprobed = 0
    pending = False
    for line in process.stdout:
        parts = line.rstrip().split("\t")
        if len(parts) < 2 or not parts[0].rstrip().endswith(":"):
            continue
        instruction = " ".join(parts[1:]).strip()
        if PROBE.search(instruction):
            probes += 1
            pending = False
            continue
        if pending:
            unprobed += 1
            pending = False
        match = SUB_RSP.search(instruction)
        # The immediate is signed: GCC subtracts -128 to add 128 in a shorter instruction.
        if match and PAGE <= int(match.group(1), 16) < 1 << 63:
            pending = True
    unprobed += pending
    if process.wait() != 0:
        raise subprocess.CalledProcessError(process.returncode, "objdump")
    return probes, unprobed


def main(argv):
    if len(argv) != 4 or argv[2] != "--build":
        sys.stderr.write(__doc__)
        return 2
    program, build = argv[1], argv[3]
    try:
        units = [p for p in producers(build) if p.startswith("GNU ")]
        probes, unprobed = stack_code(program)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.stderr.write(f"elf-stack-clash: {e}\n")
        return 2
    without = [p for p in units if not protected(p)]
    flags_ok = bool(units) and not without
    code_ok = probes > 0 and unprobed == 0
    print(f"  compiler options: {len(units) - len(without)} of {len(units)} GCC compile units "
          f"built with -fstack-clash-protection" + ("" if flags_ok else ": NO"))
    for producer in sorted(set(without))[:5]:
        print(f"    without it: {producer}")
    print(f"  code: {probes} stack probes, {unprobed} allocations of a page or more without one"
          + ("" if code_ok else ": NO"))
    print(f"  stack clash protection: {'yes' if flags_ok and code_ok else 'NO'}")
    return 0 if flags_ok and code_ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
