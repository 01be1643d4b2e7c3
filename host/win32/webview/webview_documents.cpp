// The documents of a web view: when the top document and each iframe's document end, the
// messages they post, and the scripts the shell sends them.
#include "host/shell_address.hpp"
#include "host/win32/webview/web_messages.hpp"
#include "host/win32/webview/webview.hpp"
#include "host/win32/webview/webview_check.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

using NavigationCompleted = Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationCompletedEventArgs*>;

// What a document learns when it posts anything but a string on the shell's channel.
constexpr char kNotTextScript[] = R"(console.error("a message to the shell must be a string"))";
// What a frame learns on a runtime that does not raise the requests of every frame.
constexpr char kFrameRefusedScript[] =
    R"(console.error("the shell does not answer frames on this web view runtime"))";

}  // namespace

void Win32Webview::attach_document_handlers() {
  EventRegistrationToken token{};
  // Top-level navigations only (frames raise FrameNavigationStarting): the shell's navigation
  // hook decides, and a refusal cancels.
  check(webview_->add_NavigationStarting(
      NavigationStarting::make([this](ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        if (!args) return S_OK;
        CoTaskString uri;
        args->get_Uri(uri.put());
        const std::string address = narrow(uri.get() ? uri.get() : L"");
        // Leaving the shell's failure page for the application (its Retry) starts over.
        if (recovery_.showing_failure_page() && !is_engine_document(address)) {
          recovery_.on_retry();
        }
        unresponsive_.reset();
        // The shell's own failure page is not the application's navigation to judge.
        if (std::exchange(showing_own_page_, false) && is_engine_document(address)) {
          end_top_document();
          return S_OK;
        }
        if (!requests_.navigation_starting(address)) {
          args->put_Cancel(TRUE);
          return S_OK;
        }
        // The document shown now stays until this navigation commits (ContentLoading), and one
        // that commits nothing (a download, a 204 answer, a cancel) leaves it as it was. Scripts
        // for it wait meanwhile: the runtime would run them in the next document.
        UINT64 navigation = 0;
        if (sees_navigation_ends_ && SUCCEEDED(args->get_NavigationId(&navigation))) {
          page_scripts_.navigation_started(navigation);
        }
        return S_OK;
      }).get(),
      &token));

  // The address a rebuilt engine comes back to is the one the top document last committed, a
  // route within the document included; a navigation that commits nothing leaves it.
  check(webview_->add_SourceChanged(
      SourceChanged::make([this](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*) -> HRESULT {
        note_committed_address();
        return S_OK;
      }).get(),
      &token));
  check(webview_->add_ContentLoading(
      ContentLoading::make([this](ICoreWebView2*,
                                  ICoreWebView2ContentLoadingEventArgs* args) -> HRESULT {
        BOOL error_page = FALSE;
        if (args && SUCCEEDED(args->get_IsErrorPage(&error_page)) && !error_page) {
          note_committed_address();
        }
        // A new document is committed, before any of its scripts run: the shown one has ended.
        end_top_document();
        return S_OK;
      }).get(),
      &token));
  sees_navigation_ends_ = SUCCEEDED(webview_->add_NavigationCompleted(
      NavigationCompleted::make([this](ICoreWebView2*,
                                       ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
        UINT64 navigation = 0;
        if (args) args->get_NavigationId(&navigation);
        for (const std::string& script : page_scripts_.navigation_completed(navigation)) {
          execute_script(webview_.get(), script);
        }
        return S_OK;
      }).get(),
      &token));

  check(webview_->add_WebMessageReceived(
      WebMessageReceived::make([this](ICoreWebView2*,
                                      ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        if (args) on_web_message(args);
        return S_OK;
      }).get(),
      &token));
  attach_frame_messages();
}

void Win32Webview::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The shell's failure page has no bridge.
  if (recovery_.showing_failure_page()) return;
  // Only the top document's signs of life end a hang: its own channel, never a frame's request.
  unresponsive_.reset();
  WebMessage message = read_web_message(args);
  if (!message.text) {
    execute_script(webview_.get(), kNotTextScript);
    return;
  }
  requests_.web_message(message.source, *message.text);
}

// Each iframe posts on a channel of its own; its calls are answered in that frame, and its own
// address decides what it may call, as the top document's does.
void Win32Webview::attach_frame_messages() {
  frame_messages_ = std::make_unique<FrameMessages>(
      backend_, [this](const WebMessage& message, bridge::FrameDocument document) {
        if (recovery_.showing_failure_page()) return;
        if (!sees_every_request_) {
          // This frame's requests may have gone to the network: the shell does not answer it.
          document.eval(kFrameRefusedScript);
          return;
        }
        requests_.frame_message(message.source, *message.text, std::move(document));
      });
  frame_messages_->attach(webview_.get());
}

void Win32Webview::eval(std::string script) {
  eval_in_document(std::move(script), page_scripts_.current());
}

void Win32Webview::eval_in_document(std::string script, const DocumentToken& document) {
  if (!document.live()) return;
  backend_.post(
      [this, alive = std::weak_ptr<bool>(alive_), document, script = std::move(script)]() mutable {
        if (alive.expired() || !webview_) return;
        // Checked again here, where documents end: a script for a document that has gone runs
        // nowhere, and one sent while a navigation is under way waits for its outcome.
        if (auto now = page_scripts_.submit(std::move(script), document)) {
          execute_script(webview_.get(), *now);
        }
      });
}

void Win32Webview::end_top_document() {
  requests_.top_level_document_replaced();
  page_scripts_.ended();
  // Its frames went with it: no request kept for any of them has a page left to answer.
  release_kept(held_requests_.document_ended());
}

}  // namespace tessary::host::win32
