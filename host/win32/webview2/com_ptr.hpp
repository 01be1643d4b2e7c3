// Owning COM pointers, COM strings and the handler objects the runtime calls back.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "host/win32/webview2/boundary.hpp"
#include "host/win32/webview2/webview2_abi.hpp"
#include "host/win32/webview2/webview2_commits.hpp"

namespace tessary::host::win32 {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* raw) {
    ComPtr p;
    p.ptr_ = raw;
    return p;
  }
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (auto* p = std::exchange(ptr_, nullptr)) p->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &ptr_;
  }

  // QueryInterface; empty when the object does not have that interface (an older runtime).
  template <typename U>
  ComPtr<U> as() const {
    ComPtr<U> result;
    if (ptr_) {
      void* raw = nullptr;
      if (SUCCEEDED(ptr_->QueryInterface(wv2::kIid<U>, &raw)) && raw) {
        result = ComPtr<U>::adopt(static_cast<U*>(raw));
      }
    }
    return result;
  }

 private:
  T* ptr_ = nullptr;
};

// A string the runtime allocated with CoTaskMemAlloc.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(ptr_); }
  LPWSTR* put() {
    CoTaskMemFree(ptr_);
    ptr_ = nullptr;
    return &ptr_;
  }
  const wchar_t* get() const { return ptr_; }

 private:
  LPWSTR ptr_ = nullptr;
};

// A fresh CoTaskMemAlloc copy, for getters the runtime calls on our objects.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out);

// A COM object implementing one handler interface (slot 3, Invoke) with a C++ callable.
// COM objects die through Release; the interfaces have no destructors by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface, typename... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new Handler(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, wv2::kIid<Interface>)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    if (!function_) return S_OK;
    return stop_exceptions("a web view runtime handler", static_cast<HRESULT>(E_UNEXPECTED),
                           [&] { return function_(args...); });
  }

 private:
  explicit Handler(Function function) : function_(std::move(function)) {}
  ~Handler() = default;
  std::atomic<ULONG> refs_{1};
  Function function_;
};
#pragma GCC diagnostic pop

using EnvironmentCompleted =
    Handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
            wv2::ICoreWebView2Environment*>;
using ControllerCompleted = Handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, wv2::ICoreWebView2Controller*>;
using WebMessageReceived =
    Handler<wv2::ICoreWebView2WebMessageReceivedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2WebMessageReceivedEventArgs*>;
using WebResourceRequested =
    Handler<wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2WebResourceRequestedEventArgs*>;
using NewWindowRequested =
    Handler<wv2::ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NewWindowRequestedEventArgs*>;
using WindowCloseRequested =
    Handler<wv2::ICoreWebView2WindowCloseRequestedEventHandler, wv2::ICoreWebView2*, IUnknown*>;
using NavigationStarting =
    Handler<wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NavigationStartingEventArgs*>;
using DownloadStarting = Handler<wv2::ICoreWebView2DownloadStartingEventHandler,
                                 wv2::ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs*>;
using SourceChanged = Handler<wv2::ICoreWebView2SourceChangedEventHandler, wv2::ICoreWebView2*,
                              wv2::ICoreWebView2SourceChangedEventArgs*>;
using ContentLoading = Handler<wv2::ICoreWebView2ContentLoadingEventHandler, wv2::ICoreWebView2*,
                               wv2::ICoreWebView2ContentLoadingEventArgs*>;
using FullScreenChanged = Handler<wv2::ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                  wv2::ICoreWebView2*, IUnknown*>;
using FocusChanged =
    Handler<wv2::ICoreWebView2FocusChangedEventHandler, wv2::ICoreWebView2Controller*, IUnknown*>;
using ScriptAdded = Handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<wv2::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;

}  // namespace tessary::host::win32
