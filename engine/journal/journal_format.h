// The files of a kept run, as written and as read: the one place that knows
// their grammar (docs/journal-format.md). Every file begins with a version
// line; an all-or-nothing run writes version 3, any other run version 2,
// version 1 is still read and a later one is refused. From version 2 on
// every file ends in a CRC-32C and every log record is framed by its length
// and CRC-32C, so a torn tail, a flipped bit or a hand edit is damage, not
// another record. Parsing never throws and never loops: damage ends the
// trustworthy part of a file and is told to a JournalReporter with the run,
// the file and the line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace kav {

inline constexpr std::string_view kRunFile = "run";
inline constexpr std::string_view kLogFile = "log";
// What a run that ended kept, so that pruning the runs need not read every
// log.
inline constexpr std::string_view kTotalsFile = "totals";
inline constexpr std::string_view kUndoneMark = "undone";  // a folder
// Held by an undo while it works, so that two undos of a run take turns.
inline constexpr std::string_view kUndoLock = "undoing";
// Held by a run from its first kept file to its end, and holding that
// run's process id: no undo, forget or pruning takes a run still going.
// A lock that dies with its process, so a killed run is not going.
inline constexpr std::string_view kRunLock = "running";
// An all-or-nothing run came to its end: whole, or rolled back.
inline constexpr std::string_view kFinishedMark = "finished";  // a folder

// The latest version: written by an all-or-nothing run. Any other run
// writes the one before, which earlier versions of kav still read.
inline constexpr int kJournalVersion = 3;
inline constexpr int kPlainJournalVersion = 2;
inline constexpr int kOldestJournalVersion = 1;  // still read

// Damage found in a kept run: its run, its file, the line (from 1) at which
// the file stops being trusted, and what is wrong there.
struct JournalDamage {
  std::string run;
  std::string file;
  std::size_t line = 0;
  std::string reason;
};

// Where damage is told. Like LevelDB's log::Reader::Reporter.
class JournalReporter {
 public:
  virtual ~JournalReporter() = default;
  virtual void Damage(const JournalDamage& damage) = 0;
};

// A run folder's name: when it began, YYYYMMDD-HHMMSS (a real month, day
// and time of day), and "-NNN" (002 to 999) for a later run of the same
// second. Nothing else in the journal folder is a run.
bool IsRunName(std::string_view name);
// The name of a run begun at `when`, in local time, so that names sort as
// runs follow one another.
std::string RunName(std::chrono::system_clock::time_point when);
// The name under which original `number` is kept in its run's folder.
std::string KeptName(std::uint64_t number);

// The file "run": what the run was.
struct RunHeader {
  int version = kJournalVersion;
  std::int64_t when_ns = 0;  // start, since 1970
  std::string top;           // the run's directory (or file), whole
  std::string pairs;         // search and replace texts, a line each
  // Every file or none: a run that does not finish puts back what it
  // replaced. Written as version 3.
  bool all_or_nothing = false;
};

// The file "totals", of a run that ended: the files it replaced.
struct RunTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;   // of the original texts
  std::uint64_t copied = 0;  // of those kept by copy
};

// A file the run may have replaced.
struct Record {
  std::uint64_t number = 0;
  std::size_t line = 0;  // in the log, for messages
  bool copied = false;
  std::uint32_t mode_before = 0;
  FileInfo original;             // its owner and group among them
  bool has_original_crc = false;  // version 1 has none
  std::uint32_t original_crc = 0;
  // The file the run put in place, once known; before that, the size and
  // CRC-32C of its text (which version 1's one-line records lack).
  bool made = false;
  FileInfo replacement;
  bool has_new_text = true;
  std::uint64_t new_size = 0;
  std::uint32_t new_crc = 0;
  std::string path;  // whole
};

// A log record's kind: the letter after its number.
enum class RecordKind : char {
  kKeptLinked = 'l',  // kept as a second name of the file, to be made
  kKeptCopied = 'c',  // kept as a copy of its text, to be made
  // Version 1 only: kept and made in one record, with the made file's
  // identity in place of the new text's size and CRC.
  kKeptLinkedMade = 'L',
  kKeptCopiedMade = 'C',
  kMade = 'M',     // the file that took the name of a kept one
  kDropped = 'X',  // left as it was: its original goes
};

enum class ReadStatus {
  kRead,          // whole and intact
  kDamaged,       // told to the reporter; what came before is trusted
  kLaterVersion,  // of a later version: not read
  kAbsent,        // no version line of this kind: not a file of ours
};

// Where a file's damage goes: its run and file name beside the reporter.
struct DamageTo {
  JournalReporter* reporter = nullptr;  // null: told to no one
  std::string_view run;
  std::string_view file;
  void operator()(std::size_t line, std::string reason) const;
};

// Of version kJournalVersion for an all-or-nothing run, else
// kPlainJournalVersion; `header.version` is not looked at.
std::string RunText(const RunHeader& header);
// `header->version` is set once the version line is read, whatever follows.
ReadStatus ParseRun(std::string_view text, RunHeader* header, const DamageTo& damage);

// `version` is the run's.
std::string TotalsText(const RunTotals& totals, int version);
ReadStatus ParseTotals(std::string_view text, int version, RunTotals* totals, const DamageTo& damage);

// The log: its version line, then records as they come.
std::string LogHeader(int version);
std::string KeptText(const Record& record);                       // kept, to be made
std::string MadeText(std::uint64_t number, const FileInfo& made);  // made
std::string DroppedText(std::uint64_t number);                     // left as it was

struct LogContents {
  std::vector<Record> records;  // the trusted ones, files not dropped, in order
  ReadStatus status = ReadStatus::kRead;
  // The log ends inside a record: written by a run cut off while writing
  // it, which never relied on it (or a log cut short: the run's totals
  // tell). Not reported.
  bool cut_off = false;
};
// `version` is the run's (its file "run").
LogContents ParseLog(std::string_view text, int version, const DamageTo& damage);

}  // namespace kav
