// The pairs file: the pair editor's text as plain bytes, lines separated by
// CR LF. Reading takes CR LF, a lone CR and a lone LF each as one line break,
// passes over a UTF-8 byte order mark at the start and ends the text before
// the first NUL. The writing is engine/commit/save_file.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace kav {

// The bytes of the pairs file `name` up to its first NUL (the text ends
// there), read through `env` into *bytes; a symbolic link is followed. The
// code of the open or read that failed, if one did (a directory, FIFO or
// device cannot be opened). Raises EInvalidOperation when more than `limit`
// bytes precede the first NUL. `*nul`, when given, tells whether a NUL ended
// the text.
IoCode ReadPairsFile(Env& env, const std::string& name, std::size_t limit, std::string* bytes,
                     bool* nul = nullptr);

// The same, raising EFOpenError with `name` when the file cannot be opened
// or read.
std::string ReadPairsFile(Env& env, const std::string& name, std::size_t limit, bool* nul = nullptr);

// File bytes to editor text (lines separated by LF), byte for byte.
std::string PairsTextFromFile(std::string_view bytes);

// Editor text (lines separated by LF) to file bytes; nothing is added at the end.
std::string PairsFileFromText(std::string_view text);

// How a pairs file's bytes stand for its text, kept so that the list is
// saved in the bytes it was read from.
enum class PairsEncoding {
  kUtf8,      // UTF-8 without a byte order mark
  kUtf8Bom,   // UTF-8 behind the mark
  kCodePage,  // the legacy code page (platform/code_page.h)
};

// A pairs file as the pair editor holds it.
struct PairsText {
  std::string text;  // UTF-8, lines separated by LF
  PairsEncoding encoding = PairsEncoding::kUtf8;
};

// File bytes to the editor's text: UTF-8 when they begin with the byte order
// mark or are valid UTF-8, else the code page's.
PairsText DecodePairsFile(std::string_view bytes);

// The editor's text to file bytes in `encoding`; a text the code page cannot
// hold whole is written as UTF-8 behind the mark, so nothing typed is lost.
std::string EncodePairsFile(std::string_view text, PairsEncoding encoding);

// How a list that was never read from a file is saved: on Windows in the
// ANSI code page when every character fits it, else as UTF-8 behind the
// mark (so that Notepad takes it as such); elsewhere UTF-8.
PairsEncoding NewPairsEncoding(std::string_view text);

}  // namespace kav
