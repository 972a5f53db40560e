#include "engine/commit/replace_file.h"

#include <chrono>
#include <thread>
#include <utility>

namespace kav {

IoCode CreateTemporaryWaiting(Env& env, Directory& dir, std::string_view name,
                              std::unique_ptr<WritableFile>* file, const std::function<bool()>& give_up) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
  for (;;) {
    IoCode code = env.CreateTemporary(dir, name, file);
    if (code != kIoInUse || give_up() || Clock::now() >= deadline) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void DiscardTemporary(std::unique_ptr<WritableFile> temp) {
  if (!temp) return;
  (void)temp->Remove();  // the failure that made it useless is what counts
  (void)temp->Close();   // only releases
}

IoCode FinishReplace(Directory& dir, std::string_view name, std::unique_ptr<WritableFile> temp, Env& env,
                     const ReplaceSteps& steps, const char** operation) {
  IoCode code = kIoOk;
  const char* unused = "";
  if (!operation) operation = &unused;
  // Names the step about to be taken, so a failure says which it was.
  auto step = [&](const char* what) {
    if (code == kIoOk) *operation = what;
    return code == kIoOk;
  };
  // The whole text, with the same permission bits (and owner where
  // allowed) and attributes, on disk before it takes the file's name.
  if (const FileMetadata* m = steps.metadata) {
    if (step("set owner")) {
      IoCode owner = temp->SetOwner(m->owner, m->group);
      // Giving a file away is the superuser's right only; the new text then
      // belongs to whoever runs the program.
      if (owner != kIoAccessDenied) code = owner;
    }
    if (step("set permissions")) code = temp->SetMode(m->mode);
    // The access control list after the bits, which would otherwise redraw
    // its mask.
    if (m->attributes && !m->attributes->empty() && step("copy attributes")) {
      code = temp->SetAttributes(*m->attributes);
    }
  }
  if (step("sync")) code = steps.sync ? steps.sync(*temp) : temp->Sync();

  // Only the very file that was read is replaced: whatever took its place,
  // or wrote to it, since is not ours to overwrite.
  if (const FileInfo* expected = steps.expected) {
    FileInfo now;
    if (step("check the file")) code = env.Stat(dir, name, &now);
    if (code == kIoOk && now.kind != FileKind::kRegular) code = kIoAccessDenied;
    if (code == kIoOk && !SameVersion(now, *expected)) code = kIoChanged;
    if (steps.keep_bits_changed_since && now.mode != expected->mode && step("set permissions")) {
      code = temp->SetMode(now.mode);
    }
  }
  if (code == kIoOk && steps.before_rename) code = steps.before_rename(*temp);
  if (step("rename")) code = temp->RenameOver(name);

  if (code != kIoOk) {
    DiscardTemporary(std::move(temp));
  } else {
    // Synced and in place: closing only releases.
    (void)temp->Close();
  }
  return code;
}

}  // namespace kav
