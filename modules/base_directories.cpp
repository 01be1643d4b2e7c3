/*
 * Finds the system's folders and derives the application's own folders from them. Each platform
 * compiles one lookup, windows_folder or posix_folder, and system_folders hands it out as a
 * FolderLookup. base_directory takes such a lookup, sends plain codes straight to it and builds
 * the App* folders by joining the identifier under a user folder. An empty optional means the
 * folder could not be found, and it is passed up unchanged through every step.
 */
#include "modules/base_directories.hpp"

#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

// Needs windows.h first.
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace tessary::modules {
namespace {

#ifdef _WIN32
// Expects null-terminated text. An empty string counts as absent, just like a failed conversion.
std::optional<std::string> utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size includes the terminator: 0 is a failure and 1 an empty text. For "abc" it is 4, so
  // the string gets 3 characters and the second call writes its terminator onto the string's own.
  if (size <= 1) return std::nullopt;
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::string> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) out = utf8(path);
  // The path has to be freed whether or not the call succeeded, and freeing null does nothing.
  // utf8 has already made its copy by now.
  CoTaskMemFree(path);
  return out;
}

// Executable and Runtime have no case here, so they come back empty on Windows. Cache and
// LocalData share one folder, as do Config and Data.
std::optional<std::string> windows_folder(BaseDirectory code) {
  switch (code) {
    case BaseDirectory::Audio:
      return known_folder(FOLDERID_Music);
    case BaseDirectory::Cache:
    case BaseDirectory::LocalData:
      return known_folder(FOLDERID_LocalAppData);
    case BaseDirectory::Config:
    case BaseDirectory::Data:
      return known_folder(FOLDERID_RoamingAppData);
    case BaseDirectory::Document:
      return known_folder(FOLDERID_Documents);
    case BaseDirectory::Download:
      return known_folder(FOLDERID_Downloads);
    case BaseDirectory::Picture:
      return known_folder(FOLDERID_Pictures);
    case BaseDirectory::Public:
      return known_folder(FOLDERID_Public);
    case BaseDirectory::Video:
      return known_folder(FOLDERID_Videos);
    case BaseDirectory::Desktop:
      return known_folder(FOLDERID_Desktop);
    case BaseDirectory::Font:
      return known_folder(FOLDERID_Fonts);
    case BaseDirectory::Home:
      return known_folder(FOLDERID_Profile);
    case BaseDirectory::Template:
      return known_folder(FOLDERID_Templates);
    case BaseDirectory::Temp: {
      wchar_t buffer[MAX_PATH + 2];
      const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
      // On success n leaves out the terminator, so it is at most MAX_PATH + 1. A larger n is the
      // size a bigger buffer would need, and then the buffer holds no path.
      if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
      if (buffer[n - 1] == L'\\') buffer[n - 1] = L'\0';
      return utf8(buffer);
    }
    case BaseDirectory::Resource: {
      std::wstring buffer(32768, L'\0');
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      // A result equal to the buffer size means the path was cut off, so it is refused.
      if (n == 0 || n >= buffer.size()) return std::nullopt;
      // The folder part of the module's full path.
      const std::size_t slash = std::wstring_view(buffer.data(), n).find_last_of(L"\\/");
      if (slash == std::wstring::npos) return std::nullopt;
      // A root keeps its separator, since "C:" alone would mean the drive's current folder.
      // "C:\app.exe" gives "C:\", while "C:\Apps\app.exe" gives "C:\Apps".
      buffer.resize(slash == 0 || buffer[slash - 1] == L':' ? slash + 1 : slash);
      return utf8(buffer.c_str());
    }
    default:
      return std::nullopt;
  }
}
#else
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore relative values.
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home() {
  if (auto h = env("HOME")) return h;
  // Reached when HOME is unset or not absolute. The record belongs to the C library and a later
  // lookup may overwrite it, so the path is copied at once.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir);
  return std::nullopt;
}

// The variable wins if it is absolute; otherwise the fallback goes under the home folder. With
// HOME=/home/me and XDG_CACHE_HOME=cache the result is /home/me/.cache.
std::optional<std::string> xdg(const char* variable, const char* fallback_under_home) {
  if (auto v = env(variable)) return v;
  auto h = home();
  if (!h) return std::nullopt;
  return *h + "/" + fallback_under_home;
}

std::optional<std::string> posix_folder(BaseDirectory code) {
  switch (code) {
    case BaseDirectory::Audio:
      return xdg("XDG_MUSIC_DIR", "Music");
    case BaseDirectory::Cache:
      return xdg("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
      return xdg("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return xdg("XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document:
      return xdg("XDG_DOCUMENTS_DIR", "Documents");
    case BaseDirectory::Download:
      return xdg("XDG_DOWNLOAD_DIR", "Downloads");
    case BaseDirectory::Picture:
      return xdg("XDG_PICTURES_DIR", "Pictures");
    case BaseDirectory::Public:
      return xdg("XDG_PUBLICSHARE_DIR", "Public");
    case BaseDirectory::Video:
      return xdg("XDG_VIDEOS_DIR", "Videos");
    case BaseDirectory::Desktop:
      return xdg("XDG_DESKTOP_DIR", "Desktop");
    case BaseDirectory::Template:
      return xdg("XDG_TEMPLATES_DIR", "Templates");
    case BaseDirectory::Executable:
      return xdg("XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font: {
      // Fonts have no variable of their own here; they follow the data folder, including an
      // XDG_DATA_HOME override.
      auto data = xdg("XDG_DATA_HOME", ".local/share");
      return data ? std::optional(*data + "/fonts") : std::nullopt;
    }
    case BaseDirectory::Home:
      return home();
    case BaseDirectory::Runtime:
      // There is no fallback under home, so without an absolute XDG_RUNTIME_DIR the folder is
      // absent.
      return env("XDG_RUNTIME_DIR");
    case BaseDirectory::Temp:
      return env("TMPDIR").value_or("/tmp");
    case BaseDirectory::Resource: {
      std::error_code ec;
      // The link names the running executable. Where it cannot be read, the error code gives an
      // empty result instead of an exception.
      auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
      if (ec) return std::nullopt;
      return exe.parent_path().string();
    }
    default:
      return std::nullopt;
  }
}
#endif

}  // namespace

std::optional<std::string> current_directory() {
#ifdef _WIN32
  // Called with no buffer, this returns the size including the terminator; the second call returns
  // the length without it. So n >= size means the directory changed to a longer one between the
  // calls.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, buffer.data());
  if (n == 0 || n >= size) return std::nullopt;
  buffer.resize(n);
  return utf8(buffer.c_str());
#else
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return std::nullopt;
  return cwd.string();
#endif
}

FolderLookup system_folders() {
#ifdef _WIN32
  return windows_folder;
#else
  return posix_folder;
#endif
}

std::optional<std::string> base_directory(
    BaseDirectory code, const std::string& identifier, const FolderLookup& lookup,
    const std::function<std::string(const std::string&, const std::string&)>& join, bool windows) {
  // Stops before join when the user folder is missing, so an application folder is never built on
  // an empty base.
  auto under = [&](BaseDirectory base) -> std::optional<std::string> {
    auto folder = lookup(base);
    if (!folder) return std::nullopt;
    return join(*folder, identifier);
  };
  switch (code) {
    case BaseDirectory::AppConfig:
      return under(BaseDirectory::Config);
    case BaseDirectory::AppData:
      return under(BaseDirectory::Data);
    case BaseDirectory::AppLocalData:
      return under(BaseDirectory::LocalData);
    case BaseDirectory::AppCache:
      return under(BaseDirectory::Cache);
    case BaseDirectory::AppLog: {
      // The platform is a parameter, not a compile-time choice, so it must match the lookup and
      // join passed in. With identifier "com.example.app", the log folder is LocalData or Data,
      // then com.example.app, then logs.
      auto app = under(windows ? BaseDirectory::LocalData : BaseDirectory::Data);
      if (!app) return std::nullopt;
      return join(*app, "logs");
    }
    default:
      // Codes outside the App* group go to the lookup as they are, which decides whether it knows
      // them.
      return lookup(code);
  }
}

}  // namespace tessary::modules
