// A line too long to hold goes through the pairs as a stream, piece by
// piece, its new text written as it is decided. Until a replacement is made
// the new text is the text read; after one, it is compared with the file's
// bytes until it differs, so that a file whose text comes back the same is
// not written.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/run/file_job.h"

namespace kav {

struct RunState;
class RunWindow;
class LineRewriter;
class NewText;
class TextReader;
struct TextLine;

class LineStreamer {
 public:
  LineStreamer(RunState& state, RunWindow& window, LineRewriter& lines, TextReader& reader, NewText& out)
      : state_(state), window_(window), lines_(lines), reader_(reader), out_(out) {}
  LineStreamer(const LineStreamer&) = delete;
  LineStreamer& operator=(const LineStreamer&) = delete;

  // Streams the line of `job` whose first piece is `line`, reading its
  // other pieces into `line`; a stop leaves it part way.
  void Stream(FileJob& job, TextLine& line);

 private:
  // The new text of the line, as the pairs decide it.
  void Out(FileJob& job, std::string_view piece);

  RunState& state_;
  RunWindow& window_;
  LineRewriter& lines_;
  TextReader& reader_;
  NewText& out_;
  // Where the line starts in the file, how many of its bytes came out as
  // they were, and whether its new text differs from there on.
  std::uint64_t offset_ = 0;
  std::uint64_t same_ = 0;
  bool differs_ = false;
  std::unique_ptr<char[]> compare_buffer_;
};

}  // namespace kav
