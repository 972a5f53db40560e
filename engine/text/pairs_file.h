// The pairs file: the pair editor's text as plain bytes, lines separated by
// CR LF. Reading takes CR LF, a lone CR and a lone LF each as one line break,
// passes over a UTF-8 byte order mark at the start and ends the text before
// the first NUL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

class Env;

// The bytes of the pairs file `name` up to its first NUL (the text ends
// there), read through `env`; a symbolic link is followed. Raises EFOpenError with `name` when it cannot
// be opened or read (a directory, FIFO or device included), and
// EInvalidOperation when more than `limit` bytes precede the first NUL.
// `*nul`, when given, tells whether a NUL ended the text.
std::string ReadPairsFile(Env& env, const std::string& name, std::size_t limit, bool* nul = nullptr);

// File bytes to editor text (lines separated by LF).
std::string PairsTextFromFile(std::string_view bytes);

// Editor text (lines separated by LF) to file bytes; nothing is added at the end.
std::string PairsFileFromText(std::string_view text);

}  // namespace kav
