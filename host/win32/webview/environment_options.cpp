/*
 * Supplies the settings with which a WebView2 environment is created, as a reference-counted COM
 * object. make_environment_options moves the values into the object and returns its first
 * interface; the other interfaces are reached through QueryInterface. Getters answer from the
 * stored values or from fixed ones, and strings leave as separate allocations made by
 * co_task_copy.
 */
#include "host/win32/webview/environment_options.hpp"

#include <cstring>

namespace tessary::host::win32 {

// Gives the caller a copy to free with CoTaskMemFree, as COM expects of returned strings. `out` is
// written only on success.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // The extra character is the terminator, which c_str supplies to the copy: "en" takes 3
  // characters, 6 bytes with Windows' 2-byte wchar_t.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text.c_str(), bytes);
  *out = copy;
  return S_OK;
}

namespace {

using namespace wv2;

// Each options interface derives from IUnknown on its own, so each is a separate base with its
// own vtable; QueryInterface hands out the matching base pointer.
// COM objects die through Release; the interfaces have no destructors by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions6,
                                 public ICoreWebView2EnvironmentOptions8 {
 public:
  explicit EnvironmentOptions(EnvironmentOptionValues values) : values_(std::move(values)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is answered through the first base each time, since COM compares IUnknown pointers
    // to tell whether two interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIid<ICoreWebView2EnvironmentOptions>)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, kIid<ICoreWebView2EnvironmentOptions6>)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions6*>(this);
    } else if (IsEqualIID(riid, kIid<ICoreWebView2EnvironmentOptions8>)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions8*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the receiver must release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because no member may be read after `delete this`.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_task_copy(values_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    values_.additional_browser_arguments = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (!value) return E_POINTER;
    // An empty language is reported as a null string with success, not as an empty copy.
    if (values_.language.empty()) {
      *value = nullptr;
      return S_OK;
    }
    return co_task_copy(values_.language, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    values_.language = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_task_copy(kTargetCompatibleBrowserVersion, value);
  }
  // Accepts the call but drops the value; the getter keeps answering the constant.
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  // Also accepted without effect: the getter answers FALSE whatever was put.
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = values_.browser_extensions ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
    values_.browser_extensions = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(COREWEBVIEW2_SCROLLBAR_STYLE* value) override {
    if (!value) return E_POINTER;
    *value = values_.fluent_overlay_scroll_bars ? COREWEBVIEW2_SCROLLBAR_STYLE_FLUENT_OVERLAY
                                                : COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(COREWEBVIEW2_SCROLLBAR_STYLE value) override {
    // Any style other than fluent overlay is stored as the default one.
    values_.fluent_overlay_scroll_bars = value == COREWEBVIEW2_SCROLLBAR_STYLE_FLUENT_OVERLAY;
    return S_OK;
  }

 private:
  // Private, so the object cannot live on the stack or be deleted from outside; Release is the way
  // it ends.
  ~EnvironmentOptions() = default;
  // Starts at 1 for the creator's reference.
  std::atomic<ULONG> refs_{1};
  EnvironmentOptionValues values_;
};
#pragma GCC diagnostic pop

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values) {
  // adopt takes over that first reference without adding another; an extra AddRef here would keep
  // the object from ever being freed.
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(values)));
}

}  // namespace tessary::host::win32
