// What a web view does for the shell and for the window around it once it is built: the page's
// commands, its place and focus in the window, its keys, and its suspension while hidden.
#include "host/win32/policy/background_throttling.hpp"
#include "host/win32/webview/web_messages.hpp"
#include "host/win32/webview/webview.hpp"
#include "host/win32/webview/webview_check.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

using AcceleratorKeyPressed =
    Handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
            ICoreWebView2AcceleratorKeyPressedEventArgs*>;
using DevToolsMethodCompleted =
    Handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, HRESULT, LPCWSTR>;

}  // namespace

void Win32Webview::attach_window_handlers() {
  EventRegistrationToken token{};
  check(webview_->add_ContainsFullScreenElementChanged(
      FullScreenChanged::make([this](ICoreWebView2* sender, IUnknown*) -> HRESULT {
        BOOL full = FALSE;
        if (sender && SUCCEEDED(sender->get_ContainsFullScreenElement(&full)) && window_) {
          page_fullscreen_ = full != FALSE;
          window_->set_fullscreen(page_fullscreen_);
        }
        return S_OK;
      }).get(),
      &token));
  check(controller_->add_GotFocus(FocusChanged::make([this](ICoreWebView2Controller*, IUnknown*) {
                                    if (window_) window_->report_focus(true);
                                    return S_OK;
                                  }).get(),
                                  &token));
  check(controller_->add_LostFocus(FocusChanged::make([this](ICoreWebView2Controller*, IUnknown*) {
                                     // Focus that moves to the window around the web view stays
                                     // in the window.
                                     if (window_ && GetForegroundWindow() != window_->hwnd()) {
                                       window_->report_focus(false);
                                     }
                                     return S_OK;
                                   }).get(),
                                   &token));
  attach_key_handler();
}

void Win32Webview::attach_key_handler() {
  // The page's keys never pass through the program's message loop; the runtime offers those it
  // treats as accelerators here first, so a menu bar's keys work while the page has the focus.
  // A runtime without the event leaves the menu bar to the mouse and to the window's own keys.
  EventRegistrationToken token{};
  controller_->add_AcceleratorKeyPressed(
      AcceleratorKeyPressed::make([this](ICoreWebView2Controller*,
                                         ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        if (!args || !window_) return S_OK;
        COREWEBVIEW2_KEY_EVENT_KIND kind{};
        UINT key = 0;
        if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) {
          return S_OK;
        }
        if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
            kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
          return S_OK;
        }
        if (window_->offer_menu_key(key_press(key))) args->put_Handled(TRUE);
        return S_OK;
      }).get(),
      &token);
}

void Win32Webview::apply(std::string_view command, const Json& value) {
  if (!controller_ || !webview_) return;
  if (command == "set_webview_zoom") {
    const double zoom = zoom_factor_of(value);
    if (const HRESULT result = controller_->put_ZoomFactor(zoom); FAILED(result)) {
      throw std::runtime_error("the web view did not take the zoom factor: " +
                               system_message(static_cast<unsigned long>(result)));
    }
    zoom_ = zoom;
  } else if (command == "internal_toggle_devtools") {
    // With the tools switched off the runtime opens nothing and says nothing.
    if (!definition_.devtools.value_or(true)) {
      throw std::runtime_error("the developer tools are switched off for this web view");
    }
    webview_->OpenDevToolsWindow();
  } else if (command == "print") {
    execute_script(webview_.get(), "window.print()");
  } else if (command == "webview_show" || command == "webview_hide") {
    take_steps(hidden_page_.webview_shown(command == "webview_show"));
  } else if (command == "set_webview_focus") {
    focus();
  } else if (command == "reload") {
    webview_->Reload();
  } else if (command == "set_webview_background_color") {
    background_ = color_value(value);
    set_background(*background_);
  } else if (command == "set_webview_auto_resize") {
    auto_resize_ = value.is_boolean() && value.get<bool>();
  } else if (command == "set_webview_size" || command == "set_webview_position") {
    PhysicalRect bounds = bounds_.value_or(PhysicalRect{0, 0, size().width, size().height});
    if (command == "set_webview_size") {
      if (!value.contains("width") || !value.contains("height")) return;
      bounds.width = value.at("width").get<std::uint32_t>();
      bounds.height = value.at("height").get<std::uint32_t>();
    } else {
      if (!value.contains("x") || !value.contains("y")) return;
      bounds.left = value.at("x").get<std::int32_t>();
      bounds.top = value.at("y").get<std::int32_t>();
    }
    bounds_ = bounds;
    fit_to_parent();
  } else if (command == "clear_all_browsing_data") {
    clear_browsing_data([](std::optional<std::string>) {});
  } else if (command == "edit") {
    run_editing_command(value);
  }
}

void Win32Webview::run_editing_command(const Json& name) {
  // The engine's own editing commands, carried by a key press, act on the focused element as the
  // user's keys would; a script's execCommand could not paste.
  if (!name.is_string()) return;
  devtools_calls_.run(editing_key_events(name.get_ref<const std::string&>()));
}

void Win32Webview::clear_browsing_data(std::function<void(std::optional<std::string>)> done) {
  ComPtr<ICoreWebView2Profile> profile;
  if (auto webview13 = webview_.as<ICoreWebView2_13>()) webview13->get_Profile(profile.put());
  auto profile2 = profile.as<ICoreWebView2Profile2>();
  if (!profile2) {
    throw UnsupportedOnWindows("this WebView2 runtime cannot clear browsing data");
  }
  using Cleared = Handler<ICoreWebView2ClearBrowsingDataCompletedHandler, HRESULT>;
  auto finished = [done](HRESULT result) {
    if (FAILED(result)) {
      done("clearing browsing data failed: " + system_message(static_cast<unsigned long>(result)));
    } else {
      done(std::nullopt);
    }
  };
  // The answer waits for the runtime's completion: the data is gone when the call succeeds.
  const HRESULT result = profile2->ClearBrowsingDataAll(Cleared::make([finished](HRESULT r) {
                                                          finished(r);
                                                          return S_OK;
                                                        }).get());
  if (FAILED(result)) finished(result);
}

void Win32Webview::window_changed(bool minimized, bool hidden) {
  take_steps(hidden_page_.window_changed(minimized, hidden));
}

void Win32Webview::take_steps(const std::vector<HiddenPageStep>& steps) {
  if (!controller_ || !webview_) return;
  auto webview3 = webview_.as<ICoreWebView2_3>();
  for (HiddenPageStep step : steps) {
    switch (step) {
      case HiddenPageStep::Hide:
      case HiddenPageStep::Show:
        controller_->put_IsVisible(step == HiddenPageStep::Show ? TRUE : FALSE);
        break;
      case HiddenPageStep::Suspend: {
        // Best effort: a runtime without suspension, or one that refuses, leaves the page
        // running hidden.
        if (!webview3) break;
        using Suspended = Handler<ICoreWebView2TrySuspendCompletedHandler, HRESULT, BOOL>;
        webview3->TrySuspend(
            Suspended::make([this, alive = std::weak_ptr<bool>(alive_)](HRESULT result,
                                                                        BOOL suspended) -> HRESULT {
              if (!alive.expired()) {
                take_steps(hidden_page_.suspend_finished(SUCCEEDED(result) && suspended != FALSE));
              }
              return S_OK;
            }).get());
        break;
      }
      case HiddenPageStep::Resume: {
        // Becoming visible resumes the page by itself; a web view kept hidden by its own
        // command is resumed here.
        BOOL suspended = FALSE;
        if (webview3 && SUCCEEDED(webview3->get_IsSuspended(&suspended)) && suspended) {
          webview3->Resume();
        }
        break;
      }
    }
  }
}

void Win32Webview::set_background(std::optional<Color> color) {
  auto controller2 = controller_.as<ICoreWebView2Controller2>();
  if (!controller2) return;
  const Color c = webview_background(color.value_or(Color{255, 255, 255, 255}));
  controller2->put_DefaultBackgroundColor({c.a, c.r, c.g, c.b});
}

PhysicalPosition Win32Webview::position() const {
  RECT bounds{};
  if (controller_) controller_->get_Bounds(&bounds);
  return {bounds.left, bounds.top};
}

PhysicalSize Win32Webview::size() const {
  RECT bounds{};
  if (controller_) controller_->get_Bounds(&bounds);
  return {static_cast<std::uint32_t>(bounds.right - bounds.left),
          static_cast<std::uint32_t>(bounds.bottom - bounds.top)};
}

std::string Win32Webview::url() const {
  // With no engine behind the window, the page that was shown, as it comes back.
  if (!webview_) return dead_ ? retry_address() : std::string();
  CoTaskString source;
  if (FAILED(webview_->get_Source(source.put())) || !source.get()) return {};
  return narrow(source.get());
}

void Win32Webview::fit_to_parent() {
  if (!window_ || !host_) return;
  RECT client{};
  GetClientRect(window_->hwnd(), &client);
  MoveWindow(host_, 0, 0, client.right, client.bottom, TRUE);
  const PhysicalSize now{static_cast<std::uint32_t>(client.right),
                         static_cast<std::uint32_t>(client.bottom)};
  if (bounds_ && auto_resize_) bounds_ = auto_resized(*bounds_, last_client_, now);
  if (now.width > 0 && now.height > 0) last_client_ = now;
  RECT bounds{0, 0, client.right, client.bottom};
  if (bounds_) {
    bounds = {bounds_->left, bounds_->top, bounds_->left + static_cast<LONG>(bounds_->width),
              bounds_->top + static_cast<LONG>(bounds_->height)};
  }
  if (controller_) controller_->put_Bounds(bounds);
}

void Win32Webview::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void Win32Webview::focus() {
  if (retry_button_) {
    SetFocus(retry_button_);
  } else if (controller_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

void Win32Webview::set_color_scheme(Theme theme) {
  write_profile(backend_.profile_settings().change(reinterpret_cast<std::uintptr_t>(this),
                                                   {theme, definition_.general_autofill_enabled}));
}

bool Win32Webview::send_devtools_call(const DevToolsCall& call,
                                      OrderedDevToolsCalls::Completed completed) {
  if (!webview_) return false;
  // The runtime may process DevTools calls out of order; the next waits for this completion.
  auto handler = DevToolsMethodCompleted::make(
      [alive = std::weak_ptr<bool>(alive_), completed = std::move(completed)](HRESULT, LPCWSTR) {
        const auto live = alive.lock();
        if (live && *live) completed();
        return S_OK;
      });
  return SUCCEEDED(webview_->CallDevToolsProtocolMethod(widen(call.method).c_str(),
                                                        widen(call.params).c_str(), handler.get()));
}

void Win32Webview::join_profile() {
  // The runtime keeps the colour scheme and autofill once for the whole profile, which every
  // window's web view shares: it gets what their windows agree on (shared_profile.hpp).
  profile_values_ = backend_.profile_settings().join(
      reinterpret_cast<std::uintptr_t>(this), definition_.incognito,
      {window_->theme(), definition_.general_autofill_enabled},
      [this](const ProfileChange& change) { return write_profile(change); });
  // Autofill is written with the other settings.
  write_profile({profile_values_.scheme, std::nullopt});
}

bool Win32Webview::write_profile(const ProfileChange& change) {
  if (!webview_) return false;
  // A runtime without profiles keeps following the system; failures change nothing.
  if (change.scheme) {
    ComPtr<ICoreWebView2Profile> profile;
    if (auto webview13 = webview_.as<ICoreWebView2_13>()) webview13->get_Profile(profile.put());
    if (profile) {
      static constexpr COREWEBVIEW2_PREFERRED_COLOR_SCHEME kSchemes[] = {
          COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO, COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT,
          COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK};
      profile->put_PreferredColorScheme(kSchemes[static_cast<int>(*change.scheme)]);
    }
  }
  if (change.autofill) {
    ComPtr<ICoreWebView2Settings> settings;
    webview_->get_Settings(settings.put());
    if (auto s4 = settings.as<ICoreWebView2Settings4>()) {
      s4->put_IsGeneralAutofillEnabled(*change.autofill ? TRUE : FALSE);
    }
  }
  return true;
}

}  // namespace tessary::host::win32
