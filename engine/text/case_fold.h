// Letters compared without regard to case as rg compares them: Unicode's
// simple case folding, one code point for one, so that "CAFÉ" is "café",
// the Kelvin sign is K, and neither dotted capital I nor dotless small i is
// an i (their foldings are Turkish or one to many). ASCII letters fold to
// capitals, as the ASCII search has always compared them. Bytes that are no
// UTF-8 fold to themselves only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// The code point a character folds to. Bytes that start no UTF-8 character
// are given values beyond Unicode (kNotUtf8 + the byte).
inline constexpr std::uint32_t kNotUtf8 = 0x110000;
std::uint32_t FoldCodePoint(std::uint32_t code);

// The folded code point of the character at text[at] (at < text.size()),
// and its length in bytes.
std::uint32_t FoldedAt(std::string_view text, std::size_t at, std::size_t* length);

// Whether a search text whose case is ignored is compared by Unicode
// folding: it goes beyond ASCII and is UTF-8 throughout. The others are
// compared byte by byte, ASCII letters folded, which is quicker.
bool FoldsByUnicode(std::string_view search);

// `text` with every character folded, in UTF-8 (bytes that are no UTF-8
// kept as they are). A character beyond ASCII that folds into ASCII (the
// long s, the Kelvin sign) is kept as it is, so that the text still asks
// for Unicode folding: compared by it, such a character is still folded.
std::string FoldText(std::string_view text);

// Whether the two texts read the same with every character folded.
bool FoldsAlike(std::string_view a, std::string_view b);

// A search text compared by Unicode folding, character by character.
class FoldedNeedle {
 public:
  // `folded` is the search text as FoldText made it.
  explicit FoldedNeedle(std::string_view folded);

  // The first position at or after `from` where the text stands, or
  // std::string_view::npos; its length in the haystack is LengthAt.
  std::size_t Find(std::string_view hay, std::size_t from) const;
  // The bytes the text takes at `at`, where Find found it.
  std::size_t LengthAt(std::string_view hay, std::size_t at) const;
  // The fewest and most bytes an occurrence can take.
  std::size_t MinLength() const { return min_length_; }
  std::size_t MaxLength() const { return max_length_; }

 private:
  // Whether the text stands at `at`; its length goes to *length.
  bool MatchesAt(std::string_view hay, std::size_t at, std::size_t* length) const;

  std::vector<std::uint32_t> codes_;  // the folded characters
  bool first_bytes_[256] = {};  // the bytes an occurrence can begin with
  std::size_t min_length_ = 0, max_length_ = 0;
};

}  // namespace kav
