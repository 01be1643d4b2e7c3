#!/usr/bin/env python3
"""The call table check itself, on a small tree: which calls need which row."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_call_table  # noqa: E402

DECLARATIONS = """
struct ICoreWebView2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, void* handler) = 0;
};
struct ICoreWebView2_3 : public ICoreWebView2 {
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(void* handler) = 0;
};
struct ICoreWebView2Frame : public IUnknown {};
struct ICoreWebView2Frame2 : public ICoreWebView2Frame {
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, void* handler) = 0;
};
"""

HOST = """
#include "host/win32/view.hpp"
void run(ICoreWebView2* webview, IStream* stream, Thing* thing) {
  auto webview3 = ComPtr<ICoreWebView2>::adopt(webview).as<ICoreWebView2_3>();
  webview3->TrySuspend(nullptr);
  webview3->Navigate(L"about:blank");
  frame_->ExecuteScript(L"1", nullptr);
  it->second->ExecuteScript(L"2", nullptr);
  stream->Read(nullptr, 0, nullptr);
  thing->Navigate(L"x");
  webview_.get()->Reload();
  views.find(id)->OpenDevToolsWindow();
}
"""

HEADER = (
    "struct View { ComPtr<wv2::ICoreWebView2Frame2> frame_; ComPtr<wv2::ICoreWebView2> webview_; };\n"
)

ALL_ROWS = [
    "ICoreWebView2_3::TrySuspend",
    "ICoreWebView2::Navigate",
    "ICoreWebView2::ExecuteScript",
    "ICoreWebView2Frame2::ExecuteScript",
    "ICoreWebView2::Reload",
    "ICoreWebView2::OpenDevToolsWindow",
]


def tree(rows, host=HOST):
    root = pathlib.Path(tempfile.mkdtemp())
    files = {
        "host/win32/webview2/webview2_abi.hpp": DECLARATIONS,
        "host/win32/view.hpp": HEADER,
        "host/win32/view.cpp": host,
        "tests/windows/runtime_common/README.md": "| call | rule |\n|---|---|\n"
        + "".join(f"| `{row}` | rule |\n" for row in rows),
    }
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)
    return root


class CheckCallTable(unittest.TestCase):
    def test_every_call_with_its_row_passes(self):
        found, calls = check_call_table.problems(tree(ALL_ROWS))
        self.assertEqual(found, [])
        # Typed through `as<>` and the base chain, through the header's member (also as its held
        # pointer), and the untyped receivers; IStream and the host's own Thing are no WebView2
        # calls.
        self.assertEqual(
            set(calls),
            {
                ("ICoreWebView2_3", "TrySuspend"),
                ("ICoreWebView2", "Navigate"),
                ("ICoreWebView2Frame2", "ExecuteScript"),
                (None, "ExecuteScript"),
                ("ICoreWebView2", "Reload"),
                (None, "OpenDevToolsWindow"),
            },
        )

    def test_a_missing_row_names_the_call(self):
        for row in ALL_ROWS:
            with self.subTest(missing=row):
                found, _ = check_call_table.problems(tree([r for r in ALL_ROWS if r != row]))
                self.assertTrue(any(f"no row for {row} (called at" in p for p in found), found)

    def test_a_row_must_name_the_declaring_interface(self):
        rows = ["ICoreWebView2_3::TrySuspend", "ICoreWebView2_3::Navigate",
                "ICoreWebView2::ExecuteScript", "ICoreWebView2Frame2::ExecuteScript",
                "ICoreWebView2::Reload", "ICoreWebView2::OpenDevToolsWindow"]
        found, _ = check_call_table.problems(tree(rows))
        self.assertIn(
            "row `ICoreWebView2_3::Navigate`: ICoreWebView2_3 declares no Navigate", found
        )
        self.assertIn("no row for ICoreWebView2::Navigate (called at host/win32/view.cpp:6)", found)

    def test_an_untyped_call_needs_the_row_of_every_declaring_interface(self):
        host = "void f() { it->second->ExecuteScript(L\"2\", nullptr); }\n"
        rows = ["ICoreWebView2::ExecuteScript", "ICoreWebView2Frame2::ExecuteScript"]
        self.assertEqual(check_call_table.problems(tree(rows, host))[0], [])
        found, _ = check_call_table.problems(tree(rows[:1], host))
        self.assertEqual(len(found), 1)
        self.assertTrue(
            found[0].startswith("no row for ICoreWebView2Frame2::ExecuteScript (called at "
                                "host/win32/view.cpp:1, receiver of unknown type"), found[0])

if __name__ == "__main__":
    unittest.main()
