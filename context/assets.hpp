// The local asset table and the answers of the local origin.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/window_definition.hpp"
#include "shell/types.hpp"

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

// The Access-Control-Allow-Origin value of local-origin answers for a web view: the start
// address's origin (scheme, host, port) when it is http or https, else the local origin.
std::string allow_origin_for(const StartAddress& start, std::string_view local_origin);

}  // namespace tessary
