/*
 * Works on paths as text, without asking the file system, so "." and ".." stay as they are.
 * AbsolutePath ties the helpers together: it measures the root only of a base known to be absolute
 * and leaves the plain case to JoinPath. Formatting of local times sits here too, apart from the
 * rest.
 */
#include <ctime>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace kav {

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && IsPathSeparator(path[0])) return true;
#ifdef _WIN32
  // "C:" alone and "C:x" are still tied to drive C's current directory.
  return path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2]);
#else
  return false;
#endif
}

std::size_t RootLength([[maybe_unused]] std::string_view path) {
#ifdef _WIN32
  auto after_components = [&](std::size_t at, int count) {
    for (; count > 0 && at < path.size(); --count) {
      while (at < path.size() && !IsPathSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  };
  auto drive_root = [&](std::size_t at) {
    return path.size() >= at + 3 && path[at + 1] == ':' && IsPathSeparator(path[at + 2]);
  };
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsPathSeparator(path[3])) {
      // "\\?\C:\x" has the root "\\?\C:\", 7 characters.
      if (drive_root(4)) return 7;
      if (path.substr(4, 4) == "UNC\\" || path.substr(4, 4) == "UNC/") return after_components(8, 2);
      return after_components(4, 1);
    }
    // The server and the share both belong to the root: "\\server\share\x" gives 15, the separator
    // after the share included.
    return after_components(2, 2);
  }
  if (drive_root(0)) return 3;
#endif
  // Relative and empty paths get 1 as well, so the caller must check first that the path is
  // absolute.
  return 1;
}

std::string AbsolutePath(std::string_view base, std::string_view path) {
#ifdef _WIN32
  // "\x" is on the base's drive (or share).
  if (!path.empty() && IsPathSeparator(path[0]) && !(path.size() >= 2 && IsPathSeparator(path[1])) &&
      IsAbsolutePath(base)) {
    // The root's last separator is dropped because path brings its own: base "C:\a" and path "\x"
    // give "C:" + "\x".
    return std::string(base.substr(0, RootLength(base) - 1)) + std::string(path);
  }
#endif
  // An empty base has to stop here, since JoinPath would put a separator in front and make "x"
  // absolute.
  if (IsAbsolutePath(path) || base.empty()) return std::string(path);
  return JoinPath(base, path);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || !IsPathSeparator(path.back())) path += kPathSeparator;
  path += name;
  return path;
}

// Gives the directory part with its trailing separator: "a/b" gives "a/", "a/" stays whole, and a
// bare "b" gives an empty string.
std::string SplitPath(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return std::string(path.substr(0, end));
}

std::string LocalTimeText(std::time_t time, const char* format) {
  // The conversion fills this local tm, not the C library's shared one, so threads do not
  // overwrite each other's result.
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace kav
