// The pairs file: the pair editor's text as plain bytes, lines separated by
// CR LF. Reading takes CR LF, a lone CR and a lone LF each as one line break
// and ends the text before the first NUL.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// File bytes to editor text (lines separated by LF).
std::string PairsTextFromFile(std::string_view bytes);

// Editor text (lines separated by LF) to file bytes; nothing is added at the end.
std::string PairsFileFromText(std::string_view text);

}  // namespace kav
