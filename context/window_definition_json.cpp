// The JSON form of a window definition. The object comes from pages: every value is checked
// and a wrong one is refused with a text naming its key.
#include <cmath>
#include <string>

#include "context/url.hpp"
#include "context/window_definition.hpp"

namespace tessary {
namespace {

// The single place that throws here, so each refusal has the same type and prefix.
[[noreturn]] void fail(const std::string& message) {
  throw WindowDefinitionError("invalid window definition: " + message);
}

std::string type_name(const Json& v) {
  return v.is_number() ? "number" : std::string(v.type_name());
}

// Takes the key as the caller spelled it, with any index or member added, so the text points at
// the exact value, as in "`backgroundColor[1]` must be an integer 0-255, got string".
[[noreturn]] void wrong(const std::string& key, std::string_view expected, const Json& got) {
  fail("`" + key + "` must be " + std::string(expected) + ", got " + type_name(got));
}

// ASCII only; it serves the case-blind comparison in choice.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Accepts integers and fractions alike. NaN and infinity are refused, so sizes and positions in a
// definition read here are finite.
double number(const std::string& key, const Json& v) {
  if (!v.is_number()) wrong(key, "a number", v);
  const double d = v.get<double>();
  if (!std::isfinite(d)) fail("`" + key + "` must be a finite number");
  return d;
}

std::uint32_t whole_pixels(const std::string& key, const Json& v) {
  // The unsigned test comes first, so the value is read as 64 bits only when it cannot be
  // negative, and is then compared with the 32-bit limit.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFFFFFFu) {
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // A fraction-typed number passes if it is whole and in range: 12.0 gives 12, while 12.5 and
      // -1.0 are refused. The range test must precede the cast, which is undefined for values that
      // do not fit.
      if (d >= 0 && d <= 4294967295.0 && std::floor(d) == d) return static_cast<std::uint32_t>(d);
    }
    wrong(key, "a whole number of pixels", v);
  }
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

std::uint8_t channel(const std::string& key, const Json& v) {
  // Stricter than whole_pixels: a number written with a fraction, such as 255.0, is refused.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) wrong(key, "an integer 0-255", v);
  return static_cast<std::uint8_t>(v.get<std::uint64_t>());
}

std::string text(const std::string& key, const Json& v) {
  if (!v.is_string()) wrong(key, "a string", v);
  return v.get<std::string>();
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", [r, g, b(, a)] or {red, green, blue(, alpha)}.
Color color(const std::string& key, const Json& v) {
  Color c;
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    auto hex = [&](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      fail("`" + key + "` is not a colour: \"" + s + "\"");
    };
    // Text without a leading "#" leaves this empty, so it ends in the same refusal as a wrong
    // number of digits.
    const std::string digits = s.empty() || s[0] != '#' ? std::string() : s.substr(1);
    // The last part starts at 255, so a colour without alpha digits is opaque.
    std::uint8_t parts[4] = {0, 0, 0, 255};
    if (digits.size() == 3 || digits.size() == 4) {
      for (std::size_t i = 0; i < digits.size(); ++i) {
        // Multiplying by 17 doubles the digit: "8" gives 136, the same as "88", and "f" gives 255.
        parts[i] = static_cast<std::uint8_t>(hex(digits[i]) * 17);
      }
    } else if (digits.size() == 6 || digits.size() == 8) {
      for (std::size_t i = 0; i < digits.size() / 2; ++i) {
        // Two digits make one channel, so "#1e90ff" gives 30, 144, 255.
        parts[i] = static_cast<std::uint8_t>(hex(digits[2 * i]) * 16 + hex(digits[2 * i + 1]));
      }
    } else {
      fail("`" + key + "` is not a colour: \"" + s + "\"");
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  if (v.is_array()) {
    // The size is checked before any indexing, because reading past the end of a constant JSON
    // array is undefined.
    if (v.size() != 3 && v.size() != 4) fail("`" + key + "` must have 3 or 4 components");
    c.r = channel(key + "[0]", v[0]);
    c.g = channel(key + "[1]", v[1]);
    c.b = channel(key + "[2]", v[2]);
    if (v.size() == 4) c.a = channel(key + "[3]", v[3]);
    return c;
  }
  if (v.is_object()) {
    const char* names[] = {"red", "green", "blue"};
    std::uint8_t* fields[] = {&c.r, &c.g, &c.b};
    for (int i = 0; i < 3; ++i) {
      const auto it = v.find(names[i]);
      // The three colours are required, while alpha may be left out and then stays at the 255 that
      // Color starts with.
      if (it == v.end()) fail("`" + key + "` is missing `" + names[i] + "`");
      *fields[i] = channel(key + "." + names[i], *it);
    }
    if (const auto it = v.find("alpha"); it != v.end()) c.a = channel(key + ".alpha", *it);
    return c;
  }
  wrong(key, "a colour (\"#rrggbb\", an array or an object)", v);
}

// Looks settings up in one JSON object and hands those present to a read function. A missing key
// leaves the field untouched, which is how the defaults of WindowDefinition survive. Keys that
// nobody asks for are ignored, not refused.
class Reader {
 public:
  explicit Reader(const Json& object) : object_(object) {}

  // The value under `key` or its hyphenated alias; null when neither is present. `name` is set
  // to the spelling found, for error texts.
  const Json* find(std::string_view key, std::string& name) const {
    const std::string camel(key);
    // For this one key the hyphenated spelling is not looked up, so "window-classname" is ignored
    // like an unknown key.
    const std::string alias = key == "windowClassname" ? camel : hyphenated_key(key);
    const auto a = object_.find(camel);
    // A key without capitals is its own alias; treating the alias as absent keeps "width" from
    // being reported as given twice.
    const auto b = alias == camel ? object_.end() : object_.find(alias);
    // Neither spelling takes precedence: an object with both "minWidth" and "min-width" is refused
    // even if the values agree.
    if (a != object_.end() && b != object_.end()) {
      fail("both `" + camel + "` and `" + alias + "` are given");
    }
    if (a != object_.end()) {
      name = camel;
      return &*a;
    }
    if (b != object_.end()) {
      name = alias;
      return &*b;
    }
    return nullptr;
  }

  // Calls `read(name, value)` when the key is present. For optional settings a JSON null
  // counts as absent.
  template <typename T, typename F>
  void get(std::string_view key, T& field, F read) const {
    // Used for plain fields. A null is passed on to the read function, so "width": null is refused
    // as not being a number.
    std::string name;
    if (const Json* v = find(key, name)) field = read(name, *v);
  }
  // Overload resolution prefers this version for optional fields, since it is the more specialised
  // of the two.
  template <typename T, typename F>
  void get(std::string_view key, std::optional<T>& field, F read) const {
    std::string name;
    if (const Json* v = find(key, name)) {
      if (v->is_null()) {
        // Clears the field, so a null gives an empty setting even if the field held a value
        // before.
        field.reset();
      } else {
        field = read(name, *v);
      }
    }
  }

 private:
  // Held by reference, so the JSON object must outlive the reader and the pointers that find
  // returns.
  const Json& object_;
};

bool flag(const std::string& key, const Json& v) {
  if (!v.is_boolean()) wrong(key, "true or false", v);
  return v.get<bool>();
}

// Maps a string to an enum value without regard to ASCII case, so "fluentoverlay" and
// "FluentOverlay" both match the option "fluentOverlay". The array size is deduced, so a new
// option needs only a new table row.
template <typename E, std::size_t N>
E choice(const std::string& key, const Json& v,
         const std::pair<std::string_view, E> (&options)[N]) {
  if (v.is_string()) {
    const std::string s = lower(v.get<std::string>());
    for (const auto& [name, value] : options) {
      if (lower(name) == s) return value;
    }
  }
  // Reached only on failure. The allowed names are listed from the same table, so the message
  // cannot drift from what is accepted.
  std::string expected = "one of";
  for (std::size_t i = 0; i < N; ++i) {
    expected += (i == 0 ? " \"" : ", \"") + std::string(options[i].first) + "\"";
  }
  if (v.is_string())
    fail("`" + key + "` must be " + expected + ", got \"" + v.get<std::string>() + "\"");
  wrong(key, expected, v);
}

}  // namespace

// Starts from the defaults and reads the settings in their canonical order, so with several wrong
// values the first in that order is reported. The result is a local object: when a check throws,
// the caller never sees a half-filled definition.
WindowDefinition window_definition_from_json(const Json& object) {
  if (!object.is_object()) fail("expected a JSON object, got " + type_name(object));
  const Reader r(object);
  WindowDefinition d;

  r.get("label", d.label, text);
  r.get("create", d.create, flag);
  // Any string is accepted for this key: what does not parse as an absolute URL, such as
  // "settings.html", becomes a local path.
  r.get("url", d.url,
        [](const std::string& key, const Json& v) { return StartAddress::parse(text(key, v)); });
  r.get("userAgent", d.user_agent, text);
  r.get("dragDropEnabled", d.drag_drop_enabled, flag);
  r.get("center", d.center, flag);
  r.get("x", d.x, number);
  r.get("y", d.y, number);
  r.get("width", d.width, number);
  r.get("height", d.height, number);
  r.get("minWidth", d.min_width, number);
  r.get("minHeight", d.min_height, number);
  r.get("maxWidth", d.max_width, number);
  r.get("maxHeight", d.max_height, number);
  // Three outcomes stay distinct: a missing or null key leaves the setting empty, a boolean is
  // stored as such, and an object becomes a margin that needs both members.
  r.get("preventOverflow", d.prevent_overflow,
        [](const std::string& key, const Json& v) -> PreventOverflow {
          if (v.is_boolean()) return v.get<bool>();
          if (!v.is_object()) wrong(key, "true, false or a margin {width, height}", v);
          OverflowMargin m;
          const auto w = v.find("width");
          const auto h = v.find("height");
          if (w == v.end() || h == v.end()) fail("`" + key + "` needs `width` and `height`");
          m.width = whole_pixels(key + ".width", *w);
          m.height = whole_pixels(key + ".height", *h);
          return m;
        });
  r.get("resizable", d.resizable, flag);
  r.get("maximizable", d.maximizable, flag);
  r.get("minimizable", d.minimizable, flag);
  r.get("closable", d.closable, flag);
  r.get("title", d.title, text);
  r.get("fullscreen", d.fullscreen, flag);
  r.get("focus", d.focus, flag);
  r.get("focusable", d.focusable, flag);
  r.get("transparent", d.transparent, flag);
  r.get("maximized", d.maximized, flag);
  r.get("visible", d.visible, flag);
  r.get("decorations", d.decorations, flag);
  r.get("alwaysOnBottom", d.always_on_bottom, flag);
  r.get("alwaysOnTop", d.always_on_top, flag);
  r.get("visibleOnAllWorkspaces", d.visible_on_all_workspaces, flag);
  r.get("contentProtected", d.content_protected, flag);
  r.get("skipTaskbar", d.skip_taskbar, flag);
  r.get("windowClassname", d.window_classname, text);
  // Theme is optional, so null means no theme. For the plain enum settings, such as titleBarStyle,
  // null is refused by choice.
  r.get("theme", d.theme, [](const std::string& key, const Json& v) {
    static constexpr std::pair<std::string_view, Theme> kOptions[] = {{"light", Theme::Light},
                                                                      {"dark", Theme::Dark}};
    return choice(key, v, kOptions);
  });
  r.get("titleBarStyle", d.title_bar_style, [](const std::string& key, const Json& v) {
    static constexpr std::pair<std::string_view, TitleBarStyle> kOptions[] = {
        {"Visible", TitleBarStyle::Visible},
        {"Transparent", TitleBarStyle::Transparent},
        {"Overlay", TitleBarStyle::Overlay}};
    return choice(key, v, kOptions);
  });
  r.get("trafficLightPosition", d.traffic_light_position,
        [](const std::string& key, const Json& v) {
          if (!v.is_object()) wrong(key, "a position {x, y}", v);
          const auto x = v.find("x");
          const auto y = v.find("y");
          // Both coordinates are required, so a position is never half given and completed with 0.
          if (x == v.end() || y == v.end()) fail("`" + key + "` needs `x` and `y`");
          return LogicalPosition{number(key + ".x", *x), number(key + ".y", *y)};
        });
  r.get("hiddenTitle", d.hidden_title, flag);
  r.get("acceptFirstMouse", d.accept_first_mouse, flag);
  r.get("tabbingIdentifier", d.tabbing_identifier, text);
  r.get("additionalBrowserArgs", d.additional_browser_args, text);
  r.get("shadow", d.shadow, flag);
  r.get("windowEffects", d.window_effects, [](const std::string& key, const Json& v) {
    if (!v.is_object()) wrong(key, "an object", v);
    WindowEffects fx;
    // A second reader over the nested object gives its members the same lookup as the outer
    // settings.
    const Reader inner(v);
    std::string name;
    // A missing list leaves the effects empty, but a null list is refused, unlike a null state,
    // radius or color.
    if (const Json* list = inner.find("effects", name)) {
      if (!list->is_array()) wrong(key + ".effects", "an array of strings", *list);
      for (std::size_t i = 0; i < list->size(); ++i) {
        // The index goes into the key, so a bad third entry is reported as
        // "windowEffects.effects[2]".
        fx.effects.push_back(text(key + ".effects[" + std::to_string(i) + "]", (*list)[i]));
      }
    }
    // Prefixes the outer key, so that errors name the full place, such as "windowEffects.radius".
    const auto nested = [&](const std::string& n, const Json& value, auto read) {
      return read(key + "." + n, value);
    };
    // These members are read with find directly, not get, so the null test has to be made here for
    // each of them.
    if (const Json* s = inner.find("state", name); s && !s->is_null())
      fx.state = nested(name, *s, text);
    if (const Json* s = inner.find("radius", name); s && !s->is_null())
      fx.radius = nested(name, *s, number);
    if (const Json* s = inner.find("color", name); s && !s->is_null())
      fx.color = nested(name, *s, color);
    return fx;
  });
  r.get("incognito", d.incognito, flag);
  r.get("parent", d.parent, text);
  r.get("proxyUrl", d.proxy_url, [](const std::string& key, const Json& v) {
    const std::string s = text(key, v);
    auto url = parse_absolute_url(s);
    if (!url) fail("`" + key + "` must be an absolute URL, got \"" + s + "\"");
    // Stores the normalised text and not the string as given. Unlike "url", this key has no
    // fallback for text that is not an absolute URL.
    return url->text;
  });
  r.get("zoomHotkeysEnabled", d.zoom_hotkeys_enabled, flag);
  r.get("browserExtensionsEnabled", d.browser_extensions_enabled, flag);
  r.get("useHttpsScheme", d.use_https_scheme, flag);
  r.get("devtools", d.devtools, flag);
  r.get("backgroundColor", d.background_color, color);
  r.get("backgroundThrottling", d.background_throttling, [](const std::string& key, const Json& v) {
    static constexpr std::pair<std::string_view, BackgroundThrottling> kOptions[] = {
        {"disabled", BackgroundThrottling::Disabled},
        {"suspend", BackgroundThrottling::Suspend},
        {"throttle", BackgroundThrottling::Throttle}};
    return choice(key, v, kOptions);
  });
  r.get("javascriptDisabled", d.javascript_disabled, flag);
  r.get("allowLinkPreview", d.allow_link_preview, flag);
  r.get("disableInputAccessoryView", d.disable_input_accessory_view, flag);
  r.get("dataDirectory", d.data_directory, text);
  r.get("dataStoreIdentifier", d.data_store_identifier, [](const std::string& key, const Json& v) {
    // The exact length is checked before the loop, which indexes all 16 places without further
    // tests.
    if (!v.is_array() || v.size() != 16) wrong(key, "an array of 16 bytes", v);
    std::array<std::uint8_t, 16> id{};
    for (std::size_t i = 0; i < 16; ++i) id[i] = channel(key + "[" + std::to_string(i) + "]", v[i]);
    return id;
  });
  r.get("scrollBarStyle", d.scroll_bar_style, [](const std::string& key, const Json& v) {
    static constexpr std::pair<std::string_view, ScrollBarStyle> kOptions[] = {
        {"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}};
    return choice(key, v, kOptions);
  });
  r.get("activityName", d.activity_name, text);
  r.get("createdByActivityName", d.created_by_activity_name, text);
  r.get("requestedBySceneIdentifier", d.requested_by_scene_identifier, text);
  r.get("generalAutofillEnabled", d.general_autofill_enabled, flag);
  return d;
}

// Parses the text and passes the value on; a valid document that is not an object is refused by
// window_definition_from_json.
WindowDefinition window_definition_from_json_text(std::string_view text) {
  Json object;
  try {
    object = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Turns the parser's exception into a WindowDefinitionError, so callers handle one type for
    // broken syntax and wrong values alike.
    fail(std::string("malformed JSON: ") + e.what());
  }
  return window_definition_from_json(object);
}

}  // namespace tessary
