/*
 * Tells a file's encoding from its first bytes and the settings, and converts its text to UTF-8
 * and back. FromName and Legacy make the settings, SniffEncoding lets a BOM override them, and
 * DecodeText and EncodeText must then be given the same encoding and code page for the bytes to
 * come back unchanged. For kCodePage both use the page unchecked, so it must not be null.
 */
#include "engine/text/file_encoding.h"

#include <cstdint>

#include "platform/utf8_char.h"

namespace kav {

namespace {

// `unit` must fit in 16 bits; 0x20AC is written as AC 20 in little-endian order.
void PutUnit(std::uint32_t unit, bool big_endian, std::string* out) {
  const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
  out->push_back(big_endian ? hi : lo);
  out->push_back(big_endian ? lo : hi);
}

}  // namespace

bool FileEncodings::FromName(std::string_view name, FileEncodings* encodings) {
  std::string lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  *encodings = FileEncodings();
  if (lower == "auto" || lower == "utf-8" || lower == "utf8") return true;
  if (lower == "utf-16le") {
    encodings->no_bom = FileEncoding::kUtf16Le;
    return true;
  }
  if (lower == "utf-16be") {
    encodings->no_bom = FileEncoding::kUtf16Be;
    return true;
  }
  encodings->code_page = SingleByteCodePage::Named(lower);
  // For an unknown name *encodings has already been reset to the defaults.
  if (!encodings->code_page) return false;
  encodings->no_bom = FileEncoding::kCodePage;
  return true;
}

FileEncodings FileEncodings::Legacy() {
  FileEncodings encodings;
  encodings.code_page = SingleByteCodePage::Legacy();
  // Without a legacy code page the defaults stand, and files are read as bytes.
  if (encodings.code_page) {
    encodings.no_bom = FileEncoding::kCodePage;
    encodings.only_invalid_utf8 = true;
  }
  return encodings;
}

FileEncoding SniffEncoding(std::string_view head, const FileEncodings& encodings, std::size_t* bom) {
  *bom = 0;
  // *bom stays 0, so the three bytes remain part of the text and are written back with it.
  if (head.starts_with("\xEF\xBB\xBF")) return FileEncoding::kBytes;
  if (head.starts_with("\xFF\xFE")) {
    *bom = 2;
    return FileEncoding::kUtf16Le;
  }
  if (head.starts_with("\xFE\xFF")) {
    *bom = 2;
    return FileEncoding::kUtf16Be;
  }
  return encodings.no_bom;
}

std::string DecodeText(std::string_view bytes, FileEncoding encoding, const SingleByteCodePage* code_page) {
  std::string text;
  if (encoding == FileEncoding::kCodePage) {
    text.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) AppendUtf8(code_page->CodeOf(static_cast<unsigned char>(c)), &text);
    return text;
  }
  if (encoding == FileEncoding::kBytes) return std::string(bytes);
  const bool big = encoding == FileEncoding::kUtf16Be;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> std::uint32_t {
    return big ? (p[2 * k] << 8 | p[2 * k + 1]) : (p[2 * k + 1] << 8 | p[2 * k]);
  };
  text.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint32_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &text);
        ++k;
        continue;
      }
    }
    AppendUtf8(u, &text);  // a lone surrogate too, in its own three bytes
  }
  return text;
}

// Text is appended as it is encoded, so after a false return *out can hold the part before the
// refused character.
bool EncodeText(std::string_view text, FileEncoding encoding, const SingleByteCodePage* code_page,
                std::string* out) {
  if (encoding == FileEncoding::kBytes) {
    out->append(text);
    return true;
  }
  const bool big = encoding == FileEncoding::kUtf16Be;
  // Twice the size is enough for UTF-16: one UTF-8 byte becomes at most two, and a four-byte
  // character becomes a pair of four.
  out->reserve(out->size() + (encoding == FileEncoding::kCodePage ? text.size() : 2 * text.size()));
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text, i);
    const std::uint32_t code = Utf8Code(text, i, n);
    i += n;
    // A lone byte of no whole character, and what no encoding holds.
    if ((n == 1 && code >= 0x80) || code > 0x10FFFF) return false;
    if (encoding == FileEncoding::kCodePage) {
      unsigned char byte = 0;
      if (!code_page->ByteOf(code, &byte)) return false;
      out->push_back(static_cast<char>(byte));
    } else if (code >= 0x10000) {
      // The reverse of DecodeText's sum: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and
      // lower ten bits 0x200 give D83D DE00.
      PutUnit(0xD800 + ((code - 0x10000) >> 10), big, out);
      PutUnit(0xDC00 + ((code - 0x10000) & 0x3FF), big, out);
    } else {
      PutUnit(code, big, out);  // a lone surrogate goes back as it came
    }
  }
  return true;
}

std::string EncodingName(FileEncoding encoding, const SingleByteCodePage* code_page) {
  switch (encoding) {
    case FileEncoding::kBytes: return "UTF-8";
    case FileEncoding::kUtf16Le: return "UTF-16LE";
    case FileEncoding::kUtf16Be: return "UTF-16BE";
    // Unlike the conversions, this accepts a null page, so a message can still be made.
    case FileEncoding::kCodePage: return code_page ? code_page->Name() : "the code page";
  }
  return "";
}

}  // namespace kav
