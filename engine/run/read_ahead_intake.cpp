#include "engine/run/read_ahead_intake.h"

#include <utility>

#include "engine/text/match_plan.h"
#include "engine/text/text_file.h"
#include "platform/env.h"

namespace kav {

void ReadAheadIntake::Want(const std::shared_ptr<const MatchPlan>& plan, bool count,
                           const std::shared_ptr<Directory>& directory, const std::string& name) {
  if (!ahead_) ahead_ = std::make_unique<ReadAhead>(env_);
  if (plan->Generation() != generation_) {
    ahead_->SetPlan(plan, count);
    generation_ = plan->Generation();
  }
  ahead_->Want(directory, name);
}

bool ReadAheadIntake::TakeEarly(const std::shared_ptr<Directory>& directory, const std::string& name,
                                FileInfo* info) {
  DropEarly();
  if (!ahead_) return false;
  early_directory_ = directory.get();
  early_name_ = name;
  if (!ahead_->Take(directory.get(), name, &file_)) return false;
  *info = file_.file->Info();
  return true;
}

void ReadAheadIntake::DropEarly() {
  if (early_directory_ == nullptr) return;
  early_directory_ = nullptr;
  // Only read: nothing is lost if closing fails. Its buffer is kept for the
  // next file.
  if (file_.file) ahead_->CloseLater(std::move(file_.file));
}

void ReadAheadIntake::Drop() {
  DropEarly();
  if (ahead_) ahead_->Drop();
}

bool ReadAheadIntake::Open(const Directory* directory, const std::string& name, TextReader& reader) {
  bool ahead = false;
  if (early_directory_ == directory && early_name_ == name) {
    early_directory_ = nullptr;
    ahead = file_.file != nullptr;
  } else {
    DropEarly();
    if (ahead_) ahead = ahead_->Take(directory, name, &file_);
  }
  // The reader's buffer until now goes back with the next Take.
  if (ahead) reader.Open(std::move(file_.file), &file_.text);
  return ahead;
}

void ReadAheadIntake::Close(TextReader& reader) {
  if (ahead_) {
    // The reading thread closes it, and nothing is lost if closing fails.
    ahead_->CloseLater(reader.TakeFile());
  } else {
    reader.Close();
  }
}

}  // namespace kav
