#!/usr/bin/env python3
"""The layer check itself: an include up a layer is found, one down a layer is not."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_includes  # noqa: E402


def tree(files):
    root = pathlib.Path(tempfile.mkdtemp())
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)
    return root


class CheckIncludes(unittest.TestCase):
    def test_each_direction(self):
        cases = [
            ("bridge/a.cpp", '#include "shell/shell.hpp"\n', True),
            ("bridge/a.cpp", '#include "context/url.hpp"\n', False),
            ("shell/a.cpp", '#include "bridge/call.hpp"\n', False),
            ("host/window_geometry.cpp", '#include "host/win32/window.hpp"\n', True),
            ("host/gtk/a.cpp", '#include "host/win32/webview2/com_ptr.hpp"\n', True),
            ("host/win32/a.cpp", '#include "host/window_geometry.hpp"\n', False),
            ("host/win32/a.cpp", '#include "host/win32/policy/switch_line.hpp"\n', False),
            ("host/win32/policy/a.cpp", '#include "host/win32/webview2/com_ptr.hpp"\n', True),
            ("host/win32/window/a.cpp", '#include "host/win32/webview/webview.hpp"\n', True),
            ("host/win32/webview2/a.cpp", '#include "host/win32/window/system.hpp"\n', True),
            ("host/win32/window/a.cpp", '#include "host/win32/backend_impl.hpp"\n', True),
            ("host/win32/webview/a.cpp", '#include "host/win32/window/window.hpp"\n', False),
            ("host/win32/a.cpp", '#include "host/win32/webview/webview.hpp"\n', False),
            ("host/gtk/policy/a.cpp", '#include "host/win32/policy/win_theme.hpp"\n', True),
            ("host/window_geometry.cpp", '#include "host/gtk/policy/profile_dir.hpp"\n', True),
            ("modules/a.cpp", '#include "src/run.hpp"\n', True),
            ("src/a.cpp", '#include "host/gtk/gtk_backend.hpp"\n', False),
            ("context/a.cpp", '  #  include "access/gate.hpp"  // why\n', False),
            ("access/a.hpp", '#include "context/url.hpp"\n', True),
        ]
        for path, text, flagged in cases:
            with self.subTest(path=path, text=text):
                found = check_includes.violations(tree({path: text}))
                self.assertEqual(bool(found), flagged, found)

    def test_the_line_names_file_include_and_layers(self):
        found = check_includes.violations(tree({"bridge/x.hpp": '\n#include "shell/call.hpp"\n'}))
        self.assertEqual(found, ["bridge/x.hpp:2: includes shell/call.hpp: "
                                 "bridge/ may not include shell/"])


if __name__ == "__main__":
    unittest.main()
