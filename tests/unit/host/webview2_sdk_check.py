#!/usr/bin/env python3
"""Runs the check of the WebView2 declarations under host/ and tests/windows/ against the facts
taken from the SDK's header. Those facts live outside the repository, beside the checkout
(../shared/platform/abi/). Without them the check reports itself skipped (77); with CI=true it
fails, since CI always has them. A run that found no declaration to check also fails: a pattern
that stopped matching would otherwise read as "0 mismatches".
Usage: webview2_sdk_check.py PROJECT_DIR"""
import os
import re
import subprocess
import sys

root = os.path.abspath(sys.argv[1])
checker = os.path.join(os.path.dirname(root), 'shared', 'platform', 'abi', 'check_webview2_abi.py')
if not os.path.isfile(checker):
    reason = f'{checker} missing: the WebView2 declarations are not checked against the SDK'
    if os.environ.get('CI') == 'true':
        print(f'FAIL {reason} (CI=true runs every check)')
        sys.exit(1)
    print(f'skipped: {reason}')
    sys.exit(77)

run = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
sys.stdout.write(run.stdout)
sys.stderr.write(run.stderr)
lines = run.stdout.strip().splitlines()
figure = re.fullmatch(r'(\d+) interfaces, (\d+) slots, (\d+) enum values .*: (\d+) mismatches',
                      lines[-1] if lines else '')
if run.returncode != 0:
    sys.exit(1)
if not figure or int(figure[1]) == 0 or int(figure[2]) == 0 or int(figure[3]) == 0:
    print('FAIL the check read no interface, slot or enum value: nothing was compared')
    sys.exit(1)
