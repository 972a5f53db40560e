#include "engine/run/line_loop.h"

#include <algorithm>

#include "engine/run/line_rewriter.h"
#include "engine/run/new_text.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"
#include "engine/text/text_file.h"

namespace kav {

// Lines counted ahead go by in bulk, their occurrences added up: while
// counting, where the counters cannot overflow on the way (a run that
// overflows fails at the very line, counting line by line).
bool LineLoop::CountedAhead(FileJob& job) {
  return job.simulate && !job.previewing && !state_.ConfirmEach && reader_.CountedFor(*lines_.Plan(), &counted_total_);
}

bool LineLoop::PassCounted(FileJob& job) {
  std::uint64_t found = 0;
  bool changed = false;
  const std::size_t passed =
      reader_.PassCounted(static_cast<std::size_t>(TicksBeforePump(state_)), &found, &changed);
  if (passed == 0) return false;  // the end of the text
  const auto count = static_cast<std::int32_t>(passed);
  if (__builtin_add_overflow(job.line_number, count, &job.line_number)) ThrowIntOverflow();
  lines_.CountFound(static_cast<std::int32_t>(found));
  if (changed) job.differs = true;
  ProgressTick(state_, window_, count);
  return true;
}

// Lines in which no search text can stand go by together, up to the next
// message pumped: a message may change the options or the pairs, and the
// candidates are then looked for afresh.
bool LineLoop::PassPlainLines(FileJob& job) {
  std::string_view passed;
  const std::size_t skipped =
      reader_.SkipLines(*lines_.Plan(), static_cast<std::size_t>(TicksBeforePump(state_)), &passed);
  if (skipped == 0) return false;
  const auto count = static_cast<std::int32_t>(skipped);
  if (__builtin_add_overflow(job.line_number, count, &job.line_number)) ThrowIntOverflow();
  if (job.writes && out_.IsOpen()) {
    job.step = FileJob::Operation::kWrite;
    out_.Write(passed);
  }
  ProgressTick(state_, window_, count);
  return true;
}

void LineLoop::Run(FileJob& job) {
  RunState& state = state_;
  bool counted = CountedAhead(job);
  if (counted) counted = counted_total_ <= static_cast<std::uint64_t>(lines_.Counters().Headroom());

  TextLine line;
  // Where candidates stand line after line, looking for lines to pass over
  // costs more than it saves: after each look that passed none, the next
  // look waits twice as many lines, up to kMaxPlainLines.
  constexpr std::int32_t kMaxPlainLines = 64;
  std::int32_t plain_lines = 0;  // lines to read before the next look
  std::int32_t wait = 0;         // lines the next look waits after one that passed none
  for (;;) {
    job.step = FileJob::Operation::kRead;
    if (state.StopRequested) break;
    if (counted) {
      if (!PassCounted(job)) break;
      // A message may have changed the options or the pairs.
      counted = CountedAhead(job);
      continue;
    }
    if (plain_lines > 0) {
      --plain_lines;
    } else {
      if (PassPlainLines(job)) {
        wait = 0;
        continue;
      }
      // An index tells at once: no line is read unlooked at.
      if (!reader_.Indexed()) {
        plain_lines = wait;
        wait = std::min(2 * wait + 1, kMaxPlainLines);
      }
    }
    if (!reader_.ReadLine(&line)) break;
    CheckedIncrement(job.line_number);
    if (line.more) {
      streamer_.Stream(job, line);
      ProgressTick(state, window_);
      continue;
    }
    const RewrittenLine rewritten = lines_.RewriteLine(line.text, job.line_number, job.path);
    const bool changed = rewritten.changed && rewritten.text != line.text;
    job.differs = job.differs || changed;
    job.step = FileJob::Operation::kWrite;
    // After a stop the file is discarded, so nothing more is written.
    if (job.writes && !state.StopRequested) out_.WriteLine(job, line, rewritten.text, changed);
    ProgressTick(state, window_);
  }
}

}  // namespace kav
