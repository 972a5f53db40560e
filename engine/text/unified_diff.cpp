#include "engine/text/unified_diff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kav {
namespace {

constexpr std::size_t kContext = 3;

// The lines of a text, each with its LF (the last may have none).
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A run of lines [old_begin, old_end) replaced by [new_begin, new_end).
struct Change {
  std::size_t old_begin, old_end, new_begin, new_end;
};

// A rewrite keeps every line where it was (no text holds an LF), so lines
// are compared pair by pair; should the counts differ all the same, what
// lies between the common start and end is one change.
std::vector<Change> ChangesOf(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<Change> changes;
  if (a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size();) {
      if (a[i] == b[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < a.size() && a[j] != b[j]) ++j;
      changes.push_back({i, j, i, j});
      i = j;
    }
    return changes;
  }
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  changes.push_back({head, a.size() - tail, head, b.size() - tail});
  return changes;
}

std::string QuotedName(std::string_view name) {
  bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == ' ' || c == '"' || c == '\\';
  });
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\t': quoted += "\\t"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", u);
          quoted += octal;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// A side's name: "a/" or "b/" and the path with '/' between folders, as
// patch and git apply read it on every system. On Windows '\\' separates
// folders and is never part of a name.
std::string SideName(std::string_view side, std::string_view path) {
  std::string name(side);
  name += path;
#ifdef _WIN32
  std::replace(name.begin(), name.end(), '\\', '/');
#endif
  return QuotedName(name);
}

// "start,count" of a hunk side; an empty side names the line before it.
std::string Range(std::size_t begin, std::size_t count) {
  std::size_t start = count == 0 ? begin : begin + 1;
  if (count == 1) return std::to_string(start);
  return std::to_string(start) + "," + std::to_string(count);
}

class Writer {
 public:
  explicit Writer(DiffColors colors) : colors_(colors) {}

  void Header(std::string_view text) { Colored("\x1b[1m", text); }
  void HunkHeader(std::string_view text) { Colored("\x1b[36m", text); }
  void Line(char mark, std::string_view line) {
    const bool has_end = !line.empty() && line.back() == '\n';
    std::string_view text = has_end ? line.substr(0, line.size() - 1) : line;
    const char* color = mark == '-' ? "\x1b[31m" : mark == '+' ? "\x1b[32m" : nullptr;
    if (colors_.enabled && color) out_ += color;
    out_ += mark;
    out_ += text;
    if (colors_.enabled && color) out_ += "\x1b[m";
    out_ += '\n';
    if (!has_end) out_ += "\\ No newline at end of file\n";
  }
  std::string Take() { return std::move(out_); }

 private:
  void Colored(const char* color, std::string_view text) {
    if (colors_.enabled) out_ += color;
    out_ += text;
    if (colors_.enabled) out_ += "\x1b[m";
    out_ += '\n';
  }

  DiffColors colors_;
  std::string out_;
};

}  // namespace

std::string UnifiedDiff(std::string_view path, std::string_view before, std::string_view after, DiffColors colors) {
  if (before == after) return {};
  const std::vector<std::string_view> a = LinesOf(before), b = LinesOf(after);
  const std::vector<Change> changes = ChangesOf(a, b);

  Writer out(colors);
  out.Header("--- " + SideName("a/", path));
  out.Header("+++ " + SideName("b/", path));
  for (std::size_t first = 0; first < changes.size();) {
    // Changes whose contexts touch or overlap share a hunk.
    std::size_t last = first;
    while (last + 1 < changes.size() && changes[last + 1].old_begin - changes[last].old_end <= 2 * kContext) ++last;
    const Change& c0 = changes[first];
    const Change& c1 = changes[last];
    const std::size_t lead = std::min(kContext, c0.old_begin);
    const std::size_t trail = std::min(kContext, a.size() - c1.old_end);
    const std::size_t old_begin = c0.old_begin - lead, new_begin = c0.new_begin - lead;
    const std::size_t old_count = c1.old_end + trail - old_begin;
    const std::size_t new_count = c1.new_end + trail - new_begin;
    out.HunkHeader("@@ -" + Range(old_begin, old_count) + " +" + Range(new_begin, new_count) + " @@");

    std::size_t at = old_begin;  // next old line not written yet
    for (std::size_t k = first; k <= last; ++k) {
      const Change& c = changes[k];
      for (; at < c.old_begin; ++at) out.Line(' ', a[at]);
      for (std::size_t i = c.old_begin; i < c.old_end; ++i) out.Line('-', a[i]);
      for (std::size_t i = c.new_begin; i < c.new_end; ++i) out.Line('+', b[i]);
      at = c.old_end;
    }
    for (; at < c1.old_end + trail; ++at) out.Line(' ', a[at]);
    first = last + 1;
  }
  return out.Take();
}

std::size_t HeldText::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
  if (offset >= text_.size()) return 0;
  const std::size_t got = std::min(n, text_.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, text_.data() + offset, got);
  return got;
}

namespace {

constexpr std::size_t kPiece = std::size_t{64} << 10;

// A text read forward through a buffer of kPiece bytes.
class Cursor {
 public:
  Cursor(DiffText& text, std::uint64_t at) : text_(text), buffer_(new char[kPiece]), at_(at) {}

  // Bytes still in the buffer are not read again.
  void MoveTo(std::uint64_t at) {
    const std::uint64_t base = at_ - begin_;
    if (at >= base && at - base <= end_) {
      begin_ = static_cast<std::size_t>(at - base);
    } else {
      begin_ = end_ = 0;
    }
    at_ = at;
  }
  std::uint64_t Offset() const { return at_; }
  // The bytes from here on that are in the buffer; empty only at the end.
  std::string_view Peek() {
    if (begin_ == end_) {
      begin_ = 0;
      end_ = text_.ReadAt(at_, buffer_.get(), kPiece);
    }
    return {buffer_.get() + begin_, end_ - begin_};
  }
  void Skip(std::size_t n) {
    begin_ += n;
    at_ += n;
  }
  // Passes the rest of the line, its LF included.
  void SkipLine() {
    for (std::string_view piece = Peek(); !piece.empty(); piece = Peek()) {
      const void* lf = std::memchr(piece.data(), '\n', piece.size());
      if (lf) {
        Skip(static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data()) + 1);
        return;
      }
      Skip(piece.size());
    }
  }

 private:
  DiffText& text_;
  std::unique_ptr<char[]> buffer_;
  std::uint64_t at_;
  std::size_t begin_ = 0, end_ = 0;
};

// Passes the next line of both texts; false when both are at their end.
// *same: the two are the same bytes (a line missing from one is not).
bool NextLines(Cursor& a, Cursor& b, bool* same) {
  bool a_done = a.Peek().empty(), b_done = b.Peek().empty();
  if (a_done && b_done) return false;
  bool equal = a_done == b_done;
  while (equal && !a_done) {
    const std::string_view pa = a.Peek(), pb = b.Peek();
    if (pa.empty() || pb.empty()) {
      // A line without an LF ends the text.
      a_done = pa.empty();
      b_done = pb.empty();
      equal = a_done && b_done;
      break;
    }
    const std::size_t n = std::min(pa.size(), pb.size());
    const void* lf = std::memchr(pa.data(), '\n', n);
    const std::size_t m = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - pa.data()) + 1 : n;
    if (std::memcmp(pa.data(), pb.data(), m) != 0) {
      equal = false;
      break;
    }
    a.Skip(m);
    b.Skip(m);
    if (lf) a_done = b_done = true;  // the same LF ends both
  }
  if (!a_done) a.SkipLine();
  if (!b_done) b.SkipLine();
  *same = equal;
  return true;
}

std::uint64_t LineCount(DiffText& text) {
  Cursor cursor(text, 0);
  std::uint64_t lines = 0;
  char last = '\n';
  for (std::string_view piece = cursor.Peek(); !piece.empty(); piece = cursor.Peek()) {
    lines += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
    last = piece.back();
    cursor.Skip(piece.size());
  }
  return lines + (last != '\n');
}

std::string ReadAll(DiffText& text) {
  std::string bytes;
  Cursor cursor(text, 0);
  for (std::string_view piece = cursor.Peek(); !piece.empty(); piece = cursor.Peek()) {
    bytes += piece;
    cursor.Skip(piece.size());
  }
  return bytes;
}

// Writes a diff as UnifiedDiff's Writer does, passing it on every kPiece
// bytes.
class StreamWriter {
 public:
  StreamWriter(DiffColors colors, const std::function<void(std::string_view)>& out)
      : colors_(colors), out_(out) {}

  void Header(std::string_view text) { Colored("\x1b[1m", text); }
  void HunkHeader(std::string_view text) { Colored("\x1b[36m", text); }

  // The lines of `text` in [begin, end), which start and end at line
  // boundaries, each marked with `mark`.
  void Lines(char mark, Cursor& text, std::uint64_t begin, std::uint64_t end) {
    const char* color = !colors_.enabled ? nullptr : mark == '-' ? "\x1b[31m" : mark == '+' ? "\x1b[32m" : nullptr;
    bool at_start = true;  // of a line
    text.MoveTo(begin);
    while (text.Offset() < end) {
      std::string_view piece = text.Peek();
      if (piece.empty()) break;  // the text shrank under us
      piece = piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - text.Offset())));
      text.Skip(piece.size());
      while (!piece.empty()) {
        if (at_start) {
          if (color) Put(color);
          Put(std::string_view(&mark, 1));
          at_start = false;
        }
        const std::size_t lf = piece.find('\n');
        if (lf == std::string_view::npos) {
          Put(piece);
          break;
        }
        Put(piece.substr(0, lf));
        EndLine(color);
        at_start = true;
        piece.remove_prefix(lf + 1);
      }
    }
    if (!at_start) {
      EndLine(color);
      Put("\\ No newline at end of file\n");
    }
  }

  void Flush() {
    if (!text_.empty()) out_(text_);
    text_.clear();
  }

 private:
  void Put(std::string_view bytes) {
    text_ += bytes;
    if (text_.size() >= kPiece) Flush();
  }
  void EndLine(const char* color) {
    if (color) Put("\x1b[m");
    Put("\n");
  }
  void Colored(const char* color, std::string_view text) {
    if (colors_.enabled) Put(color);
    Put(text);
    if (colors_.enabled) Put("\x1b[m");
    Put("\n");
  }

  DiffColors colors_;
  const std::function<void(std::string_view)>& out_;
  std::string text_;
};

// Where a line starts in both texts.
struct LineStart {
  std::uint64_t line = 0, a = 0, b = 0;
};

}  // namespace

void StreamUnifiedDiff(std::string_view path, DiffText& before, DiffText& after, DiffColors colors,
                       const std::function<void(std::string_view piece)>& out) {
  if (LineCount(before) != LineCount(after)) {
    const std::string diff = UnifiedDiff(path, ReadAll(before), ReadAll(after), colors);
    if (!diff.empty()) out(diff);
    return;
  }
  StreamWriter writer(colors, out);
  bool headers = false;
  Cursor a(before, 0), b(after, 0);
  // The hunk's lines are compared again as they are written, and copied.
  Cursor ha(before, 0), hb(after, 0), ca(before, 0), cb(after, 0);
  // Writes the lines [from.line, end) of both texts as one hunk: with equal
  // line numbers, both sides are the same lines.
  auto write_hunk = [&](const LineStart& from, std::uint64_t end) {
    if (!headers) {
      writer.Header("--- " + SideName("a/", path));
      writer.Header("+++ " + SideName("b/", path));
      headers = true;
    }
    const std::string range = Range(from.line, end - from.line);
    writer.HunkHeader("@@ -" + range + " +" + range + " @@");
    ha.MoveTo(from.a);
    hb.MoveTo(from.b);
    bool changing = false;
    LineStart change;  // where the run of changed lines began
    for (std::uint64_t line = from.line; line < end; ++line) {
      const LineStart here{line, ha.Offset(), hb.Offset()};
      bool same = false;
      if (!NextLines(ha, hb, &same)) break;  // shrank under us
      if (!same) {
        if (!changing) change = here;
        changing = true;
        continue;
      }
      if (changing) {
        writer.Lines('-', ca, change.a, here.a);
        writer.Lines('+', cb, change.b, here.b);
        changing = false;
      }
      writer.Lines(' ', ca, here.a, ha.Offset());
    }
    if (changing) {
      writer.Lines('-', ca, change.a, ha.Offset());
      writer.Lines('+', cb, change.b, hb.Offset());
    }
  };

  // The last kContext line starts before the current line, oldest first.
  LineStart recent[kContext];
  std::size_t recent_count = 0;
  bool open = false;        // a hunk is begun
  LineStart hunk;           // where it begins
  std::uint64_t changed_end = 0;  // the line after its last changed one
  std::uint64_t line = 0;
  for (;; ++line) {
    const LineStart here{line, a.Offset(), b.Offset()};
    bool same = false;
    if (!NextLines(a, b, &same)) break;
    if (!same) {
      if (!open) {
        hunk = recent_count > 0 ? recent[0] : here;
        open = true;
      }
      changed_end = line + 1;
    } else if (open && line + 1 - changed_end > 2 * kContext) {
      // A change further on would be a hunk of its own.
      write_hunk(hunk, changed_end + kContext);
      open = false;
    }
    if (recent_count == kContext) {
      std::move(recent + 1, recent + kContext, recent);
      --recent_count;
    }
    recent[recent_count++] = here;
  }
  if (open) write_hunk(hunk, std::min(changed_end + kContext, line));
  writer.Flush();
}

}  // namespace kav
