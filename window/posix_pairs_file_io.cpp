/*
 * Asks stat, which follows links, whether a name is a regular file.
 */
#include "window/pairs_file_io.h"

#include <sys/stat.h>

namespace kav::window {

bool IsRegularFile(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kav::window
