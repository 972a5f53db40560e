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

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || !IsPathSeparator(path.back())) path += kPathSeparator;
  path += name;
  return path;
}

std::string SplitPath(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return std::string(path.substr(0, end));
}

std::string LocalTimeText(std::time_t time, const char* format) {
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
