// Single-byte code pages from the system's converter: every byte decodes to
// a character of its own and encodes back to itself, and what the code page
// lacks is refused.
#include "engine/text/file_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kav {
namespace {

TEST(SingleByteCodePage, Windows1252EveryByteComesBackAndTheUndefinedAreC1Controls) {
  const auto cp = SingleByteCodePage::Named("Windows-1252");
  ASSERT_NE(cp, nullptr);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string text = DecodeText(all, FileEncoding::kCodePage, cp.get());
  EXPECT_NE(text.find("\xE2\x82\xAC"), std::string::npos);  // 0x80, the euro sign
  EXPECT_NE(text.find("\xC2\x81"), std::string::npos);      // 0x81, undefined: U+0081
  EXPECT_NE(text.find("\xC3\xA9"), std::string::npos);      // 0xE9, é
  std::string back;
  ASSERT_TRUE(EncodeText(text, FileEncoding::kCodePage, cp.get(), &back));
  EXPECT_EQ(back, all);
}

TEST(SingleByteCodePage, WhatItLacksIsRefused) {
  const auto cp = SingleByteCodePage::Named("windows-1252");
  ASSERT_NE(cp, nullptr);
  std::string out;
  EXPECT_FALSE(EncodeText("sum \xE2\x88\x91", FileEncoding::kCodePage, cp.get(), &out));  // ∑
  EXPECT_FALSE(EncodeText("stray \xFF", FileEncoding::kCodePage, cp.get(), &out));       // no character
}

TEST(SingleByteCodePage, OnlySingleByteCodePagesAreTaken) {
  for (const char* name : {"no-such-code-page", "utf-8", "UTF-16LE", ""}) {
    EXPECT_EQ(SingleByteCodePage::Named(name), nullptr) << name;
  }
  FileEncodings encodings;
  EXPECT_FALSE(FileEncodings::FromName("klingon", &encodings));
  ASSERT_TRUE(FileEncodings::FromName("iso-8859-15", &encodings));
  EXPECT_EQ(encodings.no_bom, FileEncoding::kCodePage);
}

}  // namespace
}  // namespace kav
