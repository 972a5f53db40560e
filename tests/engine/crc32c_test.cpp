// CRC-32C: the published check value, and the same result however the
// text is cut into pieces (the writer computes it buffer by buffer, undo
// in blocks of its own).
#include "engine/crc32c.h"

#include <gtest/gtest.h>

#include <string>

namespace kav {
namespace {

TEST(Crc32cTest, GivesTheCheckValueInAnyPieces) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32c(0, check.data(), check.size()), 0xE3069283u);
  EXPECT_EQ(Crc32c(0, "", 0), 0u);

  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 37 + i / 7);
  const std::uint32_t whole = Crc32c(0, text.data(), text.size());
  for (std::size_t cut : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < text.size(); at += cut)
      crc = Crc32c(crc, text.data() + at, std::min(cut, text.size() - at));
    EXPECT_EQ(crc, whole) << "pieces of " << cut;
  }
}

}  // namespace
}  // namespace kav
