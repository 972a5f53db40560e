/*
 * Checks UTF-8 by decoding character after character until one fails or none remains.
 */
#include "platform/code_page.h"

#include "platform/utf8_char.h"

namespace kav {

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0, n = 0; i < bytes.size(); i += n) {
    if (DecodeUtf8(bytes, i, &n) < 0) return false;
  }
  return true;
}

}  // namespace kav
