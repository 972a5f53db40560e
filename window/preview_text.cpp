/*
 * Gathers a run's diff in memory, moves it to scratch space a buffer at a time, and reads it back
 * for the view or a saved copy. BeginFile marks the place that the Append calls after it fill.
 * Reading flushes first, so it also sees bytes that were still pending.
 */
#include "window/preview_text.h"

#include <algorithm>

#include "engine/errors.h"
#include "engine/commit/save_file.h"

namespace kav::window {

namespace {

// The scratch space is written a buffer at a time, not a diff line at a time.
constexpr std::size_t kWriteBuffer = 1 << 16;
constexpr std::size_t kReadPiece = 1 << 20;

}  // namespace

PreviewText::PreviewText(Env& env) : env_(env) {}

PreviewText::~PreviewText() {
  // The scratch space goes back once both ends are closed.
  if (writer_) (void)writer_->Close();
  if (reader_) (void)reader_->Close();
}

void PreviewText::BeginFile(std::string name) {
  // size_ counts pending bytes too, so the offset is right before any flush.
  files_.push_back({std::move(name), size_, lines_});
}

void PreviewText::Append(std::string_view piece) {
  size_ += piece.size();
  lines_ += std::count(piece.begin(), piece.end(), '\n');
  pending_.append(piece);
  if (pending_.size() >= kWriteBuffer) Flush();
}

void PreviewText::Flush() {
  if (pending_.empty()) return;
  // Created at the first flush, so an empty diff takes no scratch space and is read with no bytes
  // asked of reader_.
  if (!writer_) CheckIo(env_.CreateScratch(&writer_, &reader_), "preview");
  CheckIo(writer_->Write(pending_.data(), pending_.size()), "preview");
  pending_.clear();
}

std::string PreviewText::ReadRange(std::uint64_t offset, std::size_t n) {
  Flush();
  std::string bytes(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    CheckIo(reader_->ReadAt(offset + done, bytes.data() + done, n - done, &got), "preview");
    // A short read goes on from where it stopped; a read of nothing ends the loop.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

std::string PreviewText::Head(std::uint64_t limit) {
  return ReadRange(0, static_cast<std::size_t>(std::min(limit, size_)));
}

void PreviewText::SaveTo(const std::string& name) {
  std::uint64_t offset = 0;
  std::string piece;
  SaveFile(env_, name, [&]() -> std::string_view {
    piece = ReadRange(offset, static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, size_ - offset)));
    offset += piece.size();
    return piece;
  });
}

std::string PreviewName(const std::string& path, const std::string& top) {
  std::string folder = top;
  while (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();
  // The separator test keeps a/bc/d whole for folder a/b, while a/b/d becomes d.
  if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
      IsPathSeparator(path[folder.size()])) {
    return path.substr(folder.size() + 1);
  }
  return path;
}

std::string PreviewMoreText(std::uint64_t size, std::uint64_t shown) {
  if (shown >= size) return {};
  // Rounds up: 64 MiB shown of 64 MiB and one byte reads as 64 of 65, with 1 more.
  const auto mib = [](std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); };
  return "Shown: the first " + mib(shown) + " MiB of " + mib(size) + " MiB; " + mib(size - shown) +
         " MiB more are not shown. Save diff... writes the whole diff.";
}

}  // namespace kav::window
