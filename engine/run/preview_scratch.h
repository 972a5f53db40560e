// The new text a preview shows, held as a real run holds it: in memory up
// to a bound, then in a scratch file outside the tree, so that a preview
// takes bounded memory whatever the file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/run/file_job.h"
#include "platform/env.h"

namespace kav {

class TextReader;
class TextWriter;
class DiffText;

class PreviewScratch {
 public:
  // Shown a file's path, its text as it is and the text a real run would
  // give it, both read by offset.
  using Preview = std::function<void(const std::string& path, DiffText& before, DiffText& after)>;

  explicit PreviewScratch(Env& env) : env_(env) {}
  PreviewScratch(const PreviewScratch&) = delete;
  PreviewScratch& operator=(const PreviewScratch&) = delete;

  // Starts the new text of `job` in `writer`.
  void Hold(FileJob& job, TextWriter& writer);
  // Ends it, with what follows a Ctrl-Z, and shows it beside the text of
  // `reader`.
  void Show(FileJob& job, TextReader& reader, TextWriter& writer, const Preview& preview);
  // Lets a scratch file go.
  void Discard() { scratch_.reset(); }

 private:
  // Where the new text goes on once it outgrows memory.
  std::unique_ptr<WritableFile> CreateScratch(FileJob& job);

  Env& env_;
  // The new text, when it stayed in memory; else the scratch file it went
  // on in, read back through scratch_.
  std::string text_;
  std::unique_ptr<ReadableFile> scratch_;
};

}  // namespace kav
