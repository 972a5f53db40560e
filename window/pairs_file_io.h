// Writing a pairs file whole, and the default pairs file. The byte format
// and the reading are engine/text/pairs_file.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav::window {

// The default pairs file, looked for in the start directory.
inline constexpr char kDefaultPairsFile[] = "KAV.TXT";

// Whether `name` is a regular file (a link to one counts).
bool IsRegularFile(const std::string& name);

// Creates `name`, or empties it if it exists, and writes `bytes`. Raises
// EFCreateError with `name` when it cannot be created or emptied, and
// EWriteError when not every byte could be written (what was written stays).
void WritePairsFile(const std::string& name, std::string_view bytes);

}  // namespace kav::window
