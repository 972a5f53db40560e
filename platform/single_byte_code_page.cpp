#include "platform/single_byte_code_page.h"

#include <algorithm>

namespace kav {

SingleByteCodePage::SingleByteCodePage(std::string name, const SystemTable& table) : name_(std::move(name)) {
  std::vector<bool> taken(0x110000);
  for (int b = 0; b < 256; ++b) {
    if (table[b] >= 0 && !taken[static_cast<std::size_t>(table[b])]) {
      codes_[b] = static_cast<std::uint32_t>(table[b]);
      taken[codes_[b]] = true;
    } else {
      codes_[b] = ~std::uint32_t{0};
    }
  }
  // A byte the code page leaves undefined stands for the control of its
  // number, as Windows reads Windows-1252; where that is taken, for a code
  // point of the private use area. Either way it comes back as it was.
  for (std::uint32_t b = 0; b < 256; ++b) {
    if (codes_[b] != ~std::uint32_t{0}) continue;
    const std::uint32_t code = taken[b] ? 0xF700 + b : b;
    codes_[b] = code;
    taken[code] = true;
  }
  for (std::uint32_t b = 0; b < 256; ++b) by_code_.push_back(codes_[b] << 8 | b);
  std::sort(by_code_.begin(), by_code_.end());
}

bool SingleByteCodePage::ByteOf(std::uint32_t code, unsigned char* byte) const {
  const auto it = std::lower_bound(by_code_.begin(), by_code_.end(), code << 8);
  if (it == by_code_.end() || (*it >> 8) != code) return false;
  *byte = static_cast<unsigned char>(*it & 0xFF);
  return true;
}

std::shared_ptr<const SingleByteCodePage> SingleByteCodePage::Named(std::string_view name) {
  SystemTable table;
  if (name.empty() || !LoadSystemCodePage(name, &table)) return nullptr;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::shared_ptr<const SingleByteCodePage>(new SingleByteCodePage(lower, table));
}

std::shared_ptr<const SingleByteCodePage> SingleByteCodePage::Legacy() {
  static const std::shared_ptr<const SingleByteCodePage> legacy = Named(LegacyCodePageName());
  return legacy;
}

}  // namespace kav
