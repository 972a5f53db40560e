// The encodings of the files a run rewrites. A file is taken as bytes, as
// UTF-8 is, unless a BOM or the settings say otherwise; text in another
// encoding is decoded to UTF-8 for the pairs and encoded back on the way
// out. Decoding is one to one: every file, valid or not in its encoding,
// decodes to a text that encodes back to its very bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/single_byte_code_page.h"

namespace kav {

enum class FileEncoding { kBytes, kUtf16Le, kUtf16Be, kCodePage };

// How a run tells each file's encoding. A UTF-16 BOM always tells; a UTF-8
// BOM is read as bytes, as UTF-8 is. A file without a BOM is taken as
// `no_bom` says; with `only_invalid_utf8`, a code page decodes only files
// that are not valid UTF-8.
struct FileEncodings {
  FileEncoding no_bom = FileEncoding::kBytes;
  std::shared_ptr<const SingleByteCodePage> code_page;  // for kCodePage
  bool only_invalid_utf8 = false;

  // What a name of kav-cli's --encoding stands for; false for an unknown
  // name. "auto" and "utf-8" read files without a BOM as bytes.
  static bool FromName(std::string_view name, FileEncodings* encodings);
  // The windows' rule: bytes that are not UTF-8 in the legacy code page.
  static FileEncodings Legacy();
};

// The encoding the first bytes of a file tell (`head`, at least its first
// two bytes where it has them), and how many of them are its BOM.
FileEncoding SniffEncoding(std::string_view head, const FileEncodings& encodings, std::size_t* bom);

// `bytes` (without BOM) decoded to UTF-8. UTF-16 takes the bytes in pairs,
// an odd last one left out by the caller; a lone surrogate becomes its own
// three-byte form, so that it comes back as it was.
std::string DecodeText(std::string_view bytes, FileEncoding encoding, const SingleByteCodePage* code_page);
// `text` encoded back, appended to *out; false when it holds a character
// (or a byte that is no whole UTF-8 character) the encoding cannot write.
bool EncodeText(std::string_view text, FileEncoding encoding, const SingleByteCodePage* code_page,
                std::string* out);

// The name an error message gives the encoding.
std::string EncodingName(FileEncoding encoding, const SingleByteCodePage* code_page);

}  // namespace kav
