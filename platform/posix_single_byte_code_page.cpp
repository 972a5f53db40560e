/*
 * Builds the table of a code page by having iconv turn each byte value, alone, into UTF-32LE. A
 * false return can leave the table partly filled, so its entries count only after true.
 */
#include <cerrno>
#include <iconv.h>

#include "platform/single_byte_code_page.h"

namespace kav {

bool LoadSystemCodePage(std::string_view name, SingleByteCodePage::SystemTable* table) {
  const std::string from(name);
  // Only code pages: the Unicode forms have modes of their own.
  if (from.find("UTF") != std::string::npos || from.find("utf") != std::string::npos) return false;
  iconv_t cd = iconv_open("UTF-32LE", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool single = true;
  for (int b = 0; b < 256 && single; ++b) {
    // Returns the converter to its initial state, so that nothing left by one byte bears on the
    // next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    unsigned char out[16];
    char* in_p = &in;
    char* out_p = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    const std::size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    const std::size_t written = sizeof out - out_left;
    // EILSEQ marks an undefined byte; the euro sign, 0x80 in windows-1252, gives AC 20 00 00 and
    // so 0x20AC.
    if (r == static_cast<std::size_t>(-1) && errno == EILSEQ) {
      (*table)[b] = -1;
    } else if (r != static_cast<std::size_t>(-1) && in_left == 0 && written == 4) {
      (*table)[b] = static_cast<std::int32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
      if ((*table)[b] > 0x10FFFF) single = false;
    } else {
      single = false;  // a byte that starts a longer sequence, or gives two characters
    }
  }
  iconv_close(cd);
  return single;
}

std::string LegacyCodePageName() { return "windows-1252"; }

}  // namespace kav
