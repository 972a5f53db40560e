/*
 * Turns characters into single folded code points with utf8proc and compares or searches text
 * through those values. FoldedAt is the shared step: it decodes one character, or gives a stray
 * byte a value of its own, and FoldText, FoldsAlike and FoldedNeedle work on the result. A needle
 * is folded once, when built; a reverse table, made on first use and then shared, tells which
 * bytes can begin an occurrence and how long it can be, so that Find decodes only at likely
 * positions.
 */
#include "engine/text/case_fold.h"

#include <algorithm>
#include <utility>

#include <utf8proc.h>

#include "engine/text/finder.h"
#include "engine/text/word_rule.h"
#include "platform/utf8_char.h"

namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Unicode's full folding of `code` (one to three code points); *count says
// how many.
void FullFold(std::uint32_t code, utf8proc_int32_t folded[4], utf8proc_ssize_t* count) {
  int boundclass = 0;
  *count = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), folded, 4, UTF8PROC_CASEFOLD, &boundclass);
}

// A value from kNotUtf8 up stands for one raw byte of the text, hence length 1.
std::size_t EncodedLength(std::uint32_t code) {
  return code >= kNotUtf8 ? 1 : code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Each code point that folds to another, as (folded, code), sorted: the
// characters a folded one stands for. Nothing beyond the first two planes
// has a case.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Unfolded() {
  // Built once, even when several threads ask first, and never freed, so it stays usable while
  // other statics are destroyed.
  static const auto* table = [] {
    auto* pairs = new std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    for (std::uint32_t code = 0; code < 0x20000; ++code) {
      const std::uint32_t folded = FoldCodePoint(code);
      if (folded != code) pairs->emplace_back(folded, code);
    }
    std::sort(pairs->begin(), pairs->end());
    return pairs;
  }();
  return *table;
}

// Calls `each` with every character that folds to `folded`, itself too.
template <typename Each>
void ForEachUnfolded(std::uint32_t folded, Each each) {
  // The table leaves out characters that fold to themselves, so this one is passed separately.
  each(folded);
  const auto& table = Unfolded();
  // Code 0 sorts before any real partner, so the search lands on the first pair with this folded
  // value.
  auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(folded, std::uint32_t{0}));
  for (; it != table.end() && it->first == folded; ++it) each(it->second);
}

}  // namespace

std::uint32_t FoldCodePoint(std::uint32_t code) {
  if (code < 0x80) return UpperAscii(static_cast<unsigned char>(code));
  if (code >= kNotUtf8 || (code >= 0xD800 && code <= 0xDFFF)) return code;
  utf8proc_int32_t full[4];
  utf8proc_ssize_t count = 0;
  FullFold(code, full, &count);
  // Stays the result when utf8proc reports an error, that is, a negative count.
  std::uint32_t folded = code;
  if (count == 1) {
    folded = static_cast<std::uint32_t>(full[0]);
  } else if (count > 1) {
    // Folds one to many: its simple folding, where it has one, is its small
    // letter of the same full folding (capital sharp s to sharp s); the
    // dotted capital I has none.
    const auto lower = static_cast<std::uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code)));
    utf8proc_int32_t lower_full[4];
    utf8proc_ssize_t lower_count = 0;
    // When there is no other small letter, lower_count stays 0 and the unfilled lower_full is
    // never compared. U+1E9E and its small letter U+00DF both fold fully to "ss", so U+1E9E
    // becomes U+00DF.
    if (lower != code) FullFold(lower, lower_full, &lower_count);
    if (lower_count == count && std::equal(full, full + count, lower_full)) folded = lower;
  }
  // Unicode folds to small letters, but ASCII here folds to capitals: the Kelvin sign gives k,
  // then K, and so meets a plain k.
  return folded < 0x80 ? UpperAscii(static_cast<unsigned char>(folded)) : folded;
}

std::uint32_t FoldedAt(std::string_view text, std::size_t at, std::size_t* length) {
  const auto b = static_cast<unsigned char>(text[at]);
  *length = 1;
  if (b < 0x80) return UpperAscii(b);
  const std::int32_t code = DecodeUtf8(text, at, length);
  // Byte 0xE9 becomes 0x1100E9, which no decoded character can equal.
  if (code < 0) return kNotUtf8 + b;
  return FoldCodePoint(static_cast<std::uint32_t>(code));
}

bool FoldsByUnicode(std::string_view search) {
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < search.size();) {
    if (static_cast<unsigned char>(search[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = 0;
    if (DecodeUtf8(search, at, &length) < 0) return false;
    beyond_ascii = true;
    at += length;
  }
  return beyond_ascii;
}

std::string FoldText(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t at = 0, n = 0; at < text.size(); at += n) {
    const std::uint32_t code = FoldedAt(text, at, &n);
    if (code >= kNotUtf8 || (code < 0x80 && n > 1)) {
      folded.append(text.substr(at, n));
      continue;
    }
    utf8proc_uint8_t bytes[4];
    const auto size = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), bytes);
    folded.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  }
  return folded;
}

bool FoldsAlike(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t n = 0, m = 0;
    if (FoldedAt(a, i, &n) != FoldedAt(b, j, &m)) return false;
    // Each side moves by its own length, since equal characters can differ in size: k takes one
    // byte, the Kelvin sign three.
    i += n;
    j += m;
  }
  return i == a.size() && j == b.size();
}

FoldedNeedle::FoldedNeedle(std::string_view folded) {
  for (std::size_t at = 0, n = 0; at < folded.size(); at += n) codes_.push_back(FoldedAt(folded, at, &n));
  for (std::size_t k = 0; k < codes_.size(); ++k) {
    // Start at the opposite extremes, so the first form seen sets both. For K the forms are K, k
    // and the Kelvin sign, which add 1 to the minimum and 3 to the maximum.
    std::size_t fewest = 4, most = 1;
    ForEachUnfolded(codes_[k], [&](std::uint32_t code) {
      fewest = std::min(fewest, EncodedLength(code));
      most = std::max(most, EncodedLength(code));
      // Only the needle's first character decides where an occurrence can begin.
      if (k > 0) return;
      if (code >= kNotUtf8) {
        first_bytes_[code - kNotUtf8] = true;
      } else {
        utf8proc_uint8_t bytes[4];
        utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), bytes);
        first_bytes_[bytes[0]] = true;
      }
    });
    min_length_ += fewest;
    max_length_ += most;
  }
}

bool FoldedNeedle::MatchesAt(std::string_view hay, std::size_t at, std::size_t* length) const {
  std::size_t p = at;
  for (const std::uint32_t code : codes_) {
    if (p >= hay.size()) return false;
    std::size_t n = 0;
    if (FoldedAt(hay, p, &n) != code) return false;
    p += n;
  }
  *length = p - at;
  return true;
}

std::size_t FoldedNeedle::Find(std::string_view hay, std::size_t from) const {
  // With no characters min_length_ is 0, and the loop below would read one byte past the end.
  if (codes_.empty()) return npos;
  const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
  std::size_t length = 0;
  // The bound uses the shortest form, so an occurrence that needs more bytes than are left is
  // turned down by MatchesAt.
  for (std::size_t i = from; i + min_length_ <= hay.size(); ++i) {
    if (first_bytes_[h[i]] && MatchesAt(hay, i, &length)) return i;
  }
  return npos;
}

std::size_t FoldedNeedle::LengthAt(std::string_view hay, std::size_t at) const {
  std::size_t length = 0;
  return MatchesAt(hay, at, &length) ? length : 0;
}

}  // namespace kav
