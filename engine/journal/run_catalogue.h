// The runs the journal keeps: listed, pruned, forgotten. Only a folder
// named as a run, the user's own, holding a run file with a version line
// counts as a run; nothing else in the journal folder is ever read as one
// or removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/journal/journal_format.h"
#include "platform/env.h"

namespace kav {

struct JournalLimits {
  std::size_t runs = 20;                        // the last runs kept
  std::uint64_t copied_bytes = std::uint64_t{1} << 30;  // originals kept by copy
};

// A run as the journal keeps it.
struct KeptRun {
  std::string id;
  int version = kJournalVersion;
  std::int64_t when_ns = 0;  // start, since 1970
  std::string top;
  std::string pairs;
  std::size_t files = 0;
  std::uint64_t bytes = 0;         // of the original texts
  std::uint64_t copied_bytes = 0;  // of those kept by copy
  bool undone = false;
  bool all_or_nothing = false;
  bool finished = false;  // of an all-or-nothing run: it came to its end
  bool damaged = false;        // its damage was told to the reporter
  bool later_version = false;  // written by a later version: not read
  // A run still going: the process that makes it (-1: not known). Set by
  // ListRuns only.
  std::int64_t process = 0;
};

// Reads the run `id` of `journal`; false when it is no run. With `records`
// (or `verify`) its log is read and checked against its totals; without,
// the totals suffice where the run left them. Damage goes to `reporter`.
bool ReadRun(Env& env, Directory& journal, const std::string& id, KeptRun* run, std::vector<Record>* records,
             bool verify, JournalReporter* reporter);

// The names of the folders that may be runs, oldest first.
std::vector<std::string> RunNames(Env& env, Directory& journal);

// Whether `path` is `folder` or lies inside it (both absolute).
bool AtOrBelow(std::string_view path, std::string_view folder);

// What a plain undo takes back when asked from `folder` (absolute): the
// latest run not undone yet that replaced anything (or whose damage or
// version hides what it did) whose tree holds `folder` or lies inside it.
// The journal is one per user, so the latest run may have been made
// anywhere; kav-cli --undo asks for its current folder, the window's Undo
// for the folder of its directory box.
struct UndoChoice {
  std::string id;  // the run to take back; "" when there is none
  // That run as kept, to be named before it is taken back; its `process`
  // says whether it is still going.
  KeptRun run;
  // The latest run not undone yet, when it is elsewhere and later than
  // `id` (or `id` is ""): not to be taken back unasked. Its id is "" when
  // there is none.
  KeptRun elsewhere;
  // With no run to take back: the latest run for `folder` undone already.
  std::string undone;
};
// *refusal says why a journal folder is not to be trusted (kIoAccessDenied).
IoCode ChooseRunToUndo(Env& env, const std::string& journal_directory, const std::string& folder,
                       UndoChoice* choice, std::string* refusal);

// A kept run's pairs on one line, "'cat' -> 'dog', 'ant' -> 'bee'", from
// its lines (search, replacement, ...), each text as `shown` gives it.
std::string PairsLine(std::string_view lines, std::string (*shown)(std::string_view));

// The runs kept, oldest first, each read whole, its damage told to
// `reporter`. A journal folder that is not to be trusted lists nothing, and
// *refusal says why.
std::vector<KeptRun> ListRuns(Env& env, const std::string& journal_directory, JournalReporter* reporter = nullptr,
                              std::string* refusal = nullptr);

// Drops every kept run; the first failure (kIoAccessDenied with *refusal
// for a journal folder not to be trusted).
IoCode ForgetRuns(Env& env, const std::string& journal_directory, std::string* refusal = nullptr);

// Drops the oldest runs until at most `limits` are kept; `keep` is never
// dropped. Another run's damage does not stop it.
void PruneRuns(Env& env, const std::string& journal_directory, const JournalLimits& limits,
               const std::string& keep);

}  // namespace kav
