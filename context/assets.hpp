// The local asset table and the answers of the local origin.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "context/window_definition.hpp"

namespace tessary {

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::map<std::string, std::vector<std::uint8_t>, std::less<>> compressed)
      : compressed_(std::move(compressed)) {}
  // Decompresses the stored bytes anew on every call; nothing is cached.
  std::optional<Bytes> get(std::string_view key) const;
  bool contains(std::string_view key) const { return compressed_.find(key) != compressed_.end(); }
  const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& compressed() const {
    return compressed_;
  }
  // Content-security hashes for a policy; both empty in this build.
  std::vector<std::string> global_hashes;
  std::map<std::string, std::vector<std::string>> html_hashes;

 private:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> compressed_;
};

// The generated table of the frontend folder.
AssetTable embedded_assets();

// Answers a request to the local origin (`local_origin` is the platform's form, e.g.
// "http://shell.localhost"); `allow_origin` is the Access-Control-Allow-Origin value.
HttpResponse answer_local_request(const AssetTable& assets, std::string_view url,
                                  std::string_view local_origin, std::string_view allow_origin);

// The Access-Control-Allow-Origin value for a web view that started at `start`: the origin of an
// http(s) start address, the local origin for any other.
std::string local_allow_origin(const StartAddress& start, std::string_view local_origin);

// The steps of answer_local_request, exposed for the hosts and tests.
// The raw path after the local origin, with query and fragment cut; empty when `url` is not
// the local origin followed by a path.
std::string local_request_path(std::string_view url, std::string_view local_origin);

struct ResolvedAsset {
  std::string path;  // the decoded requested path (decides the type by extension)
  std::string key;   // the table key finally used
  Bytes bytes;
};
// Resolves a raw request path to an asset, trying the fallbacks; throws std::runtime_error when
// none of them exists.
ResolvedAsset resolve_local_asset(const AssetTable& assets, std::string_view request_path);

}  // namespace tessary
