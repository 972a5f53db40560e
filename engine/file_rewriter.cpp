#include "engine/file_rewriter.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/commit_queue.h"
#include "engine/errors.h"
#include "engine/line_rewriter.h"
#include "engine/run_state.h"
#include "engine/run_window.h"
#include "engine/text_file.h"
#include "platform/env.h"

namespace kav {

std::string SplitPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(path.substr(0, slash + 1));
}

// A rewritten text up to this size is kept in memory and handed to the
// commits with the file's name, so the next file is read meanwhile; a longer
// one goes on in the temporary file, once its directory has no commit
// waiting.
constexpr std::size_t kHeldTextLimit = std::size_t{1} << 20;

struct FileRewriter::Impl {
  explicit Impl(Env& env) : commits(env) {}

  TextReader reader;  // SourceFile with SourceBuffer
  TextWriter writer;  // TempFile with TempBuffer
  std::string temp_path;
  std::string spare_text;  // room for the next text kept in memory
  CommitQueue commits;
};

namespace {

// Whatever way ProcessFile is left before its commit is handed over, both
// files are released and a temporary file it made is removed; the file
// itself was only read.
class FilesGuard {
 public:
  FilesGuard(Env& env, TextReader& reader, TextWriter& writer, const std::string& temp_path)
      : env_(env), reader_(reader), writer_(writer), temp_path_(temp_path) {}
  FilesGuard(const FilesGuard&) = delete;
  FilesGuard& operator=(const FilesGuard&) = delete;
  ~FilesGuard() {
    writer_.Discard();
    if (temp_exists_) env_.Remove(temp_path_);
    reader_.Discard();
  }

  void TempCreated() { temp_exists_ = true; }
  bool TempExists() const { return temp_exists_; }
  // The temporary file was removed or is handed over.
  void TempGone() { temp_exists_ = false; }

 private:
  Env& env_;
  TextReader& reader_;
  TextWriter& writer_;
  const std::string& temp_path_;
  bool temp_exists_ = false;
};

// Whether a NUL stands in the file's first kBinaryProbe bytes, as grep and
// rg tell a binary file.
bool IsBinary(ReadableFile& file) {
  char start[kBinaryProbe];
  std::size_t have = 0;
  for (;;) {
    std::size_t got = 0;
    CheckIo(file.ReadAt(have, start + have, sizeof start - have, &got));
    if (got == 0) break;
    have += got;
    if (have == sizeof start) break;
  }
  return std::memchr(start, '\0', have) != nullptr;
}

}  // namespace

FileRewriter::FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines)
    : state_(state), window_(window), env_(env), lines_(lines), impl_(new Impl(env)) {}

FileRewriter::~FileRewriter() { delete impl_; }

void FileRewriter::WaitForCommits() { impl_->commits.WaitAll(); }

void FileRewriter::ProcessFile(const std::string& path) {
  RunState& state = state_;
  Impl& files = *impl_;
  // An earlier file failed to commit: the run ends there. Before questions
  // about this file are asked, that earlier file must be done.
  if (state.ConfirmEach) {
    files.commits.WaitAll();
  } else {
    files.commits.RaiseFailure();
  }

  state.ReplacedInFile = 0;
  state.FoundInFile = 0;
  window_.SetLabelText(RunLabel::LFileName, path);
  window_.ShowCounter(RunLabel::LNbReplacedInFile, 0);
  window_.ShowCounter(RunLabel::LNBFoundInFile, 0);
  PumpOneMessage(window_);

  state.DirPart = SplitPath(path);
  files.temp_path.assign(state.DirPart).append(kTempFileName);
  const bool simulate = state.SimulateOnly;
  std::int32_t line_number = 0;

  std::unique_ptr<ReadableFile> source;
  CheckIo(env_.OpenForRead(path, &source));
  if (state.SkipBinary && IsBinary(*source)) {
    ++binary_skipped_;
    return;
  }
  files.reader.Open(std::move(source));
  FilesGuard guard(env_, files.reader, files.writer, files.temp_path);
  auto create_temp = [&]() -> std::unique_ptr<WritableFile> {
    // The name is an earlier file's until its commit is done.
    files.commits.WaitForDirectory(state.DirPart);
    std::unique_ptr<WritableFile> temp;
    CheckIo(env_.CreateFresh(files.temp_path, &temp));
    guard.TempCreated();
    return temp;
  };

  TextLine line;
  while (!state.StopRequested && files.reader.ReadLine(&line)) {
    CheckedIncrement(line_number);
    bool changed = lines_.RewriteLine(line.text, line_number, path);
    // After a stop the file is discarded, so nothing more is written.
    if (!simulate && !state.StopRequested) {
      if (files.writer.IsOpen()) {
        if (changed) {
          files.writer.Write(state.WorkLine);
          files.writer.Write(line.end);
        } else {
          files.writer.Write(line.whole());
        }
      } else if (changed) {
        // The first replacement: only now is there something to write. The
        // new text gets the unchanged start of the file, then the line.
        if (std::string_view(path).substr(state.DirPart.size()) == kTempFileName) {
          // Creating the temporary file would remove the very file being read.
          throw EInOutError(kIoAccessDenied);
        }
        if (state.ConfirmEach) {
          // The user goes on answering only while the text can be written.
          files.writer.Open(create_temp());
        } else {
          files.writer.Hold(kHeldTextLimit, create_temp);
        }
        files.reader.CopyPrefix(line.offset, files.writer);
        files.writer.Write(state.WorkLine);
        files.writer.Write(line.end);
      }
    }
    ProgressTick(state, window_);
  }

  const bool commit = !state.StopRequested && state.ReplacedInFile >= 1;
  if (simulate || !commit || !files.writer.IsOpen()) {
    files.reader.Close();
    files.writer.Discard();
    if (guard.TempExists()) {
      guard.TempGone();
      CheckIo(env_.Remove(files.temp_path));
    }
    if (simulate && commit) ++files_changed_;
    return;
  }

  files.reader.CopyTail(files.writer);
  files.reader.Close();
  std::unique_ptr<WritableFile> temp = files.writer.Release(&files.spare_text);
  files.commits.Submit(path, files.temp_path, state.DirPart, std::move(temp), &files.spare_text);
  guard.TempGone();
  ++files_changed_;
}

void FileRewriter::Finish() { impl_->commits.Finish(); }

void FileRewriter::FinishAfterFailure() { impl_->commits.FinishAfterFailure(); }

}  // namespace kav
