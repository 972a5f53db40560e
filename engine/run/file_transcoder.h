// A file in hand whose encoding is not UTF-8: its bytes decoded to UTF-8 as
// it is opened, so that the pairs match its text as they match any other,
// and the new text encoded back before it is committed. A file taken as
// bytes (UTF-8, with or without BOM) passes through untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/text/file_encoding.h"
#include "platform/env.h"

namespace kav {

class TextReader;

// The largest file decoded: it is held in memory whole, with its text.
inline constexpr std::uint64_t kMaxDecodedFile = std::uint64_t{64} << 20;

class FileTranscoder {
 public:
  // Tells the encoding of the file `reader` has just opened, as
  // `encodings` say (null: every file as bytes). A file that is not taken
  // as bytes is read whole, and `reader` goes on with its text in UTF-8
  // from the start. Raises KavError for a file too large to decode.
  void Take(TextReader& reader, const FileEncodings* encodings);
  bool Decoded() const { return encoding_ != FileEncoding::kBytes; }

  // The file as it is on disk (the reader sees its decoded text).
  const FileInfo& SourceInfo(const TextReader& reader) const;
  // The new text, held whole in memory, in the file's encoding with its
  // BOM and any odd last byte it had; its length and CRC-32C. Raises
  // KavError, naming `path`, when some character cannot be written in it.
  void Encode(const std::string& path, std::string* text, std::uint64_t* size, std::uint32_t* crc) const;
  // How long the new text may grow in memory; beyond it, TooLarge.
  std::size_t HeldLimit() const { return 4 * kMaxDecodedFile; }
  [[noreturn]] static void TooLarge();

 private:
  FileEncoding encoding_ = FileEncoding::kBytes;
  const SingleByteCodePage* code_page_ = nullptr;
  std::string bom_;
  std::string odd_byte_;  // the last byte of a UTF-16 file of odd length
  FileInfo source_;
};

}  // namespace kav
