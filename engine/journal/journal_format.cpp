#include "engine/journal/journal_format.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "engine/crc32c.h"

namespace kav {
namespace {

constexpr std::uint64_t kMaxUnsigned = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxVersion = 999999;

std::uint32_t Crc(std::string_view bytes) { return Crc32c(0, bytes.data(), bytes.size()); }

// Fields: numbers in decimal, each followed by a space (or ending its
// line), texts as LENGTH:BYTES so that any byte may stand in a path, and
// checksums as 8 lowercase hexadecimal digits. Every read is bounded by the
// text and checked for overflow: a damaged number fails, never throws, and
// a length never points back.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  std::size_t At() const { return at_; }
  std::string_view Rest() const { return text_.substr(std::min(at_, text_.size())); }
  // The line of the current place, from 1.
  std::size_t Line() const {
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + std::min(at_, text_.size()), '\n'));
  }

  // At least one digit from `from`, at most `max`, then the number's end.
  bool Digits(std::size_t from, std::uint64_t max, std::uint64_t* value) {
    std::size_t end = from;
    std::uint64_t total = 0;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') {
      const std::uint64_t digit = static_cast<std::uint64_t>(text_[end] - '0');
      if (total > (max - digit) / 10) return false;
      total = total * 10 + digit;
      ++end;
    }
    if (end == from || !EndNumber(end)) return false;
    *value = total;
    return true;
  }

  bool Unsigned(std::uint64_t* n, std::uint64_t max = kMaxUnsigned) {
    std::uint64_t value = 0;
    if (!Digits(at_, max, &value)) return false;
    *n = value;
    return true;
  }
  bool Signed(std::int64_t* n) {
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    // The magnitude of the most negative value is one more than the largest.
    const std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t value = 0;
    if (!Digits(at_ + (negative ? 1 : 0), max, &value)) return false;
    *n = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
  }
  bool Text(std::string* text) {
    std::size_t end = at_;
    std::uint64_t length = 0;
    const std::uint64_t room = text_.size() - std::min(at_, text_.size());
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') {
      length = length * 10 + static_cast<std::uint64_t>(text_[end] - '0');
      if (length > room) return false;
      ++end;
    }
    if (end == at_ || end >= text_.size() || text_[end] != ':') return false;
    ++end;
    if (length > text_.size() - end) return false;
    *text = std::string(text_.substr(end, static_cast<std::size_t>(length)));
    at_ = end + static_cast<std::size_t>(length);
    return true;
  }
  bool Hex(std::uint32_t* n) {
    if (text_.size() - std::min(at_, text_.size()) < 8) return false;
    std::uint32_t value = 0;
    for (std::size_t i = at_; i < at_ + 8; ++i) {
      const char c = text_[i];
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else {
        return false;
      }
      value = value << 4 | digit;
    }
    at_ += 8;
    *n = value;
    return true;
  }
  bool Word(std::string_view word) {
    if (text_.substr(std::min(at_, text_.size()), word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  void Skip(std::size_t n) { at_ += n; }

 private:
  // A number ends at a space, which goes with it, or at a line end.
  bool EndNumber(std::size_t end) {
    if (end >= text_.size()) return false;
    if (text_[end] == ' ') {
      at_ = end + 1;
      return true;
    }
    if (text_[end] != '\n') return false;
    at_ = end;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void PutNumber(std::string& out, std::uint64_t n) {
  out += std::to_string(n);
  out += ' ';
}
void PutSigned(std::string& out, std::int64_t n) {
  out += std::to_string(n);
  out += ' ';
}
void PutText(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}
void PutHex(std::string& out, std::uint32_t n) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(n));
  out += hex;
}

void PutInfo(std::string& out, const FileInfo& info) {
  PutNumber(out, info.id.device);
  PutNumber(out, info.id.index);
  PutNumber(out, info.size);
  PutSigned(out, info.modified_ns);
}

bool GetInfo(Fields& f, FileInfo* info) {
  return f.Unsigned(&info->id.device) && f.Unsigned(&info->id.index) && f.Unsigned(&info->size) &&
         f.Signed(&info->modified_ns);
}

// The version line "kav KIND N\n": kRead with *version, kAbsent when the
// text does not begin with "kav KIND ".
ReadStatus ParseVersion(Fields& f, std::string_view kind, int* version, const DamageTo& damage) {
  if (!f.Word("kav ") || !f.Word(kind) || !f.Word(" ")) return ReadStatus::kAbsent;
  std::uint64_t n = 0;
  if (!f.Unsigned(&n, kMaxVersion) || !f.Word("\n") || n < static_cast<std::uint64_t>(kOldestJournalVersion)) {
    damage(1, "no valid version line");
    return ReadStatus::kDamaged;
  }
  *version = static_cast<int>(n);
  return n > static_cast<std::uint64_t>(kJournalVersion) ? ReadStatus::kLaterVersion : ReadStatus::kRead;
}

// The last line of a file of version 2: "crc " and the CRC-32C of every
// byte before it.
bool CheckCrcLine(Fields& f, std::string_view text, const DamageTo& damage) {
  const std::size_t covered = f.At();
  std::uint32_t crc = 0;
  if (!f.Word("crc ") || !f.Hex(&crc) || !f.Word("\n") || !f.AtEnd()) {
    damage(f.Line(), "no valid checksum line");
    return false;
  }
  if (crc != Crc(text.substr(0, covered))) {
    damage(1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + covered, '\n')),
           "does not match its checksum");
    return false;
  }
  return true;
}

// A log record's body, as version 1 writes it whole on its line and later
// versions frame it.
bool ParseRecord(Fields& f, int version, RecordKind* kind, Record* r) {
  if (!f.Unsigned(&r->number)) return false;
  if (f.Word("M ")) {
    *kind = RecordKind::kMade;
    return GetInfo(f, &r->replacement) && f.Word("\n");
  }
  if (f.Word("X\n")) {
    *kind = RecordKind::kDropped;
    return true;
  }
  const std::string_view kinds = version >= 2 ? "lc" : "lcLC";
  const std::string_view rest = f.Rest();
  if (rest.size() < 2 || rest[1] != ' ' || kinds.find(rest[0]) == std::string_view::npos) return false;
  *kind = static_cast<RecordKind>(rest[0]);
  f.Skip(2);
  r->copied = *kind == RecordKind::kKeptCopied || *kind == RecordKind::kKeptCopiedMade;
  const bool whole = *kind == RecordKind::kKeptLinkedMade || *kind == RecordKind::kKeptCopiedMade;
  std::uint64_t mode, owner, group, crc;
  if (!f.Unsigned(&mode, 07777) || !f.Unsigned(&owner, kMaxU32) || !f.Unsigned(&group, kMaxU32) ||
      !GetInfo(f, &r->original)) {
    return false;
  }
  if (version >= 2) {
    if (!f.Unsigned(&crc, kMaxU32)) return false;
    r->has_original_crc = true;
    r->original_crc = static_cast<std::uint32_t>(crc);
  }
  if (whole) {
    if (!GetInfo(f, &r->replacement)) return false;
    r->made = true;
    r->has_new_text = false;
  } else {
    if (!f.Unsigned(&r->new_size) || !f.Unsigned(&crc, kMaxU32)) return false;
    r->new_crc = static_cast<std::uint32_t>(crc);
  }
  if (!f.Text(&r->path) || !f.Word("\n")) return false;
  r->mode_before = static_cast<std::uint32_t>(mode);
  r->original.kind = FileKind::kRegular;
  r->original.owner = static_cast<std::uint32_t>(owner);
  r->original.group = static_cast<std::uint32_t>(group);
  return true;
}

}  // namespace

void DamageTo::operator()(std::size_t line, std::string reason) const {
  if (reporter) reporter->Damage(JournalDamage{std::string(run), std::string(file), line, std::move(reason)});
}

bool IsRunName(std::string_view name) {
  auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  };
  auto number = [&](std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (name[i] - '0');
    return n;
  };
  if (name.size() != 15 && name.size() != 19) return false;
  if (!digits(0, 8) || name[8] != '-' || !digits(9, 6)) return false;
  // A moment of the calendar and the clock (a leap second included).
  const int month = number(4, 2), day = number(6, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (number(9, 2) > 23 || number(11, 2) > 59 || number(13, 2) > 60) return false;
  // A later run of the same second is the second, third, ... of it.
  return name.size() == 15 || (name[15] == '-' && digits(16, 3) && number(16, 3) >= 2);
}

std::string RunName(std::chrono::system_clock::time_point when) {
  return LocalTimeText(std::chrono::system_clock::to_time_t(when), "%Y%m%d-%H%M%S");
}

std::string KeptName(std::uint64_t number) { return std::to_string(number); }

std::string RunText(const RunHeader& header) {
  const int version = header.all_or_nothing ? kJournalVersion : kPlainJournalVersion;
  std::string out = "kav run " + std::to_string(version) + "\nwhen ";
  out += std::to_string(header.when_ns);
  out += "\ntop ";
  PutText(out, header.top);
  out += "\npairs ";
  PutText(out, header.pairs);
  if (version >= 3) out += header.all_or_nothing ? "\nall-or-nothing 1" : "\nall-or-nothing 0";
  out += "\ncrc ";
  PutHex(out, Crc(std::string_view(out).substr(0, out.size() - 4)));
  out += '\n';
  return out;
}

ReadStatus ParseRun(std::string_view text, RunHeader* header, const DamageTo& damage) {
  Fields f(text);
  ReadStatus status = ParseVersion(f, "run", &header->version, damage);
  if (status != ReadStatus::kRead) return status;
  if (!f.Word("when ") || !f.Signed(&header->when_ns) || !f.Word("\ntop ") || !f.Text(&header->top) ||
      !f.Word("\npairs ") || !f.Text(&header->pairs)) {
    damage(f.Line(), "a field is missing or damaged");
    return ReadStatus::kDamaged;
  }
  std::uint64_t all_or_nothing = 0;
  if (header->version >= 3 && (!f.Word("\nall-or-nothing ") || !f.Unsigned(&all_or_nothing, 1))) {
    damage(f.Line(), "a field is missing or damaged");
    return ReadStatus::kDamaged;
  }
  header->all_or_nothing = all_or_nothing != 0;
  if (header->version >= 2 && (!f.Word("\n") || !CheckCrcLine(f, text, damage))) return ReadStatus::kDamaged;
  return ReadStatus::kRead;
}

std::string TotalsText(const RunTotals& totals, int version) {
  std::string out = "kav totals " + std::to_string(version) + "\nfiles " + std::to_string(totals.files) +
                    "\nbytes " + std::to_string(totals.bytes) + "\ncopied " + std::to_string(totals.copied) + "\n";
  out += "crc ";
  PutHex(out, Crc(std::string_view(out).substr(0, out.size() - 4)));
  out += '\n';
  return out;
}

ReadStatus ParseTotals(std::string_view text, int version, RunTotals* totals, const DamageTo& damage) {
  Fields f(text);
  int own = 0;
  ReadStatus status = ParseVersion(f, "totals", &own, damage);
  if (status == ReadStatus::kAbsent) {
    damage(1, "no version line");
    return ReadStatus::kDamaged;
  }
  if (status != ReadStatus::kRead) return status;
  if (own != version) {
    damage(1, "not of the run's version");
    return ReadStatus::kDamaged;
  }
  if (!f.Word("files ") || !f.Unsigned(&totals->files) || !f.Word("\nbytes ") || !f.Unsigned(&totals->bytes) ||
      !f.Word("\ncopied ") || !f.Unsigned(&totals->copied) || !f.Word("\n")) {
    damage(f.Line(), "a field is missing or damaged");
    return ReadStatus::kDamaged;
  }
  if (version >= 2 ? !CheckCrcLine(f, text, damage) : !f.AtEnd()) {
    if (version < 2) damage(f.Line(), "more than the totals");
    return ReadStatus::kDamaged;
  }
  return ReadStatus::kRead;
}

std::string LogHeader(int version) { return "kav log " + std::to_string(version) + "\n"; }

namespace {

// A record of version 2: its length and CRC-32C, then the record itself.
std::string Framed(const std::string& record) {
  std::string out;
  PutNumber(out, record.size());
  PutHex(out, Crc(record));
  out += ' ';
  out += record;
  return out;
}

}  // namespace

std::string KeptText(const Record& r) {
  std::string out;
  PutNumber(out, r.number);
  out += r.copied ? "c " : "l ";
  PutNumber(out, r.mode_before);
  PutNumber(out, r.original.owner);
  PutNumber(out, r.original.group);
  PutInfo(out, r.original);
  PutNumber(out, r.original_crc);
  PutNumber(out, r.new_size);
  PutNumber(out, r.new_crc);
  PutText(out, r.path);
  out += '\n';
  return Framed(out);
}

std::string MadeText(std::uint64_t number, const FileInfo& made) {
  std::string out;
  PutNumber(out, number);
  out += "M ";
  PutInfo(out, made);
  out.back() = '\n';
  return Framed(out);
}

std::string DroppedText(std::uint64_t number) { return Framed(std::to_string(number) + " X\n"); }

namespace {

// The log's framing, apart from what its records mean (as LevelDB's
// ReadPhysicalRecord is apart from ReadRecord): it hands out one record's
// bytes at a time and tells a torn tail, which a run cut off while writing
// never relied on, from damage. Version 1 has no frames: a record ends where
// its grammar ends, and only a last line without its end is torn.
class LogFrames {
 public:
  enum class Next {
    kRecord,   // *body is the next record's, from line Line()
    kEnd,      // no more
    kTorn,     // the rest is a record cut off while written
    kDamaged,  // *reason says why; nothing from Line() on is trusted
  };

  LogFrames(std::string_view text, std::size_t at, int version) : f_(text), text_(text), version_(version) {
    f_.Skip(at);
    start_ = at;
    line_ = f_.Line();
  }

  // The line (from 1) the record last handed out, or the damage, begins on.
  std::size_t Line() const { return line_; }

  Next Read(std::string_view* body, const char** reason) {
    line_ += static_cast<std::size_t>(std::count(text_.begin() + start_, text_.begin() + f_.At(), '\n'));
    start_ = f_.At();
    if (f_.AtEnd()) return Next::kEnd;
    // Whatever follows has no line end: the last write of a run cut off.
    const bool last = f_.Rest().find('\n') == std::string_view::npos;
    if (version_ < 2) {
      Fields record(f_.Rest());
      RecordKind kind;
      Record scratch;
      if (!ParseRecord(record, version_, &kind, &scratch)) return Torn(last, "a record is not of the log's grammar", reason);
      *body = f_.Rest().substr(0, record.At());
      f_.Skip(body->size());
      return Next::kRecord;
    }
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    if (!f_.Unsigned(&length) || !f_.Hex(&crc) || !f_.Word(" ")) return Torn(last, "a record's frame is damaged", reason);
    if (length > f_.Rest().size()) return Next::kTorn;
    *body = f_.Rest().substr(0, static_cast<std::size_t>(length));
    if (Crc(*body) != crc) {
      *reason = "a record does not match its checksum";
      return Next::kDamaged;
    }
    f_.Skip(body->size());
    return Next::kRecord;
  }

 private:
  static Next Torn(bool last, const char* why, const char** reason) {
    if (last) return Next::kTorn;
    *reason = why;
    return Next::kDamaged;
  }

  Fields f_;
  std::string_view text_;
  int version_;
  std::size_t start_ = 0;
  std::size_t line_ = 1;
};

}  // namespace

LogContents ParseLog(std::string_view text, int version, const DamageTo& damage) {
  LogContents log;
  std::unordered_map<std::uint64_t, std::size_t> at;
  std::unordered_set<std::uint64_t> dropped;
  Fields f(text);
  auto damaged = [&](std::size_t line, std::string reason) {
    damage(line, std::move(reason));
    log.status = ReadStatus::kDamaged;
  };
  if (version >= 2 && !f.AtEnd()) {
    // A version line itself cut off is a run cut off at its first write.
    if (text.size() < LogHeader(version).size() && LogHeader(version).starts_with(text)) {
      log.cut_off = true;
      return log;
    }
    int own = 0;
    const ReadStatus status = ParseVersion(f, "log", &own, damage);
    if (status == ReadStatus::kAbsent) damage(1, "no version line");
    if (status == ReadStatus::kRead || status == ReadStatus::kLaterVersion) {
      if (own != version) damage(1, "not of the run's version");
    }
    if (status != ReadStatus::kRead || own != version) {
      log.status = ReadStatus::kDamaged;
      return log;
    }
  }
  LogFrames frames(text, f.At(), version);
  for (;;) {
    std::string_view body;
    const char* reason = "";
    const LogFrames::Next next = frames.Read(&body, &reason);
    if (next == LogFrames::Next::kEnd) break;
    if (next == LogFrames::Next::kTorn) {
      log.cut_off = true;
      break;
    }
    if (next == LogFrames::Next::kDamaged) {
      damaged(frames.Line(), reason);
      break;
    }
    Fields fields(body);
    RecordKind kind;
    Record r;
    if (!ParseRecord(fields, version, &kind, &r) || !fields.AtEnd()) {
      damaged(frames.Line(), "a record is not of the log's grammar");
      break;
    }
    if (kind == RecordKind::kMade) {
      auto kept = at.find(r.number);
      if (kept != at.end()) {
        log.records[kept->second].replacement = r.replacement;
        log.records[kept->second].made = true;
      }
      continue;
    }
    if (kind == RecordKind::kDropped) {
      dropped.insert(r.number);
      continue;
    }
    if (r.path.empty() || r.path.find('\0') != std::string::npos) {
      damaged(frames.Line(), "a record's path is not a path");
      break;
    }
    if (at.count(r.number) != 0) {
      damaged(frames.Line(), "a record's number is taken");
      break;
    }
    r.line = frames.Line();
    at[r.number] = log.records.size();
    log.records.push_back(std::move(r));
  }
  std::erase_if(log.records, [&](const Record& r) { return dropped.count(r.number) != 0; });
  return log;
}

}  // namespace kav
