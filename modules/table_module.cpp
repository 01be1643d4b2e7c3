/*
 * Looks up a call's command in the handler table, runs the handler on the call's arguments and
 * replies with what it returns or throws.
 */
#include "modules/table_module.hpp"

#include <exception>

namespace tessary::modules {

bool TableModule::handle(Invocation& inv) {
  auto it = handlers_.find(inv.command);
  if (it == handlers_.end()) return false;
  try {
    const Args args(inv.command, inv.request);
    Result result = it->second(Call{inv, args});
    if (result.later) {
      // answered by the handler
    } else if (result.raw) {
      inv.reply.send(CallReply::ok_raw(std::move(*result.raw)));
    } else {
      // Page-supplied texts may hold broken UTF-8; replace rather than throw.
      inv.reply.send(CallReply::ok_json_text(
          result.json.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
  } catch (const std::exception& e) {
    // The message may quote page text, so broken UTF-8 is replaced here too; otherwise dump could
    // throw out of this catch block.
    inv.reply.send({CallReply::Kind::Error,
                    Json(e.what()).dump(-1, ' ', false, Json::error_handler_t::replace),
                    {}});
  }
  return true;
}

}  // namespace tessary::modules
