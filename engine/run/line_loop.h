// The lines of the file in hand, read one after another: those counted ahead
// and those without a candidate go by in bulk, a line too long to hold is
// streamed, and every other line goes through the line rewriter, its new
// text written when the file changes.
#pragma once

#include <cstdint>

#include "engine/run/file_job.h"
#include "engine/run/line_streamer.h"

namespace kav {

class LineLoop {
 public:
  LineLoop(RunState& state, RunWindow& window, LineRewriter& lines, TextReader& reader, NewText& out)
      : state_(state),
        window_(window),
        lines_(lines),
        reader_(reader),
        out_(out),
        streamer_(state, window, lines, reader, out) {}
  LineLoop(const LineLoop&) = delete;
  LineLoop& operator=(const LineLoop&) = delete;

  // Reads the lines of `job` to the end of its text, or to a stop.
  void Run(FileJob& job);

 private:
  // Whether the lines were counted ahead, and may go by counted.
  bool CountedAhead(FileJob& job);
  // Passes over lines counted ahead, or lines without a candidate, up to
  // the next message pumped; false when there are none.
  bool PassCounted(FileJob& job);
  bool PassPlainLines(FileJob& job);

  RunState& state_;
  RunWindow& window_;
  LineRewriter& lines_;
  TextReader& reader_;
  NewText& out_;
  LineStreamer streamer_;
  std::uint64_t counted_total_ = 0;  // the occurrences counted ahead
};

}  // namespace kav
