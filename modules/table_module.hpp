// A command module made of a table of synchronous handlers, one per command name.
#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "modules/args.hpp"
#include "shell/module.hpp"

namespace tessary::modules {

// What a handler answers: a JSON value, or raw bytes.
struct Result {
  Json json;
  std::optional<Bytes> raw;

  Result() = default;
  template <typename T>
  requires std::constructible_from<Json, T> Result(T&& value)
      : json(std::forward<T>(value)) {}  // NOLINT: implicit by design
  static Result bytes(Bytes data) {
    Result r;
    r.raw = std::move(data);
    return r;
  }
  // The handler kept a copy of the call's reply and answers through it later.
  static Result later() {
    Result r;
    r.answered_later = true;
    return r;
  }
  bool answered_later = false;
};

// Everything a handler sees of its call.
struct Call {
  Invocation& inv;
  const Args& args;
  Shell& shell() const { return inv.shell; }
};

class TableModule : public CommandModule {
 public:
  using Handler = std::function<Result(const Call&)>;

  explicit TableModule(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

  // Runs the handler and answers with its result or its failure text. Commands without a handler
  // are left to the shell's not-found answer.
  bool handle(Invocation& inv) override;

  bool has(std::string_view command) const { return handlers_.find(command) != handlers_.end(); }
  std::size_t size() const { return handlers_.size(); }

 protected:
  void on(std::string command, Handler handler) {
    handlers_[std::move(command)] = std::move(handler);
  }
  // A command answered later, through `reply`: the handler keeps what it needs of the call (the
  // call itself is gone when it returns). An exception it throws answers the call at once.
  using Deferred = std::function<void(const Call&, const ReplySink& reply)>;
  void on_deferred(const std::string& command, Deferred handler) {
    on(command, [handler = std::move(handler)](const Call& c) -> Result {
      handler(c, c.inv.reply);
      return Result::later();
    });
  }

 private:
  std::string name_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace tessary::modules
