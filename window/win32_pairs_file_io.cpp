/*
 * Takes a name as a regular file when its attributes can be read and lack the directory bit.
 */
#include "platform/win32_path.h"
#include "platform/win32_windows.h"
#include "window/pairs_file_io.h"

namespace kav::window {

bool IsRegularFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kav::window
