// The script that delivers an event to a page, written out in full: what a page must receive,
// independent of the code that builds it.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// `event` and `payload` are JSON texts as they appear in the script; `ids` is the list's inside.
inline std::string written_delivery_script(std::string_view event, std::string_view payload,
                                           std::string_view ids) {
  return std::string(
             R"((function () { var deliver = window["__internal_unstable_listeners_function_id__"]; )"
             R"(if (typeof deliver === "function") { deliver({ event: )") +
         std::string(event) + ", payload: " + std::string(payload) + " }, [" + std::string(ids) +
         "]); } })();";
}

}  // namespace tessary
