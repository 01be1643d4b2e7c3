// Owning COM pointers, COM strings and the handler objects the runtime calls back.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/win32/webview2/boundary.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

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

// A COM object implementing one handler interface (slot 3, Invoke) with a C++ callable taking
// Invoke's parameters, as the generated declaration gives them.
// COM objects die through Release; the interfaces have no destructors by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface, typename... Args>
class HandlerObject final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new HandlerObject(std::move(function)));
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
  explicit HandlerObject(Function function) : function_(std::move(function)) {}
  ~HandlerObject() = default;
  std::atomic<ULONG> refs_{1};
  Function function_;
};
#pragma GCC diagnostic pop

template <typename Invoke>
struct HandlerFor;
template <typename Interface, typename... Args>
struct HandlerFor<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using type = HandlerObject<Interface, Args...>;
};

// Handler<I>::make(callable): the parameters come from I's Invoke. Parameters written out as
// well (Handler<I, A, B>) must be Invoke's.
template <typename Interface, typename... Args>
using Handler =
    std::enable_if_t<sizeof...(Args) == 0 ||
                         std::is_same_v<typename HandlerFor<decltype(&Interface::Invoke)>::type,
                                        HandlerObject<Interface, Args...>>,
                     typename HandlerFor<decltype(&Interface::Invoke)>::type>;

using EnvironmentCompleted =
    Handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerCompleted = Handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;
using WebMessageReceived = Handler<wv2::ICoreWebView2WebMessageReceivedEventHandler>;
using WebResourceRequested = Handler<wv2::ICoreWebView2WebResourceRequestedEventHandler>;
using NewWindowRequested = Handler<wv2::ICoreWebView2NewWindowRequestedEventHandler>;
using WindowCloseRequested = Handler<wv2::ICoreWebView2WindowCloseRequestedEventHandler>;
using NavigationStarting = Handler<wv2::ICoreWebView2NavigationStartingEventHandler>;
using DownloadStarting = Handler<wv2::ICoreWebView2DownloadStartingEventHandler>;
using SourceChanged = Handler<wv2::ICoreWebView2SourceChangedEventHandler>;
using ContentLoading = Handler<wv2::ICoreWebView2ContentLoadingEventHandler>;
using FullScreenChanged = Handler<wv2::ICoreWebView2ContainsFullScreenElementChangedEventHandler>;
using FocusChanged = Handler<wv2::ICoreWebView2FocusChangedEventHandler>;
using ScriptAdded = Handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>;
using ScriptExecuted = Handler<wv2::ICoreWebView2ExecuteScriptCompletedHandler>;

}  // namespace tessary::host::win32
