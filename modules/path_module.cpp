/*
 * Answers page commands on path texts by handing them to PathRules, with Windows or POSIX
 * behaviour picked anew for each call from the shell's forms. The constructor fills the handler
 * table once; a handler reads its arguments, computes a text or flag and returns it as a Result.
 * Only resolve and resolve_directory look beyond the given texts, at the current directory and the
 * base folders.
 */
#include "modules/path_module.hpp"

#include "bridge/scripts.hpp"
#include "context/application_context.hpp"
#include "modules/base_directories.hpp"
#include "modules/path_rules.hpp"
#include "modules/table_module.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

std::vector<std::string> read_paths(const Json& value) {
  // A lone string is refused too, not taken as a list of one. An empty list passes, and join then
  // answers ".".
  if (!value.is_array()) throw std::invalid_argument(unexpected_value(value, "a sequence"));
  std::vector<std::string> paths;
  paths.reserve(value.size());
  for (const auto& item : value) paths.push_back(read_string(item));
  return paths;
}

PathRules rules_of(const Call& c) {
  return PathRules(c.shell().forms().windows_paths);
}

class PathModule : public TableModule {
 public:
  explicit PathModule(FolderLookup folders) : TableModule("path"), folders_(std::move(folders)) {
    on("basename", [](const Call& c) -> Result {
      const std::string path = c.args.string("path");
      // The view passed below points into ext, so ext has to stay a named local until basename
      // returns.
      const auto ext = c.args.optional_string("ext");
      return rules_of(c).basename(path, ext ? std::optional<std::string_view>(*ext) : std::nullopt);
    });
    on("dirname",
       [](const Call& c) -> Result { return rules_of(c).dirname(c.args.string("path")); });
    on("extname",
       [](const Call& c) -> Result { return rules_of(c).extname(c.args.string("path")); });
    on("is_absolute",
       [](const Call& c) -> Result { return rules_of(c).is_absolute(c.args.string("path")); });
    on("normalize",
       [](const Call& c) -> Result { return rules_of(c).normalize(c.args.string("path")); });
    on("join",
       [](const Call& c) -> Result { return rules_of(c).join(c.args.read("paths", read_paths)); });
    on("resolve", [](const Call& c) -> Result {
      const auto paths = c.args.read("paths", read_paths);
      // Without a current directory an empty text is passed, which resolve skips, so purely
      // relative paths then stay relative.
      return rules_of(c).resolve(paths, current_directory().value_or(std::string()));
    });
    on("resolve_directory", [this](const Call& c) -> Result {
      const auto code = c.args.read("directory", [](const Json& v) {
        const std::uint32_t n = read_u32(v);
        // Checked before the cast, so that 0 or a code past kLastBaseDirectory never becomes a
        // BaseDirectory.
        if (n < 1 || n > static_cast<std::uint32_t>(kLastBaseDirectory)) {
          throw std::invalid_argument("invalid value: integer `" + v.dump() +
                                      "`, expected a base directory code from 1 to " +
                                      std::to_string(kLastBaseDirectory));
        }
        return static_cast<BaseDirectory>(n);
      });
      const auto path = c.args.optional_string("path");
      const PathRules rules = rules_of(c);
      // Lets base_directory join by the same rules as this call; it borrows rules and must not
      // outlive the handler.
      auto join = [&rules](const std::string& a, const std::string& b) {
        return rules.join({a, b});
      };
      auto folder = base_directory(code, c.shell().context().config.identity.identifier, folders_,
                                   join, rules.windows());
      if (!folder) throw CommandError("unknown path");
      // An empty path counts as absent and gives the folder as it is, while join normalizes:
      // /home/u with ../x gives /home/x.
      return (path && !path->empty()) ? join(*folder, *path) : *folder;
    });
  }

  std::string init_script(const Shell& shell) const override {
    return bridge::path_module_script(shell.forms());
  }

 private:
  FolderLookup folders_;
};

}  // namespace

std::unique_ptr<CommandModule> make_path_module(FolderLookup folders) {
  return std::make_unique<PathModule>(std::move(folders));
}

}  // namespace tessary::modules
