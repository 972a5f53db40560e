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

}  // namespace kav
