// The words kav-cli reports a run in: a line per file, the summary line, and
// the same as JSON objects, one per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/run/run_summary.h"

namespace kav::cli {

// The system's words for an I/O code ("Permission denied"), or "" when
// the program's own text says it all.
std::string SystemReason(int code);
// The program's text for an I/O code with the system's reason beside it:
// "File access denied (Permission denied)".
std::string IoErrorText(int code);

// The message with a full stop, as WithPeriod gives it, also after the
// reason in brackets.
std::string Sentence(const std::string& message);

// "PATH: found 2, replaced 2, committed", and the like.
std::string FileLine(const FileEvent& event, bool simulate);

// Why a named file was not taken: "File not found (No such file or
// directory)", "a directory, not a regular file".
std::string NotTakenText(const NamedFileNotTaken& file);

// "PATH: rename failed: File access denied.", or the message alone when the
// failure concerns no file.
std::string FailureText(const FailureInfo& failure);

// JSON objects, without the line break.
std::string FileJson(const FileEvent& event);
std::string SkippedJson(std::string_view path, std::string_view reason);
std::string SummaryJson(const RunSummary& summary, const SummaryExtras& extras = {});

// A JSON member for a path or other file system bytes: "key":"text" when
// they are UTF-8, else "key_bytes":"<base64>" so no byte is lost.
std::string JsonBytesMember(std::string_view key, std::string_view bytes);
// A JSON string of UTF-8 text (invalid sequences become U+FFFD).
std::string JsonString(std::string_view text);

}  // namespace kav::cli
