#!/usr/bin/env python3
"""The committed WebView2 contract (the host's declarations, the slot table, the stand-ins' stubs
and values) is what tools/gen-webview2-abi.py writes from host/win32/webview2/webview2_interfaces.txt and
the SDK's facts beside the checkout (../shared/platform/abi/). It regenerates them into a
temporary folder and fails, naming the file and showing the difference, when one differs.
Without the facts or clang-format it reports itself skipped (77); with CI=true it fails instead.
Usage: webview2_generated_check.py PROJECT_DIR"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

root = Path(sys.argv[1]).resolve()
facts = root.parent / "shared" / "platform" / "abi" / "webview2-sdk-facts.json.gz"
missing = None
if not facts.is_file():
    missing = f"{facts} missing: the generated WebView2 contract is not checked"
elif not shutil.which("clang-format"):
    missing = "clang-format missing: the generated WebView2 contract is not checked"
if missing:
    if os.environ.get("CI") == "true":
        print(f"FAIL {missing} (CI=true runs every check)")
        sys.exit(1)
    print(f"skipped: {missing}")
    sys.exit(77)

with tempfile.TemporaryDirectory() as out:
    run = subprocess.run([sys.executable, str(root / "tools" / "gen-webview2-abi.py"),
                          "--facts", str(facts), "--out", out], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"FAIL the generator failed:\n{run.stdout}{run.stderr}")
        sys.exit(1)
    written = sorted(p for p in Path(out).rglob("*") if p.is_file())
    stale = []
    for path in written:
        relative = path.relative_to(out)
        committed = root / relative
        want = path.read_text().splitlines(keepends=True)
        have = committed.read_text().splitlines(keepends=True) if committed.is_file() else []
        if want != have:
            stale.append(str(relative))
            sys.stdout.writelines(difflib.unified_diff(have, want, f"committed/{relative}",
                                                       f"generated/{relative}", n=1))
if not written:
    print("FAIL the generator wrote nothing")
    sys.exit(1)
if stale:
    print(f"FAIL {len(stale)} of {len(written)} generated files differ from the committed ones: "
          f"{', '.join(stale)} (run tools/gen-webview2-abi.py and commit the result)")
    sys.exit(1)
print(f"{len(written)} generated files match the committed ones")
