// The default pairs file. Reading and writing pairs files are
// engine/text/pairs_file.h and engine/commit/save_file.h.
#pragma once

#include <string>

namespace kav::window {

// The default pairs file, looked for in the start directory.
inline constexpr char kDefaultPairsFile[] = "KAV.TXT";

// Whether `name` is a regular file (a link to one counts).
bool IsRegularFile(const std::string& name);

}  // namespace kav::window
