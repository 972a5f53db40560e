// A single-byte code page as a table: each of its 256 bytes stands for a
// code point of its own, so that text decoded from it and encoded back gives
// the very bytes it came from. The table comes from the system's converter
// (iconv on Linux, MultiByteToWideChar on Windows), never from our own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

class SingleByteCodePage {
 public:
  // The code page called `name` ("windows-1252", "iso-8859-15", "cp437",
  // ...; case does not matter); null when the system knows no such code
  // page or it is not one byte per character.
  static std::shared_ptr<const SingleByteCodePage> Named(std::string_view name);
  // The legacy code page of files that are not UTF-8: on Windows the
  // system's ANSI code page (null when that is UTF-8 or takes more than one
  // byte per character), elsewhere Windows-1252.
  static std::shared_ptr<const SingleByteCodePage> Legacy();

  const std::string& Name() const { return name_; }
  std::uint32_t CodeOf(unsigned char byte) const { return codes_[byte]; }
  // The byte of `code`; false when the code page has none.
  bool ByteOf(std::uint32_t code, unsigned char* byte) const;

  // The system's own table: -1 for a byte it leaves undefined. False when
  // there is no such code page, or it is not one byte per character.
  using SystemTable = std::array<std::int32_t, 256>;

 private:
  SingleByteCodePage(std::string name, const SystemTable& table);

  std::string name_;
  std::array<std::uint32_t, 256> codes_{};
  std::vector<std::uint32_t> by_code_;  // (code << 8) | byte, sorted
};

// Implemented once per system.
bool LoadSystemCodePage(std::string_view name, SingleByteCodePage::SystemTable* table);
// The name of the legacy code page (empty: none).
std::string LegacyCodePageName();

}  // namespace kav
