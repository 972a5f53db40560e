#include "engine/text/pairs_file.h"

#include <cstring>
#include <memory>

#include "engine/errors.h"
#include "engine/text/utf8.h"
#include "platform/code_page.h"
#include "platform/resolved_path.h"

namespace kav {

namespace {

// LF to CR LF, nothing else.
std::string WithCrLf(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

}  // namespace

IoCode ReadPairsFile(Env& env, const std::string& name, std::size_t limit, std::string* bytes, bool* nul_seen) {
  if (nul_seen) *nul_seen = false;
  bytes->clear();
  std::unique_ptr<ReadableFile> file;
  // Env opens no link; a pairs file the user names is read where it leads.
  if (IoCode code = env.OpenForRead(ResolvedPath(name), &file); code != kIoOk) return code;
  char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (IoCode code = file->Read(buffer, sizeof buffer, &got); code != kIoOk) return code;
    if (got == 0) break;
    const void* nul = std::memchr(buffer, '\0', got);
    const std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : got;
    if (bytes->size() + keep > limit) throw EInvalidOperation();
    bytes->append(buffer, keep);
    if (nul) {
      if (nul_seen) *nul_seen = true;
      break;
    }
  }
  return kIoOk;
}

std::string ReadPairsFile(Env& env, const std::string& name, std::size_t limit, bool* nul) {
  std::string bytes;
  if (ReadPairsFile(env, name, limit, &bytes, nul) != kIoOk) throw EFOpenError(name);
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
  // A text that begins with the mark keeps it: reading takes off only one.
  if (text.starts_with(kUtf8Bom)) return std::string(kUtf8Bom) + WithCrLf(text);
  return WithCrLf(text);
}

PairsText DecodePairsFile(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.starts_with(kUtf8Bom)) return {PairsTextFromFile(bytes), PairsEncoding::kUtf8Bom};
  if (IsValidUtf8(bytes)) return {PairsTextFromFile(bytes), PairsEncoding::kUtf8};
  return {PairsTextFromFile(Utf8FromCodePage(bytes)), PairsEncoding::kCodePage};
}

std::string EncodePairsFile(std::string_view text, PairsEncoding encoding) {
  if (encoding == PairsEncoding::kUtf8) return PairsFileFromText(text);
  if (encoding == PairsEncoding::kCodePage) {
    std::string bytes;
    // A text that begins with the mark would be read back as UTF-8.
    if (!text.starts_with(kUtf8Bom) && CodePageFromUtf8(WithCrLf(text), &bytes)) return bytes;
  }
  // Behind the mark: reading takes off that one only.
  return std::string(kUtf8Bom) + WithCrLf(text);
}

PairsEncoding NewPairsEncoding(std::string_view text) {
#ifdef _WIN32
  std::string bytes;
  return CodePageFromUtf8(text, &bytes) ? PairsEncoding::kCodePage : PairsEncoding::kUtf8Bom;
#else
  (void)text;
  return PairsEncoding::kUtf8;
#endif
}

}  // namespace kav
