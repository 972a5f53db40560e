#include "engine/run/file_transcoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/crc32c.h"
#include "engine/errors.h"
#include "engine/text/text_file.h"
#include "platform/code_page.h"

namespace kav {

namespace {

// A file's text decoded, read as the file: the facts and attributes are
// the file's, its size the text's.
class DecodedFile final : public ReadableFile {
 public:
  DecodedFile(std::unique_ptr<ReadableFile> file, std::string text)
      : file_(std::move(file)), text_(std::move(text)), info_(file_->Info()) {
    info_.size = text_.size();
  }
  IoCode Read(char* buffer, std::size_t n, std::size_t* got) override {
    const IoCode code = ReadAt(position_, buffer, n, got);
    position_ += *got;
    return code;
  }
  IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
    *got = offset < text_.size() ? std::min<std::uint64_t>(n, text_.size() - offset) : 0;
    if (*got > 0) std::memcpy(buffer, text_.data() + offset, *got);
    return kIoOk;
  }
  const FileInfo& Info() const override { return info_; }
  IoCode ReadAttributes(ExtendedAttributes* attributes) override { return file_->ReadAttributes(attributes); }
  IoCode Close() override { return file_->Close(); }

 private:
  std::unique_ptr<ReadableFile> file_;
  std::string text_;
  FileInfo info_;
  std::uint64_t position_ = 0;
};

}  // namespace

void FileTranscoder::TooLarge() {
  throw KavError("File too large to convert from its encoding (over " +
                 std::to_string(kMaxDecodedFile >> 20) + " MiB)");
}

void FileTranscoder::Take(TextReader& reader, const FileEncodings* encodings) {
  encoding_ = FileEncoding::kBytes;
  if (encodings == nullptr) return;
  bool whole = false;
  const std::string_view head = reader.Head(4, &whole);
  std::size_t bom = 0;
  FileEncoding encoding = SniffEncoding(head, *encodings, &bom);
  if (encoding == FileEncoding::kBytes) return;
  const bool check_utf8 = bom == 0 && encoding == FileEncoding::kCodePage && encodings->only_invalid_utf8;
  // Valid UTF-8 is read as it is: told from the bytes at hand where they
  // show it, else from the whole file below.
  if (check_utf8 && whole && IsValidUtf8(head)) return;

  ReadableFile& file = reader.File();
  std::string bytes;
  if (whole) {
    bytes.assign(head);
  } else {
    if (file.Info().size > kMaxDecodedFile) {
      if (check_utf8) return;  // read as bytes, as it always was
      TooLarge();
    }
    bytes.resize(static_cast<std::size_t>(file.Info().size) + 1);
    std::size_t have = 0;
    for (;;) {
      if (have == bytes.size()) {
        if (bytes.size() > kMaxDecodedFile) TooLarge();
        bytes.resize(2 * bytes.size());
      }
      std::size_t got = 0;
      CheckIo(file.ReadAt(have, bytes.data() + have, bytes.size() - have, &got));
      if (got == 0) break;
      have += got;
    }
    bytes.resize(have);
  }
  if (check_utf8 && IsValidUtf8(bytes)) return;  // (the head alone may not have shown it)

  encoding_ = encoding;
  code_page_ = encodings->code_page.get();
  source_ = file.Info();
  bom_.assign(bytes, 0, bom);
  std::string_view body = std::string_view(bytes).substr(bom);
  odd_byte_.clear();
  if (encoding != FileEncoding::kCodePage && body.size() % 2 != 0) {
    // Kept as it is: no character of the text, but a byte of the file.
    odd_byte_.assign(body.substr(body.size() - 1));
    body.remove_suffix(1);
  }
  std::string text = DecodeText(body, encoding, code_page_);
  reader.Open(std::make_unique<DecodedFile>(reader.TakeFile(), std::move(text)));
}

const FileInfo& FileTranscoder::SourceInfo(const TextReader& reader) const {
  return Decoded() ? source_ : reader.File().Info();
}

void FileTranscoder::Encode(const std::string& path, std::string* text, std::uint64_t* size, std::uint32_t* crc) const {
  std::string bytes = bom_;
  if (!EncodeText(*text, encoding_, code_page_, &bytes)) {
    throw KavError(path + ": the new text has a character that " + EncodingName(encoding_, code_page_) +
                   " cannot hold; the file was left as it was");
  }
  bytes += odd_byte_;
  *size = bytes.size();
  *crc = Crc32c(0, bytes.data(), bytes.size());
  text->swap(bytes);
}

}  // namespace kav
