// The files a run names before their turn, read meanwhile on a second
// thread, and taken over from it when their turn comes (or, for their facts,
// just before).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/text/read_ahead.h"

namespace kav {

class Env;
class Directory;
class MatchPlan;
class TextReader;
struct FileInfo;

class ReadAheadIntake {
 public:
  explicit ReadAheadIntake(Env& env) : env_(env) {}
  ReadAheadIntake(const ReadAheadIntake&) = delete;
  ReadAheadIntake& operator=(const ReadAheadIntake&) = delete;

  // The file `name` of `directory` is the next to be handled, matched with
  // `plan`; `count`: its lines are counted on the reading thread too.
  void Want(const std::shared_ptr<const MatchPlan>& plan, bool count, const std::shared_ptr<Directory>& directory,
            const std::string& name);
  // Takes that file over ahead of its turn, for its facts (*info); false
  // when it was not read ahead. Either way it is not taken again.
  bool TakeEarly(const std::shared_ptr<Directory>& directory, const std::string& name, FileInfo* info);
  // Forgets the files named and a file taken early.
  void Drop();

  // Opens `reader` on the file `name` of `directory` as it was read ahead
  // (or taken early); false when it was not, and the caller opens it.
  bool Open(const Directory* directory, const std::string& name, TextReader& reader);
  // Closes the file of `reader`, which was only read.
  void Close(TextReader& reader);

 private:
  // Closes a file taken early and not handled.
  void DropEarly();

  Env& env_;
  // Made when first wanted.
  std::unique_ptr<ReadAhead> ahead_;
  ReadAheadFile file_;
  std::uint64_t generation_ = 0;  // of the plan last told to ahead_
  // The file early_name_ of early_directory_ (null: none) was taken before
  // its turn, into file_ when it was read ahead.
  const Directory* early_directory_ = nullptr;
  std::string early_name_;
};

}  // namespace kav
