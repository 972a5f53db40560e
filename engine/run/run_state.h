// The one record of a run: settings, counters and the stop request. It lives
// as long as the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/word_rule.h"

namespace kav {

// The longest file name pattern a run takes, in characters.
inline constexpr std::size_t kWildcardLength = 32;
// How much of a file's start is looked at for a NUL to tell it is binary.
inline constexpr std::size_t kBinaryProbe = 8192;

class PatternPairs;
struct FileEncodings;
class RunDisplay;
class WalkFilter;

struct RunState {
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // Settings of the run.
  bool ConfirmEach = false;
  bool SimulateOnly = false;
  bool Recurse = false;
  const bool IncludeHiddenDirs = false;
  const std::uint16_t ExtraFileAttributes = 0;
  const std::int32_t TickInterval = 100;
  std::string Wildcard;  // at most kWildcardLength characters
  // Set by a front end that wants them; the window keeps the described run.
  bool SkipBinary = false;        // pass over files with a NUL in their first kBinaryProbe bytes
  bool AcceptFileTarget = false;  // the start may name one file, taken whatever its name
  WordRule WordCharacters = WordRule::kAscii;  // what "whole word" takes for a word
  // Paths are the start directory as typed joined with what the walk found,
  // not made absolute (the current directory stays put during the run).
  bool PathsAsTyped = false;
  // Which files and subdirectories the walk takes beyond the name pattern
  // (null: all it lists).
  WalkFilter* Selection = nullptr;
  // The files the run takes, in this order, in place of a walk of the start
  // directory (null: the walk). Each is taken once, however often and by
  // whichever path it is named.
  const std::vector<std::string>* NamedFiles = nullptr;
  // Read the next files on a second thread when simulating, while no
  // question can come between their reading and their handling (no
  // confirmation).
  bool ReadAhead = false;
  // The search texts are patterns, matched by these (null: literal texts).
  const PatternPairs* Patterns = nullptr;
  // How each file's encoding is told (null: every file is bytes).
  const FileEncodings* Encodings = nullptr;

  // Counters and control fields.
  std::int32_t FoundInFile = 0;
  std::int32_t ReplacedInFile = 0;
  std::int32_t TotalFound = 0;
  std::int32_t TotalReplaced = 0;
  std::int32_t TickCounter = 0;
  bool StopRequested = false;
  bool RunInProgress = false;

};

[[noreturn]] void ThrowIntOverflow();

// Adds one to a counter; going beyond 2147483647 raises EIntOverflow.
inline void CheckedIncrement(std::int32_t& counter) {
  std::int32_t next;
  if (__builtin_add_overflow(counter, 1, &next)) ThrowIntOverflow();
  counter = next;
}

// Counts `ticks` ticks (lines passed over together count one each); every
// 101st tick toggles the status label's look and pumps one message. The
// ticks given at once must not go past the next such tick.
void ProgressTick(RunState& state, RunDisplay& window, std::int32_t ticks = 1);

// How many ticks can come before the next one that pumps a message.
inline std::int32_t TicksBeforePump(const RunState& state) {
  return state.TickCounter < state.TickInterval ? state.TickInterval + 1 - state.TickCounter : 1;
}

// Lets at most one pending window message through; never waits.
void PumpOneMessage(RunDisplay& window);

}  // namespace kav
