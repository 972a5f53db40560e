// The one UTF-8 decoder everything that reads UTF-8 goes through (word
// characters, folding, JSON output, telling a pairs file's encoding): only
// the shortest form of a Unicode scalar value is a character; any other lead
// is one stray byte.
#include "platform/utf8_char.h"

#include <gtest/gtest.h>

#include <string>

namespace kav {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::int32_t code;  // -1: no character starts at the first byte
  std::size_t length;
};

class DecodeUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, GivesTheCharacterOrOneStrayByte) {
  const DecodeCase& c = GetParam();
  std::size_t length = 0;
  EXPECT_EQ(DecodeUtf8(c.bytes, 0, &length), c.code);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    ::testing::Values(DecodeCase{"Ascii", "a\xC3\xA9", 'a', 1},
                      DecodeCase{"TwoBytes", "\xC3\xA9x", 0xE9, 2},
                      DecodeCase{"ThreeBytes", "\xE2\x84\xAA", 0x212A, 3},
                      DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
                      DecodeCase{"LastScalarValue", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
                      DecodeCase{"OverlongTwoBytes", "\xC1\x81", -1, 1},
                      DecodeCase{"OverlongThreeBytes", "\xE0\x9F\xBF", -1, 1},
                      DecodeCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", -1, 1},
                      DecodeCase{"Surrogate", "\xED\xA0\x80", -1, 1},
                      DecodeCase{"BeyondUnicode", "\xF4\x90\x80\x80", -1, 1},
                      DecodeCase{"CutAtTheEnd", "\xE2\x84", -1, 1},
                      DecodeCase{"CutByAnAsciiByte", "\xC3" "a", -1, 1},
                      DecodeCase{"ContinuationByte", "\xA9", -1, 1},
                      DecodeCase{"NoLead", "\xF8\x88\x80\x80\x80", -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kav
