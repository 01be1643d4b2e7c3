// The base directories that plugin:path|resolve_directory names by a numeric code.
//
//   1 Audio      2 Cache      3 Config     4 Data       5 LocalData  6 Document
//   7 Download   8 Picture    9 Public    10 Video     11 Resource  12 Temp
//  13 AppConfig 14 AppData   15 AppLocalData 16 AppCache 17 AppLog  18 Desktop
//  19 Executable 20 Font     21 Home      22 Runtime   23 Template
//
// The App* folders are the user's Config, Data, LocalData and Cache folders with the application
// identifier appended; AppLog is "logs" inside AppLocalData (Windows) or AppData (elsewhere).
// Resource is the folder that holds the executable. A folder the system does not have is an error.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessary::modules {

enum class BaseDirectory {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};
inline constexpr int kLastBaseDirectory = static_cast<int>(BaseDirectory::Template);

// The system's facts: the user's own folders (Audio..Video, Temp, Desktop, Executable, Font, Home,
// Runtime, Template, and Resource as the executable's folder). Never asked for the App* codes.
using FolderLookup = std::function<std::optional<std::string>(BaseDirectory)>;

// The process's working directory, UTF-8; nothing when the system cannot tell it.
std::optional<std::string> current_directory();

// This system's folders (known folders on Windows; XDG variables with their defaults elsewhere).
FolderLookup system_folders();

// The folder for `code`, with the App* codes derived from the user's folders and `identifier`.
// `join` puts a component under a folder by the platform's path rules.
std::optional<std::string> base_directory(
    BaseDirectory code, const std::string& identifier, const FolderLookup& lookup,
    const std::function<std::string(const std::string&, const std::string&)>& join, bool windows);

}  // namespace tessary::modules
