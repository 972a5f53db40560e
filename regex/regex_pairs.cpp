#include "regex/regex_pairs.h"

#include <algorithm>

#include "engine/text/utf8.h"

#ifdef KAV_REGEX
#include <re2/filtered_re2.h>
#include <re2/re2.h>
#endif

namespace kav::cli {
namespace {

// A replacement is literal pieces and group references.
struct Piece {
  std::string literal;
  int group = -1;  // >= 0: the group's text instead
};

#ifdef KAV_REGEX

std::string Quoted(std::string_view text) { return "'" + ShownInMessage(text) + "'"; }

bool IsNameByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `$$` is a dollar; `$N`, `${N}`, `$name` and `${name}` are groups (a name
// takes every letter, digit and '_' that follows); any other `$` stands
// for itself. A reference the pattern cannot fill is an error.
template <typename GroupOf>
bool ParseReplacement(std::string_view text, const GroupOf& group_of, std::vector<Piece>* pieces,
                      std::string* bad_reference) {
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces->push_back({std::move(literal), -1});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 == text.size()) {
      literal += text[i];
      continue;
    }
    if (text[i + 1] == '$') {
      literal += '$';
      ++i;
      continue;
    }
    std::string_view name;
    std::size_t next = i + 1;
    if (text[i + 1] == '{') {
      const std::size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) {
        literal += '$';
        continue;
      }
      name = text.substr(i + 2, close - i - 2);
      next = close + 1;
    } else if (text[i + 1] >= '0' && text[i + 1] <= '9') {
      while (next < text.size() && text[next] >= '0' && text[next] <= '9') ++next;
      name = text.substr(i + 1, next - i - 1);
    } else {
      while (next < text.size() && IsNameByte(text[next])) ++next;
      name = text.substr(i + 1, next - i - 1);
    }
    if (name.empty()) {
      literal += '$';
      continue;
    }
    const int group = group_of(name);
    if (group < 0) {
      *bad_reference = std::string(name);
      return false;
    }
    flush();
    pieces->push_back({{}, group});
    i = next - 1;
  }
  flush();
  return true;
}

#endif

}  // namespace

struct RegexPairs::Pair {
#ifdef KAV_REGEX
  std::unique_ptr<RE2> re;
#endif
  std::vector<Piece> pieces;
  int groups_needed = 1;  // the whole match and the groups up to the last referenced
  bool starts_on_characters = true;
};

RegexPairs::RegexPairs() = default;
RegexPairs::~RegexPairs() = default;

std::size_t RegexPairs::PairCount() const { return pairs_.size(); }

bool RegexPairs::StartsOnCharacters(std::size_t j) const { return pairs_[j].starts_on_characters; }

std::vector<std::string> RegexPairs::RequiredTexts(bool* case_sensitive) const {
  *case_sensitive = required_case_sensitive_;
  return required_;
}

void RegexPairs::Expand(std::size_t j, const std::vector<std::string_view>& groups, std::string* out) const {
  for (const Piece& piece : pairs_[j].pieces) {
    if (piece.group < 0) {
      out->append(piece.literal);
    } else {
      out->append(groups[static_cast<std::size_t>(piece.group)]);
    }
  }
}

#ifdef KAV_REGEX

bool RegexPairs::Available() { return true; }

namespace {

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The characters beyond ASCII that RE2's case folding joins to an ASCII
// letter (U+017F to 's', U+212A to 'k'), asked of RE2 itself: its filter
// lowers them to that letter in the atoms it gives. No character past
// U+1FFFF has a case.
const std::vector<std::string>& FoldingToAscii() {
  static const std::vector<std::string> found = [] {
    std::string all;
    for (char32_t c = 0x80; c <= 0x1FFFF; ++c) {
      if (c < 0xD800 || c > 0xDFFF) AppendUtf8(&all, c);
    }
    const RE2 letter("(?i)[a-z]");
    std::vector<std::string> chars;
    re2::StringPiece match;
    std::size_t from = 0;
    while (letter.Match(all, from, all.size(), RE2::UNANCHORED, &match, 1)) {
      chars.emplace_back(match.data(), match.size());
      from = static_cast<std::size_t>(match.data() - all.data()) + match.size();
    }
    return chars;
  }();
  return found;
}

// Whether `re` can match empty text anywhere: what allows an empty match
// looks at one character on each side at most.
bool CanMatchEmpty(const RE2& re) {
  static constexpr std::string_view kSides[] = {"", "a", " ", "\n"};
  for (const std::string_view before : kSides) {
    for (const std::string_view after : kSides) {
      const std::string text = std::string(before) + std::string(after);
      if (re.Match(text, before.size(), before.size(), RE2::ANCHOR_BOTH, nullptr, 0)) return true;
    }
  }
  return false;
}

// Whether the pattern holds a '\' before one of `letters` (\Q...\E
// quoting not told apart: it only makes the answer yes more often).
bool HasEscape(std::string_view pattern, std::string_view letters) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (letters.find(pattern[i + 1]) != std::string_view::npos) return true;
    ++i;
  }
  return false;
}

// RE2's atoms: texts such that a line holding none of them matches no
// pattern, unless some pattern can match without any. RE2 lowers them with
// its case folding, so they are searched without regard to case, and a
// line holding a character that folding takes to ASCII is a candidate
// too. Atoms beyond ASCII would need that folding in the search: none are
// taken then.
std::vector<std::string> AtomsOf(const std::vector<std::string>& lines, const RE2::Options& options) {
  re2::FilteredRE2 filter(3);
  for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
    int id = 0;
    if (filter.Add(lines[k], options, &id) != RE2::NoError) return {};
  }
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  std::vector<int> without_atoms;
  filter.AllPotentials({}, &without_atoms);
  if (atoms.empty() || !without_atoms.empty()) return {};
  for (const std::string& atom : atoms) {
    if (std::any_of(atom.begin(), atom.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return {};
  }
  for (const std::string& c : FoldingToAscii()) atoms.push_back(c);
  return atoms;
}

}  // namespace


std::unique_ptr<RegexPairs> RegexPairs::Compile(const std::vector<std::string>& lines, bool case_sensitive,
                                                std::string* error) {
  std::unique_ptr<RegexPairs> result(new RegexPairs);
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(case_sensitive);
  bool every_line = false;
  bool empty_match = false;
  for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
    const std::string number = std::to_string(k / 2 + 1);
    const std::string& pattern = lines[k];
    Pair pair;
    pair.re = std::make_unique<RE2>(pattern, options);
    if (!pair.re->ok()) {
      *error = "the pattern " + Quoted(pattern) + " of pair " + number + " is not a valid regular expression: " +
               ShownInMessage(pair.re->error());
      return nullptr;
    }
    const RE2& re = *pair.re;
    const int count = re.NumberOfCapturingGroups();
    auto group_of = [&](std::string_view name) -> int {
      if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (name.size() > 9) return -1;
        const int n = std::stoi(std::string(name));
        return n <= count ? n : -1;
      }
      const auto& names = re.NamedCapturingGroups();
      const auto found = names.find(std::string(name));
      return found == names.end() ? -1 : found->second;
    };
    std::string bad;
    if (!ParseReplacement(lines[k + 1], group_of, &pair.pieces, &bad)) {
      *error = "the replacement " + Quoted(lines[k + 1]) + " of pair " + number + " refers to the group " +
               Quoted(bad) + ", which the pattern " + Quoted(pattern) + " does not have";
      return nullptr;
    }
    pair.starts_on_characters = !HasEscape(pattern, "C");  // \C: any one byte
    for (const Piece& piece : pair.pieces) pair.groups_needed = std::max(pair.groups_needed, piece.group + 1);
    // A pattern that can match empty text holds no text: every line is a
    // candidate then.
    if (CanMatchEmpty(re)) empty_match = true;
    // What every match starts with: the common start of the least and
    // greatest text a match can be. RE2's folding of case reaches beyond
    // ASCII, which the filter's does not, so -i goes without. The range
    // judges a word boundary (\b, \B) as at the start of a text only, and
    // would miss matches elsewhere.
    std::string least, greatest;
    std::size_t common = 0;
    if (case_sensitive && !HasEscape(pattern, "bB") && re.PossibleMatchRange(&least, &greatest, 16)) {
      while (common < least.size() && common < greatest.size() && least[common] == greatest[common]) ++common;
    }
    if (common == 0) every_line = true;
    result->required_.push_back(least.substr(0, common));
    result->pairs_.push_back(std::move(pair));
  }
  if (empty_match) {
    result->required_.clear();
  } else if (every_line) {
    result->required_ = AtomsOf(lines, options);
    result->required_case_sensitive_ = result->required_.empty();
  }
  return result;
}

bool RegexPairs::Find(std::size_t j, std::string_view line, std::size_t from,
                      std::vector<std::string_view>* groups) const {
  const Pair& pair = pairs_[j];
  re2::StringPiece found[10];
  std::vector<re2::StringPiece> many;
  re2::StringPiece* submatch = found;
  const auto n = static_cast<std::size_t>(pair.groups_needed);
  if (n > std::size(found)) {
    many.resize(n);
    submatch = many.data();
  }
  if (!pair.re->Match(re2::StringPiece(line.data(), line.size()), from, line.size(), RE2::UNANCHORED, submatch,
                      pair.groups_needed)) {
    return false;
  }
  groups->resize(n);
  for (std::size_t g = 0; g < n; ++g) (*groups)[g] = std::string_view(submatch[g].data(), submatch[g].size());
  return true;
}

#else

bool RegexPairs::Available() { return false; }

std::unique_ptr<RegexPairs> RegexPairs::Compile(const std::vector<std::string>&, bool, std::string* error) {
  *error = "regular expressions (-E) are not available in this build";
  return nullptr;
}

bool RegexPairs::Find(std::size_t, std::string_view, std::size_t, std::vector<std::string_view>*) const {
  return false;
}

#endif

}  // namespace kav::cli
