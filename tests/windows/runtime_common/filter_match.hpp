// How the web view runtime matches a WebResourceRequested filter against a request: a glob over
// the whole URI without its fragment. "*" stands for any run of characters (none included), "?"
// for exactly one, and a backslash makes the character after it literal (a backslash at the end
// is itself). Portable, so the stand-ins' rule is tested on any machine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing::runtime {

template <typename Char>
bool filter_matches(std::basic_string_view<Char> filter, std::basic_string_view<Char> uri) {
  if (const auto hash = uri.find(Char('#')); hash != std::basic_string_view<Char>::npos) {
    uri = uri.substr(0, hash);
  }
  // The filter as tokens: a literal character, or a wildcard (kAny for "?", kRun for "*").
  struct Token {
    enum Kind { kLiteral, kAny, kRun } kind;
    Char c;
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < filter.size(); ++i) {
    const Char c = filter[i];
    if (c == Char('\\') && i + 1 < filter.size()) {
      tokens.push_back({Token::kLiteral, filter[++i]});
    } else if (c == Char('*')) {
      tokens.push_back({Token::kRun, c});
    } else if (c == Char('?')) {
      tokens.push_back({Token::kAny, c});
    } else {
      tokens.push_back({Token::kLiteral, c});
    }
  }
  // Greedy with one resumption point, the last "*": linear in practice, never exponential.
  std::size_t t = 0, u = 0;
  std::size_t star = tokens.size(), resume = 0;
  while (u < uri.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::kRun) {
      star = t++;
      resume = u;
    } else if (t < tokens.size() && (tokens[t].kind == Token::kAny || tokens[t].c == uri[u])) {
      ++t;
      ++u;
    } else if (star != tokens.size()) {
      t = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::kRun) ++t;
  return t == tokens.size();
}

// The runtime's own call: a null filter matches nothing.
inline bool filter_matches(const wchar_t* filter, std::wstring_view uri) {
  return filter != nullptr && filter_matches(std::wstring_view(filter), uri);
}

// Where a request comes from, as far as filters tell sources apart.
enum class RequestSource {
  kPage,           // the main frame, or an iframe of the main frame's origin
  kOtherFrame,     // an iframe of another origin, or a sandboxed one (an opaque origin)
  kSharedWorker,   // a shared worker (its main script counts as the page's)
  kServiceWorker,  // a service worker: it belongs to no page
};

// The source kind flag the runtime reports for a request of `source` (RequestedSourceKind).
constexpr unsigned source_kind(RequestSource source) {
  switch (source) {
    case RequestSource::kSharedWorker:
      return 2;
    case RequestSource::kServiceWorker:
      return 4;
    default:
      return 1;  // documents: the page and all its frames
  }
}

// The filters of one web view. A request raises the event when a filter covers its URI, its
// resource context and its source; a filter for context 0 covers every context. A filter added
// without source kinds (the older call) covers the page's own requests only: the main frame and
// iframes of its origin, never another origin's iframe, a sandboxed one or a worker. Removing
// takes away one filter added the same way with the same URI, context and kinds.
class FilterList {
 public:
  static constexpr int kAllContexts = 0;
  // The source kinds of a filter added through the older call.
  static constexpr unsigned kPageOnly = 0;

  // A null filter matches nothing: it is not kept.
  void add(const wchar_t* uri, int context, unsigned kinds = kPageOnly) {
    if (uri) filters_.push_back({uri, context, kinds});
  }
  void remove(const wchar_t* uri, int context, unsigned kinds = kPageOnly) {
    if (!uri) return;
    const auto it = std::ranges::find_if(filters_, [&](const Filter& f) {
      return f.uri == uri && f.context == context && f.kinds == kinds;
    });
    if (it != filters_.end()) filters_.erase(it);
  }
  bool covers(std::wstring_view uri, int context,
              RequestSource source = RequestSource::kPage) const {
    return std::ranges::any_of(filters_, [&](const Filter& f) {
      const bool source_covered = f.kinds == kPageOnly ? source == RequestSource::kPage
                                                       : (f.kinds & source_kind(source)) != 0;
      return source_covered && (f.context == kAllContexts || f.context == context) &&
             filter_matches(std::wstring_view(f.uri), uri);
    });
  }

 private:
  struct Filter {
    std::wstring uri;
    int context;
    unsigned kinds;
  };
  std::vector<Filter> filters_;
};

}  // namespace tessary::testing::runtime
