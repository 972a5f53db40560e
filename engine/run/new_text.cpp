#include "engine/run/new_text.h"

#include "engine/errors.h"
#include "engine/run/commit_hand_over.h"
#include "engine/run/file_transcoder.h"
#include "engine/run/preview_scratch.h"
#include "engine/run/run_state.h"

namespace kav {

void NewText::WriteLine(FileJob& job, const TextLine& line, std::string_view rewritten, bool changed) {
  if (writer_.IsOpen()) {
    if (changed) {
      writer_.Write(rewritten);
      writer_.Write(line.end);
    } else {
      writer_.Write(line.whole());
    }
    return;
  }
  if (!changed) return;
  // The first replacement: only now is there something to write. The new
  // text gets the unchanged start of the file, then the line.
  Open(job, line.offset);
  job.step = FileJob::Operation::kWrite;
  writer_.Write(rewritten);
  writer_.Write(line.end);
}

void NewText::Open(FileJob& job, std::uint64_t prefix) {
  if (job.previewing) {
    // As a real run holds it, but never in the tree.
    preview_.Hold(job, writer_);
  } else if (job.name == kTempFileName) {
    // Creating the temporary file would remove the very file being read.
    throw EInOutError(kIoAccessDenied, job.path);
  } else if (transcoder_.Decoded()) {
    // Encoded back as a whole once done.
    writer_.Hold(transcoder_.HeldLimit(), []() -> std::unique_ptr<WritableFile> { FileTranscoder::TooLarge(); });
  } else if (state_.ConfirmEach) {
    // The user goes on answering only while the text can be written.
    writer_.Open(commits_.CreateTemp(job));
  } else {
    writer_.Hold(kHeldTextLimit, [this, &job] { return commits_.CreateTemp(job); });
  }
  job.step = FileJob::Operation::kCopy;
  reader_.CopyPrefix(prefix, writer_);
}

}  // namespace kav
