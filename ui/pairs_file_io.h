// Reading and writing a pairs file whole. The byte format itself is
// engine/pairs_file.h; this is only the file handling of Load, Save and the
// default pairs file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav::ui {

// The default pairs file, looked for in the start directory.
inline constexpr char kDefaultPairsFile[] = "KAV.TXT";

// Whether `name` is a regular file (a link to one counts).
bool IsRegularFile(const std::string& name);

// The bytes of the file `name` up to its first NUL (the text ends there).
// Raises EFOpenError with `name` when it cannot be opened for reading (a
// directory, FIFO or device included), EInvalidOperation when more than
// `limit` bytes precede the first NUL.
std::string ReadPairsFile(const std::string& name, std::size_t limit);

// Creates `name`, or empties it if it exists, and writes `bytes`. Raises
// EFCreateError with `name` when it cannot be created or emptied, and
// EWriteError when not every byte could be written (what was written stays).
void WritePairsFile(const std::string& name, std::string_view bytes);

}  // namespace kav::ui
