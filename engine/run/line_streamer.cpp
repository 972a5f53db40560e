/*
 * Feeds one long line to the LineRewriter piece by piece and takes the new text back through Out,
 * the sink given to StartLine. While the new text matches the file, Out only counts the matching
 * bytes in same_. At the first difference, if the job writes, it opens the new text with
 * everything up to there, and later pieces are written straight through.
 */
#include "engine/run/line_streamer.h"

#include <algorithm>
#include <cstring>

#include "engine/errors.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/new_text.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"
#include "engine/text/text_file.h"

namespace kav {

void LineStreamer::Stream(FileJob& job, TextLine& line) {
  RunState& state = state_;
  // Kept now, since reading the later pieces overwrites `line`.
  offset_ = line.offset;
  same_ = 0;
  differs_ = false;
  lines_.StartLine(job.line_number, job.path, [this, &job](std::string_view piece) { Out(job, piece); });
  // A long line keeps the window alive and can be stopped: every so many
  // pieces the status blinks and a message is let through, as every so
  // many lines do.
  constexpr int kPiecesPerPump = 32;
  for (int pieces = 1;; ++pieces) {
    lines_.PushLine(line.text);
    if (!line.more || state.StopRequested) break;
    if (pieces % kPiecesPerPump == 0) {
      window_.SetStatusEnabled(!window_.StatusEnabled());
      PumpOneMessage(window_);
      if (state.StopRequested) break;
    }
    job.step = FileJob::Operation::kRead;
    if (!reader_.ReadLine(&line)) break;
  }
  // Also run after a stop; Out then drops whatever text still comes.
  lines_.EndLine();
  if (state.StopRequested) return;  // the file is left as it is
  const std::string_view end = line.more ? std::string_view() : line.end;
  job.step = FileJob::Operation::kWrite;
  if (job.writes && out_.IsOpen()) out_.Write(end);
}

void LineStreamer::Out(FileJob& job, std::string_view piece) {
  if (state_.StopRequested) return;
  // New text already open, perhaps since an earlier line, takes the piece without comparing.
  if (differs_ || (job.writes && out_.IsOpen())) {
    if (job.writes) out_.Write(piece);
    return;
  }
  std::size_t same = 0;
  if (!lines_.LineReplaced()) {
    same = piece.size();
  } else {
    constexpr std::size_t kCompareBytes = std::size_t{64} << 10;
    if (!compare_buffer_) compare_buffer_.reset(new char[kCompareBytes]);
    job.step = FileJob::Operation::kRead;
    while (same < piece.size()) {
      const std::size_t want = std::min(kCompareBytes, piece.size() - same);
      std::size_t got = 0;
      CheckIo(reader_.File().ReadAt(offset_ + same_ + same, compare_buffer_.get(), want, &got), job.path);
      const char* a = compare_buffer_.get();
      const char* b = piece.data() + same;
      // A short read or a mismatch leaves k below want and ends the comparison: 100 bytes read
      // with the first 10 equal give k = 10.
      std::size_t k = got;
      if (std::memcmp(a, b, got) != 0) k = static_cast<std::size_t>(std::mismatch(a, a + got, b).first - a);
      same += k;
      if (k < want) break;
    }
  }
  if (same == piece.size()) {
    same_ += same;
    return;
  }
  differs_ = true;
  job.differs = true;
  if (!job.writes) return;
  // With offset_ 1000, same_ 300 and same 20, the file's first 1320 bytes are copied and the piece
  // is written from its byte 20 on.
  out_.Open(job, offset_ + same_ + same);
  job.step = FileJob::Operation::kWrite;
  out_.Write(piece.substr(same));
}

}  // namespace kav
