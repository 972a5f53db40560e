// Writing a pairs file whole, and the default pairs file. The byte format
// and the reading are engine/text/pairs_file.h.
#pragma once

#include <cstddef>
#include <functional>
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

// The same for bytes that come in pieces: `next` gives the next piece, ""
// at the end. A failure of `next` ends the writing with what it raises.
void WriteFileInPieces(const std::string& name, const std::function<std::string_view()>& next);

}  // namespace kav::window
