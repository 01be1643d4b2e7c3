// What the test builds of the runtime's client library share: reference-counted COM objects over
// the generated stubs, and the string conversions, allocations and answers of the COM calling
// rules.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "tests/windows/runtime_common/webview2_stubs.hpp"

namespace tessary::testing::runtime {

inline std::string narrow(const wchar_t* text) {
  if (!text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

inline std::wstring widen(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

// An out string for the caller to free with CoTaskMemFree.
inline wchar_t* co_copy(const std::wstring& text) {
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// A getter's answer: E_POINTER without a place to put it.
template <typename T, typename U>
HRESULT answer(T* out, U value) {
  if (!out) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}

template <typename T>
T* held(T* p) {
  if (p) p->AddRef();
  return p;
}

// An owned reference to a COM object (or none).
template <typename T>
class Held {
 public:
  Held() = default;
  explicit Held(T* p) : p_(held(p)) {}
  // Takes over a reference the caller owns.
  static Held adopt(T* p) {
    Held out;
    out.p_ = p;
    return out;
  }
  Held(const Held& other) : p_(held(other.p_)) {}
  Held& operator=(Held other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Held() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// A string getter's answer: a copy for the caller to free.
inline HRESULT answer_text(LPWSTR* out, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = co_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// An interface getter's answer: a reference of the caller's own (null when none is held).
template <typename T>
HRESULT answer_held(T** out, const Held<T>& value) {
  if (!out) return E_POINTER;
  *out = held(value.get());
  return S_OK;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A COM object whose vtable is `Base` (the newest interface of a chain); QueryInterface answers
// IUnknown and each of `Extra`, all with the same pointer since they form one chain.
template <typename Base, typename... Extra>
class Object : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || matches(riid)) {
      *object = static_cast<Base*>(this);
      this->AddRef();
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
  virtual ~Object() = default;

 private:
  static bool matches(REFIID riid) { return (IsEqualIID(riid, host::wv2::kIid<Extra>) || ...); }
  std::atomic<ULONG> refs_{1};
};

#pragma GCC diagnostic pop

}  // namespace tessary::testing::runtime
