#include "engine/run/preview_scratch.h"

#include <utility>

#include "engine/errors.h"
#include "engine/text/text_file.h"
#include "engine/text/unified_diff.h"

namespace kav {

namespace {

// A file as the preview reads it.
class FileText final : public DiffText {
 public:
  FileText(ReadableFile& file, const std::string& path) : file_(file), path_(path) {}
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    std::size_t got = 0;
    CheckIo(file_.ReadAt(offset, buffer, n, &got), path_);
    return got;
  }

 private:
  ReadableFile& file_;
  const std::string& path_;
};

}  // namespace

void PreviewScratch::Hold(FileJob& job, TextWriter& writer) {
  writer.Hold(kHeldTextLimit, [this, &job] { return CreateScratch(job); }, "write the scratch file");
}

std::unique_ptr<WritableFile> PreviewScratch::CreateScratch(FileJob& job) {
  const FileJob::Operation was = job.step;
  job.step = FileJob::Operation::kCreateScratch;
  std::unique_ptr<WritableFile> file;
  CheckIo(env_.CreateScratch(&file, &scratch_), job.path);
  job.step = was;
  return file;
}

void PreviewScratch::Show(FileJob& job, TextReader& reader, TextWriter& writer, const Preview& preview) {
  if (!writer.IsOpen()) return;  // the text came back as it was
  // What follows a Ctrl-Z, as a commit copies it.
  job.step = FileJob::Operation::kCopy;
  reader.CopyTail(writer);
  text_.clear();
  std::unique_ptr<WritableFile> scratch = writer.Release(&text_);
  job.step = FileJob::Operation::kRead;
  FileText before(reader.File(), job.path);
  if (scratch) {
    FileText after(*scratch_, job.path);
    preview(job.path, before, after);
    (void)scratch->Close();  // only read back, and gone once closed
    scratch_.reset();
  } else {
    HeldText after(text_);
    preview(job.path, before, after);
  }
}

}  // namespace kav
