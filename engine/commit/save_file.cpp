/*
 * Bytes are pulled piece by piece into a temporary file beside the target, and FinishReplace then
 * renames it over the target's name. The inner routine returns I/O codes and records the phase it
 * had reached; SaveFile turns that phase into one of two exceptions, so the code itself does not
 * reach the caller.
 */
#include "engine/commit/save_file.h"

#include <memory>
#include <utility>

#include "engine/commit/replace_file.h"
#include "engine/errors.h"
#include "platform/resolved_path.h"

namespace kav {

namespace {

enum class SaveStep { kCreate, kWrite };

IoCode Save(Env& env, const std::string& name, const std::function<std::string_view()>& next, SaveStep* step) {
  *step = SaveStep::kCreate;
  const std::string target = ResolvedPath(name);
  const std::string folder = SplitPath(target);
  const std::string base = target.substr(folder.size());
  std::shared_ptr<Directory> dir;
  if (IoCode code = env.OpenDirectory(folder.empty() ? "." : folder, &dir)) return code;
  FileInfo old;
  FileMetadata metadata{NewFileMode()};
  if (IoCode code = env.Stat(*dir, base, &old); code == kIoOk) {
    // Replacing the name would not ask what writing the file asks.
    if (old.kind != FileKind::kRegular || !(old.mode & 0200)) return kIoAccessDenied;
    metadata = FileMetadata{old.mode, old.owner, old.group};
  } else if (code != kIoFileNotFound) {
    return code;
  }
  std::unique_ptr<WritableFile> temp;
  // Tried once: if another run holds the temporary name, the save ends here as a create failure,
  // without the polling of CreateTemporaryWaiting.
  if (IoCode code = env.CreateTemporary(*dir, kTempFileName, &temp)) return code;
  *step = SaveStep::kWrite;
  IoCode code = kIoOk;
  try {
    // A piece is written before the next is asked for, so `next` may reuse its buffer. An empty
    // first piece leaves an empty file.
    std::string_view bytes = next();
    while (code == kIoOk && !bytes.empty()) {
      code = temp->Write(bytes.data(), bytes.size());
      if (code == kIoOk) bytes = next();
    }
  } catch (...) {
    DiscardTemporary(std::move(temp));
    throw;
  }
  if (code != kIoOk) {
    DiscardTemporary(std::move(temp));
    return code;
  }
  ReplaceSteps steps;
  steps.metadata = &metadata;
  if ((code = FinishReplace(*dir, base, std::move(temp), env, steps)) != kIoOk) return code;
  return env.SyncDirectory(*dir);
}

}  // namespace

void SaveFile(Env& env, const std::string& name, const std::function<std::string_view()>& next) {
  SaveStep step;
  if (Save(env, name, next, &step) == kIoOk) return;
  if (step == SaveStep::kCreate) throw EFCreateError(name);
  throw EWriteError();
}

void SavePairsFile(Env& env, const std::string& name, std::string_view text, PairsEncoding encoding) {
  const std::string bytes = EncodePairsFile(text, encoding);
  std::string_view rest = bytes;
  // The first call hands over the whole text and the second gives the empty view that ends the
  // loop.
  SaveFile(env, name, [&rest] { return std::exchange(rest, std::string_view()); });
}

}  // namespace kav
