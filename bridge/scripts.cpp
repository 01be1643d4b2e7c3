/*
 * Renders the embedded scripts into the text that pages run. Placeholders named __TEMPLATE_ take
 * values passed through template_value, while those named __RAW_ take JavaScript text, which is
 * how init_bundle nests scripts that are already rendered. assemble_bridge_scripts builds the
 * ordered list for a document and expects the post-message script and the module scripts
 * ready-made in its inputs. The other public functions each render a single script.
 */
#include "bridge/scripts.hpp"

#include "bridge/js_sources.hpp"
#include "bridge/template.hpp"

namespace tessary::bridge {
namespace {

std::string os_name_value(const PlatformForms& forms) {
  return template_value(forms.os_name);
}

// A label written as a JSON string literal.
std::string string_literal(std::string_view text) {
  return json_text(Json(std::string(text)));
}

// The nested braces make a one-member object, {"pattern":"brownfield"}, so the script receives an
// object, not a bare string.
std::string pattern_script() {
  return render_template(js::pattern,
                         {{"__TEMPLATE_pattern__", template_value({{"pattern", "brownfield"}})}});
}

std::string ipc_script() {
  return render_template(js::ipc, {{"__TEMPLATE_isolation_origin__", template_value("")}});
}

std::string core_script(const PlatformForms& forms, bool use_https_scheme) {
  return render_template(js::core, {{"__TEMPLATE_os_name__", os_name_value(forms)},
                                    {"__TEMPLATE_protocol_scheme__",
                                     template_value(use_https_scheme ? "https" : "http")}});
}

// The inner scripts are rendered first, each with its own placeholders, and only then placed in
// the bundle. With freezing off, its placeholder is still given an empty text, so the
// placeholder's name does not remain in the script.
std::string init_bundle(const PlatformForms& forms, bool freeze_prototype, bool use_https_scheme) {
  return render_template(
      js::init_bundle,
      {{"__RAW_freeze_prototype__", freeze_prototype ? std::string(js::freeze_prototype) : ""},
       {"__RAW_pattern_script__", pattern_script()},
       {"__RAW_ipc_script__", ipc_script()},
       {"__RAW_core_script__", core_script(forms, use_https_scheme)},
       {"__RAW_event_initialization_script__", std::string(js::event_initialization)}});
}

}  // namespace

// The serializer is pasted in as source, and the frame flag as a bare true or false. The fetch
// command comes from the same constant that fetch_script uses, so the page and the shell's own
// scripts name the same command.
std::string render_post_message_script(std::string_view invoke_key, const PlatformForms& forms) {
  return render_template(js::post_message,
                         {{"__TEMPLATE_invoke_key__", template_value(std::string(invoke_key))},
                          {"__RAW_process_ipc_message_fn__", std::string(js::serializer)},
                          {"__TEMPLATE_os_name__", os_name_value(forms)},
                          {"__RAW_frames_have_own_channel__",
                           forms.frames_have_own_channel ? "true" : "false"},
                          {"__TEMPLATE_fetch_channel_data_command__",
                           template_value(std::string(kFetchChannelDataCommand))}});
}

// `message_token` goes into the Linux form only; for any other os_name it is ignored and the
// embedded text is returned unchanged.
std::string web_message_script(const PlatformForms& forms, std::string_view message_token) {
  // Windows and the pipe host post through window.chrome.webview; WebKitGTK through a script
  // message handler named "shellIpc", which the GTK host registers.
  if (forms.os_name != "linux") return std::string(js::web_message_windows);
  return render_template(js::web_message_linux, {{"__TEMPLATE_message_token__",
                                                  template_value(std::string(message_token))}});
}

// Each entry is marked for the main frame only, so iframes get nothing from this list. The order
// is fixed: bootstrap, post-message, labels, the init bundle, then the modules in the order given.
std::vector<BridgeScript> assemble_bridge_scripts(const BridgeScriptInputs& in) {
  std::vector<BridgeScript> scripts;
  scripts.push_back({std::string(js::bootstrap), true});
  scripts.push_back({in.post_message_script, true});
  // These placeholders are raw, so the labels must arrive already quoted: a label a"b is written
  // as "a\"b" and cannot end its string early.
  scripts.push_back(
      {render_template(js::metadata, {{"__RAW_window_label__", string_literal(in.window_label)},
                                      {"__RAW_webview_label__", string_literal(in.webview_label)}}),
       true});
  scripts.push_back({init_bundle(in.forms, in.freeze_prototype, in.use_https_scheme), true});
  for (const auto& script : in.module_scripts) {
    if (script.empty()) continue;
    // The function wrapper gives each module a scope of its own, so declarations of the same name
    // in two modules do not collide or become globals.
    scripts.push_back({"(function () { " + script + " })();", true});
  }
  return scripts;
}

std::string path_module_script(const PlatformForms& forms) {
  return render_template(js::path_module,
                         {{"__TEMPLATE_sep__", template_value(forms.path_separator)},
                          {"__TEMPLATE_delimiter__", template_value(forms.path_delimiter)}});
}

// The embedded text follows an arrow, so it has to be a function body or an expression, and it can
// refer to its arguments only as `event` and `eventId`.
std::string event_module_script() {
  return render_template(js::event_module,
                         {{"__RAW_unregister_listener_function__",
                           "(event, eventId) => " + std::string(js::unregister_listener)}});
}

std::string window_module_script(const PlatformForms& forms) {
  return render_template(js::window_module, {{"__TEMPLATE_os_name__", os_name_value(forms)}});
}

std::string webview_module_script(const PlatformForms& forms) {
  return render_template(js::webview_module, {{"__TEMPLATE_os_name__", os_name_value(forms)}});
}

// The ids are passed as numbers and the target as JSON, so they keep their types in the script;
// only the event name is turned into a string value first.
std::string listen_script(std::string_view event, std::uint32_t listener_id, const Json& target,
                          std::uint32_t handler) {
  return render_template(js::listen, {{"__TEMPLATE_event__", template_value(std::string(event))},
                                      {"__TEMPLATE_event_id__", template_value(listener_id)},
                                      {"__TEMPLATE_target__", template_value(target)},
                                      {"__TEMPLATE_handler__", template_value(handler)}});
}

}  // namespace tessary::bridge
