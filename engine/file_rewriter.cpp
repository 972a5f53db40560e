#include "engine/file_rewriter.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/errors.h"
#include "engine/line_rewriter.h"
#include "engine/run_state.h"
#include "engine/run_window.h"
#include "engine/text_file.h"
#include "platform/env.h"

namespace kav {
namespace {

// "File access denied" of the I/O code table.
constexpr IoCode kAccessDenied = 5;

}  // namespace

std::string SplitPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(path.substr(0, slash + 1));
}

struct FileRewriter::Impl {
  TextReader reader;  // SourceFile with SourceBuffer
  TextWriter writer;  // TempFile with TempBuffer
  std::string temp_path;
};

namespace {

// Whatever way ProcessFile is left before its commit, both files are
// released and a temporary file it made is removed; the file itself was
// only read.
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
  // The temporary file was removed or has become the file.
  void TempGone() { temp_exists_ = false; }

 private:
  Env& env_;
  TextReader& reader_;
  TextWriter& writer_;
  const std::string& temp_path_;
  bool temp_exists_ = false;
};

}  // namespace

FileRewriter::FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines)
    : state_(state), window_(window), env_(env), lines_(lines), impl_(new Impl) {}

FileRewriter::~FileRewriter() { delete impl_; }

void FileRewriter::ProcessFile(const std::string& path) {
  RunState& state = state_;
  state.ReplacedInFile = 0;
  state.FoundInFile = 0;
  window_.SetLabelText(RunLabel::LFileName, path);
  window_.ShowCounter(RunLabel::LNbReplacedInFile, 0);
  window_.ShowCounter(RunLabel::LNBFoundInFile, 0);
  PumpOneMessage(window_);

  state.DirPart = SplitPath(path);
  Impl& files = *impl_;
  files.temp_path.assign(state.DirPart).append(kTempFileName);
  const bool simulate = state.SimulateOnly;
  std::int32_t line_number = 0;

  std::unique_ptr<ReadableFile> source;
  CheckIo(env_.OpenForRead(path, &source));
  files.reader.Open(std::move(source));
  FilesGuard guard(env_, files.reader, files.writer, files.temp_path);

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
        // temporary file gets the unchanged start of the file, then the line.
        if (std::string_view(path).substr(state.DirPart.size()) == kTempFileName) {
          // Creating the temporary file would remove the very file being read.
          throw EInOutError(kAccessDenied);
        }
        std::unique_ptr<WritableFile> temp;
        CheckIo(env_.CreateFresh(files.temp_path, &temp));
        guard.TempCreated();
        files.writer.Open(std::move(temp));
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
    if (files.writer.IsOpen()) {
      files.writer.Discard();
      guard.TempGone();
      CheckIo(env_.Remove(files.temp_path));
    }
    if (simulate && commit) ++files_changed_;
    return;
  }

  // Commit: the whole text, with the same permission bits (and owner where
  // allowed), on disk before it takes the file's name in one step.
  files.reader.CopyTail(files.writer);
  files.reader.Close();
  FileInfo original;
  CheckIo(env_.Stat(path, &original));
  // Whatever took the file's place meanwhile is not ours to replace.
  if (original.kind != FileKind::kRegular) throw EInOutError(kAccessDenied);
  files.writer.Flush();
  WritableFile& temp = files.writer.file();
  IoCode owner = temp.SetOwner(original.owner, original.group);
  // Giving a file away is the superuser's right only; the rewritten file
  // then belongs to whoever runs the program.
  if (owner != kAccessDenied) CheckIo(owner);
  CheckIo(temp.SetMode(original.mode));
  CheckIo(temp.Sync());
  files.writer.Close();
  CheckIo(env_.RenameOver(files.temp_path, path));
  guard.TempGone();
  ++files_changed_;
  if (has_unsynced_ && unsynced_directory_ != state.DirPart) SyncDirectories();
  unsynced_directory_ = state.DirPart;
  has_unsynced_ = true;
}

void FileRewriter::SyncDirectories() {
  if (!has_unsynced_) return;
  has_unsynced_ = false;
  CheckIo(env_.SyncDirectory(unsynced_directory_));
}

void FileRewriter::SyncDirectoriesQuietly() {
  if (!has_unsynced_) return;
  has_unsynced_ = false;
  env_.SyncDirectory(unsynced_directory_);
}

}  // namespace kav
