#include "engine/text/unified_diff.h"

#include <algorithm>
#include <cstdio>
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
  const std::string name(path);
  out.Header("--- " + QuotedName("a/" + name));
  out.Header("+++ " + QuotedName("b/" + name));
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

}  // namespace kav
