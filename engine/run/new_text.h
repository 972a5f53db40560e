// The new text of the file in hand. It is opened at the first change, and
// starts with the file's unchanged bytes before it: for a commit, in memory
// up to a bound and then in the temporary file; for a preview, the same but
// in a scratch file outside the tree.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/run/file_job.h"
#include "engine/text/text_file.h"

namespace kav {

struct RunState;
class CommitHandOver;
class FileTranscoder;
class PreviewScratch;

class NewText {
 public:
  NewText(RunState& state, TextReader& reader, TextWriter& writer, const FileTranscoder& transcoder,
          CommitHandOver& commits, PreviewScratch& preview)
      : state_(state),
        reader_(reader),
        writer_(writer),
        transcoder_(transcoder),
        commits_(commits),
        preview_(preview) {}
  NewText(const NewText&) = delete;
  NewText& operator=(const NewText&) = delete;

  bool IsOpen() const { return writer_.IsOpen(); }
  void Write(std::string_view text) { writer_.Write(text); }
  // Opens the new text with the file's first `prefix` bytes.
  void Open(FileJob& job, std::uint64_t prefix);
  // Writes a line read, as `rewritten` when it `changed`; the first change
  // opens the new text.
  void WriteLine(FileJob& job, const TextLine& line, std::string_view rewritten, bool changed);

 private:
  RunState& state_;
  TextReader& reader_;
  TextWriter& writer_;
  const FileTranscoder& transcoder_;
  CommitHandOver& commits_;
  PreviewScratch& preview_;
};

}  // namespace kav
