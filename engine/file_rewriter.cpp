#include "engine/file_rewriter.h"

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
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return std::string(path.substr(0, end));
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
  std::string spare_text;  // room for the next text kept in memory
  CommitQueue commits;
};

namespace {

// Whatever way ProcessFile is left before its commit is handed over, both
// files are released and a temporary file it made is removed; the file
// itself was only read.
class FilesGuard {
 public:
  FilesGuard(TextReader& reader, TextWriter& writer) : reader_(reader), writer_(writer) {}
  FilesGuard(const FilesGuard&) = delete;
  FilesGuard& operator=(const FilesGuard&) = delete;
  ~FilesGuard() {
    writer_.Discard();
    reader_.Discard();
  }

 private:
  TextReader& reader_;
  TextWriter& writer_;
};

// The run was stopped while the temporary name was held by another run.
struct StoppedWaiting {};

}  // namespace

FileRewriter::FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines)
    : state_(state), window_(window), env_(env), lines_(lines), impl_(new Impl(env)) {}

FileRewriter::~FileRewriter() { delete impl_; }

void FileRewriter::WaitForCommits() { impl_->commits.WaitAll(); }

void FileRewriter::ProcessFile(const std::string& path) {
  std::string directory = SplitPath(path);
  if (directory.empty()) directory = ".";
  std::shared_ptr<Directory> dir;
  CheckIo(env_.OpenDirectory(directory, &dir), path);
  ProcessFile(dir, path);
}

void FileRewriter::ProcessFile(const std::shared_ptr<Directory>& directory, const std::string& path) {
  try {
    Rewrite(directory, path);
  } catch (const StoppedWaiting&) {
    // Left untouched, as a stop leaves the file in hand.
  } catch (const EInOutError& e) {
    if (!e.Path().empty()) throw;
    // Reading and writing the file in hand: it is the one that failed.
    throw EInOutError(e.Code(), path);
  }
}

void FileRewriter::Rewrite(const std::shared_ptr<Directory>& directory, const std::string& path) {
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
  const std::string name = path.substr(state.DirPart.size());
  const bool simulate = state.SimulateOnly;
  std::int32_t line_number = 0;

  std::unique_ptr<ReadableFile> source;
  CheckIo(env_.OpenForRead(*directory, name, &source), path);
  files.reader.Open(std::move(source));
  FilesGuard guard(files.reader, files.writer);
  auto create_temp = [&]() -> std::unique_ptr<WritableFile> {
    // The name is an earlier file's until its commit is done, and may be
    // another run's for a while.
    files.commits.WaitForDirectory(state.DirPart);
    std::unique_ptr<WritableFile> temp;
    IoCode code = CreateTemporaryWaiting(env_, *directory, kTempFileName, &temp, [&] {
      PumpOneMessage(window_);
      return state.StopRequested;
    });
    if (code == kIoInUse && state.StopRequested) throw StoppedWaiting();
    CheckIo(code, path);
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
        if (name == kTempFileName) {
          // Creating the temporary file would remove the very file being read.
          throw EInOutError(kIoAccessDenied, path);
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
    CheckIo(files.writer.Abandon(), path);
    if (simulate && commit) ++files_changed_;
    return;
  }

  CommitQueue::Target target;
  target.dir = directory;
  target.directory = state.DirPart;
  target.name = name;
  target.path = path;
  target.source = files.reader.File().Info();
  // What belongs to the file goes with its new text.
  CheckIo(files.reader.File().ReadAttributes(&target.attributes), path);
  files.reader.CopyTail(files.writer);
  files.reader.Close();
  std::unique_ptr<WritableFile> temp = files.writer.Release(&files.spare_text);
  files.commits.Submit(std::move(target), std::move(temp), &files.spare_text);
  ++files_changed_;
}

void FileRewriter::Finish() { impl_->commits.Finish(); }

void FileRewriter::FinishAfterFailure() { impl_->commits.FinishAfterFailure(); }

}  // namespace kav
