// The one way a file is replaced: a temporary file of its directory takes
// the whole new text, the metadata of the file it replaces, goes to disk,
// and, if the file is still the one that was read, takes its name in one
// step. A commit, an undo and the journal's own files all end this way, so
// that there is never a moment in which a file is missing, half written or
// stripped of what belongs to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/env.h"

namespace kav {

// The temporary name of a directory: one run's at a time.
inline constexpr std::string_view kTempFileName = "_KAVTMP_.$$$";

// Creates the temporary file `name` in `dir`. While another run holds the
// name, waits for it to be done (polling, since that run is another
// process), until `give_up` says so or a minute has passed: then kIoInUse.
IoCode CreateTemporaryWaiting(Env& env, Directory& dir, std::string_view name,
                              std::unique_ptr<WritableFile>* file, const std::function<bool()>& give_up);

// What the new text takes from the file it replaces.
struct FileMetadata {
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0, group = 0;  // where allowed: only the superuser gives a file away
  const ExtendedAttributes* attributes = nullptr;  // the ACL and user attributes; null: none
};

struct ReplaceSteps {
  // Null for a file of the program's own (the journal's), which keeps the
  // temporary file's owner-only bits.
  const FileMetadata* metadata = nullptr;
  // The file as it was read: only that very file is replaced (kIoChanged,
  // or kIoAccessDenied when no regular file has the name now). Null: the
  // name is the program's own, whatever holds it.
  const FileInfo* expected = nullptr;
  // Permission bits changed by hand since the file was read stand.
  bool keep_bits_changed_since = false;
  // Puts the text and its metadata on disk; null: the file's own Sync.
  std::function<IoCode(WritableFile& temp)> sync;
  // The last step before the rename (the journal puts the original on
  // disk); a failure leaves the file as it is.
  std::function<IoCode(WritableFile& temp)> before_rename;
};

// Ends the replace of `name` in `dir` by `temp`, which holds the whole new
// text: metadata, sync, check, `before_rename`, rename. On any failure the
// temporary file is removed; either way it is released. The step that
// failed goes to *operation ("set owner", "set permissions", "copy
// attributes", "sync", "check the file", "rename"; not touched on success
// or for `before_rename`'s failure). Syncing the directory after the
// rename is the caller's, who may sync many renames at once.
IoCode FinishReplace(Directory& dir, std::string_view name, std::unique_ptr<WritableFile> temp,
                     Env& env, const ReplaceSteps& steps, const char** operation = nullptr);

// Gives up a temporary file that is not to replace anything: removed while
// still held, so that the name is never another run's, then released.
void DiscardTemporary(std::unique_ptr<WritableFile> temp);

}  // namespace kav
