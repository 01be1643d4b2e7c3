/*
 * Looks up a Brotli-compressed asset and unpacks it into a growing buffer. An unknown key gives an
 * empty optional, while stored data that does not decode throws.
 */
#include "context/assets.hpp"

#include <brotli/decode.h>

#include <stdexcept>

namespace tessary {

std::optional<Bytes> AssetTable::get(std::string_view key) const {
  const auto it = compressed_.find(key);
  if (it == compressed_.end()) return std::nullopt;

  // Decompressed on every call by design: the table stays small in memory.
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) throw std::runtime_error("cannot create a Brotli decoder");

  const std::vector<std::uint8_t>& input = it->second;
  // The size is a first guess, 4256 bytes for 1000 compressed ones. The constant keeps the buffer
  // non-empty even for empty input, so doubling it can make progress.
  Bytes out(input.size() * 4 + 256);
  std::size_t available_in = input.size();
  const std::uint8_t* next_in = input.data();
  std::size_t total = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (total == out.size()) out.resize(out.size() * 2);
    std::size_t available_out = out.size() - total;
    // Recomputed each round because resize may move the buffer.
    std::uint8_t* next_out = out.data() + total;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    total = out.size() - available_out;
  }
  BrotliDecoderDestroyInstance(state);
  // Truncated data ends the loop asking for more input and is refused here too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    throw std::runtime_error("asset " + std::string(key) + " is not valid Brotli data");
  }
  out.resize(total);
  return out;
}

}  // namespace tessary
