#include "engine/text/pairs_file.h"

#include <cstring>
#include <memory>

#include "engine/errors.h"
#include "engine/text/utf8.h"
#include "platform/env.h"
#include "platform/resolved_path.h"

namespace kav {

std::string ReadPairsFile(Env& env, const std::string& name, std::size_t limit, bool* nul_seen) {
  if (nul_seen) *nul_seen = false;
  std::unique_ptr<ReadableFile> file;
  // Env opens no link; a pairs file the user names is read where it leads.
  if (env.OpenForRead(ResolvedPath(name), &file) != kIoOk) throw EFOpenError(name);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (file->Read(buffer, sizeof buffer, &got) != kIoOk) throw EFOpenError(name);
    if (got == 0) break;
    const void* nul = std::memchr(buffer, '\0', got);
    const std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : got;
    if (bytes.size() + keep > limit) throw EInvalidOperation();
    bytes.append(buffer, keep);
    if (nul) {
      if (nul_seen) *nul_seen = true;
      break;
    }
  }
  return bytes;
}

std::string PairsTextFromFile(std::string_view bytes) {
  bytes = WithoutBom(bytes.substr(0, bytes.find('\0')));
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      text.push_back('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string PairsFileFromText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  // A text that begins with the mark keeps it: reading takes off only one.
  if (text.starts_with(kUtf8Bom)) bytes.append(kUtf8Bom);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

}  // namespace kav
