#include "regex/regex_pairs.h"

#include <algorithm>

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

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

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
};

RegexPairs::RegexPairs() = default;
RegexPairs::~RegexPairs() = default;

std::size_t RegexPairs::PairCount() const { return pairs_.size(); }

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

// RE2's atoms: texts such that a line holding none of them matches no
// pattern, unless some pattern can match without any. They come in lower
// case, for a search without regard to case; besides ASCII letters, only
// U+0130 and U+212A have an ASCII lower case, so a line holding either is
// a candidate too. Atoms beyond ASCII would need Unicode folding: none
// are taken then.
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
  atoms.push_back("\xc4\xb0");
  atoms.push_back("\xe2\x84\xaa");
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
  for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
    const std::string number = std::to_string(k / 2 + 1);
    const std::string& pattern = lines[k];
    Pair pair;
    pair.re = std::make_unique<RE2>(pattern, options);
    if (!pair.re->ok()) {
      *error = "the pattern " + Quoted(pattern) + " of pair " + number + " is not a valid regular expression: " +
               pair.re->error();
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
    for (const Piece& piece : pair.pieces) pair.groups_needed = std::max(pair.groups_needed, piece.group + 1);
    // What every match starts with: the common start of the least and
    // greatest text a match can be. RE2's folding of case reaches beyond
    // ASCII, which the filter's does not, so -i goes without.
    std::string least, greatest;
    std::size_t common = 0;
    if (case_sensitive && re.PossibleMatchRange(&least, &greatest, 16)) {
      while (common < least.size() && common < greatest.size() && least[common] == greatest[common]) ++common;
    }
    if (common == 0) every_line = true;
    result->required_.push_back(least.substr(0, common));
    result->pairs_.push_back(std::move(pair));
  }
  if (every_line) {
    result->required_.clear();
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
