/*
 * Turns what a run reports into strings of two kinds, lines for people and JSON objects for
 * programs. Nothing is printed here and no state is kept, so the caller writes the result and adds
 * the line break. The lines pass paths through Printable, while the JSON side keeps their exact
 * bytes by way of JsonBytesMember. Both sides take the words for an I/O code from IoErrorText, so
 * a file's line and its object give the same reason.
 */
#include "cli/run_report_text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli/cli_window.h"
#include "engine/errors.h"
#include "platform/code_page.h"
#include "platform/utf8_char.h"

namespace kav::cli {

namespace {

// Packs three bytes into 24 bits and writes them as four digits of six bits. A last group of one
// or two bytes is filled up with zero bits and padded with '=': the single byte 0x4D gives v =
// 0x4D0000, digits 19 and 16, hence "TQ==".
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and its
    // high bits would overwrite those of the byte before it.
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The key is written without escaping, here and in Text, so it must hold nothing that JSON would
// need escaped.
std::string Number(std::string_view key, std::int64_t value) {
  return "\"" + std::string(key) + "\":" + std::to_string(value);
}

std::string Text(std::string_view key, std::string_view value) {
  return "\"" + std::string(key) + "\":" + JsonString(value);
}

// {"path":...,"operation":...,"error":...,"code":...}
std::string FailureJson(const FailureInfo& failure) {
  // The optional members bring their own trailing comma; that works because "error" and "code"
  // follow in every case.
  std::string json = "{";
  if (!failure.path.empty()) json += JsonBytesMember("path", failure.path) + ",";
  if (!failure.operation.empty()) json += Text("operation", failure.operation) + ",";
  std::string message = failure.message;
  if (failure.code != 0 && message == IoErrorMessage(failure.code)) message = IoErrorText(failure.code);
  return json + Text("error", message) + "," + Number("code", failure.code) + "}";
}

}  // namespace

std::string Sentence(const std::string& message) {
  return message.ends_with(')') ? message + "." : WithPeriod(message);
}

// Codes 2 to 5 and 101 are the program's own numbers and must be translated before strerror sees
// them: 5 means EACCES here, whatever errno 5 is on the system. On POSIX other codes are taken as
// an errno of either sign, so -13 and 13 give the same words.
std::string SystemReason(int code) {
  int err = 0;
  switch (code) {
    case 0:
    case 150:  // the file changed: the program's own finding
      return {};
    case 2: err = ENOENT; break;
    case 3: err = ENOTDIR; break;
    case 4: err = EMFILE; break;
    case 5: err = EACCES; break;
    case 32: return "in use by another run";
    case 101: err = ENOSPC; break;
    default:
#ifdef _WIN32
      return {};  // a Windows error number, not an errno
#else
      err = code < 0 ? -code : code;
#endif
  }
  // The text is copied into the returned string at once, as a later strerror call may reuse its
  // buffer.
  return std::strerror(err);
}

// A code with no system reason, such as 150, gives the program's text alone, without empty
// brackets.
std::string IoErrorText(int code) {
  const std::string reason = SystemReason(code);
  return reason.empty() ? IoErrorMessage(code) : IoErrorMessage(code) + " (" + reason + ")";
}

std::string FailureText(const FailureInfo& failure) {
  std::string text;
  if (!failure.path.empty()) text = Printable(failure.path) + ": ";
  if (!failure.operation.empty()) text += failure.operation + " failed: ";
  std::string message = failure.message;
  // An I/O failure's text is the code's: the system's reason goes beside it.
  if (failure.code != 0 && message == IoErrorMessage(failure.code)) message = IoErrorText(failure.code);
  return text + Sentence(message);
}

// Code 0 means that no I/O error occurred and the file is merely of the wrong kind, which `what`
// names.
std::string NotTakenText(const NamedFileNotTaken& file) {
  return file.code != 0 ? IoErrorText(file.code) : file.what + ", not a regular file";
}

std::string FileLine(const FileEvent& event, bool simulate) {
  if (event.outcome == FileOutcome::kBinary) return Printable(event.path) + ": binary, skipped";
  std::string line = Printable(event.path) + ": found " + std::to_string(event.found) +
                     (simulate ? ", would replace " : ", replaced ") + std::to_string(event.replaced);
  switch (event.outcome) {
    // Nothing is added for these two: the counts, with "would replace" in a simulation, already
    // tell the result.
    case FileOutcome::kUnchanged:
    case FileOutcome::kWouldCommit:
      break;
    case FileOutcome::kCommitted:
      line += ", committed";
      break;
    case FileOutcome::kFailed: {
      // Works on a copy, since the event is const and FailureText would put the path in front
      // again.
      FailureInfo own = event.failure;
      own.path.clear();  // the line names it already
      std::string why = FailureText(own);
      // FailureText ends its sentence with a full stop, which has no place inside the brackets:
      // the result reads "not committed (rename failed: File access denied (Permission denied))".
      if (why.ends_with('.')) why.pop_back();
      line += ", not committed (" + why + ")";
      break;
    }
    case FileOutcome::kDropped:
      line += ", not committed (an earlier failure ended the run)";
      break;
    case FileOutcome::kStopped:
      line += simulate ? " (stopped)" : ", not committed (stopped)";
      break;
    case FileOutcome::kBinary:
      break;
  }
  return line;
}

// Walks the text one character at a time; `n` is the length DecodeUtf8 reports, and the loop
// advances by it. Characters of several bytes are copied unchanged, not written as escapes.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    if (DecodeUtf8(text, i, &n) < 0) {
      out += "\\ufffd";
      // Skips a single byte, so decoding resumes at the very next one and a valid character after
      // a bad byte is kept.
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  return out + "\"";
}

// Validity is checked first because JsonString would replace bad bytes and lose them. A reader
// must expect either key: for "path", the lone byte 0xFF gives "path_bytes":"/w==".
std::string JsonBytesMember(std::string_view key, std::string_view bytes) {
  if (IsValidUtf8(bytes)) return Text(key, bytes);
  return "\"" + std::string(key) + "_bytes\":\"" + Base64(bytes) + "\"";
}

std::string FileJson(const FileEvent& event) {
  if (event.outcome == FileOutcome::kBinary) return SkippedJson(event.path, "binary");
  std::string json = "{\"type\":\"file\"," + JsonBytesMember("path", event.path) + "," +
                     Number("found", event.found) + "," + Number("replaced", event.replaced) + "," +
                     Text("outcome", OutcomeName(event.outcome));
  if (event.outcome == FileOutcome::kFailed) json += ",\"failure\":" + FailureJson(event.failure);
  return json + "}";
}

// Has the same leading members as FileJson, with zero counts, so a reader can treat both alike;
// "reason" is added at the end.
std::string SkippedJson(std::string_view path, std::string_view reason) {
  return "{\"type\":\"file\"," + JsonBytesMember("path", path) +
         ",\"found\":0,\"replaced\":0,\"outcome\":\"skipped\"," + Text("reason", reason) + "}";
}

std::string SummaryJson(const RunSummary& summary, const SummaryExtras& extras) {
  // A status other than kDone or kStopped is reported as "failed".
  const char* status = summary.status == RunStatus::kDone      ? "done"
                       : summary.status == RunStatus::kStopped ? "stopped"
                                                               : "failed";
  std::string json = "{\"type\":\"summary\"," + Text("status", status) + ",\"simulate\":" +
                     (summary.simulate ? "true" : "false") + "," +
                     Number("files_changed", summary.files_changed) + "," +
                     Number("found", summary.found) + "," + Number("replaced", summary.replaced) +
                     "," + Number("files_left_unchanged", summary.files_left_unchanged) + "," +
                     Number("found_left_unchanged", summary.found_left_unchanged) + "," +
                     Number("replaced_left_unchanged", summary.replaced_left_unchanged) + "," +
                     Number("files_binary", summary.files_binary) + "," +
                     Number("files_read_only", extras.read_only_skipped) +
                     ",\"failure\":" + (summary.failed ? FailureJson(summary.failure) : "null") +
                     ",\"unlisted_directories\":[";
  // Both arrays are written even when empty, and the comma goes before each element but the first.
  for (std::size_t i = 0; i < summary.unlisted.size(); ++i) {
    const UnlistedDirectory& d = summary.unlisted[i];
    if (i > 0) json += ",";
    json += "{" + JsonBytesMember("path", d.path) + "," + Text("error", IoErrorText(d.code)) +
            "," + Number("code", d.code) + "}";
  }
  json += "],\"files_not_taken\":[";
  for (std::size_t i = 0; i < summary.not_taken.size(); ++i) {
    const NamedFileNotTaken& f = summary.not_taken[i];
    if (i > 0) json += ",";
    json += "{" + JsonBytesMember("path", f.path) + "," + Text("error", NotTakenText(f)) + "," +
            Number("code", f.code) + "}";
  }
  return json + "]}";
}

}  // namespace kav::cli
