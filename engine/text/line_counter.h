// Counting ahead with the pair matcher itself: the occurrences a line holds
// for fixed pairs and options, counted as a run without questions counts
// them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/text/read_ahead.h"
#include "engine/text/word_rule.h"

namespace kav {

// How read-ahead counts the lines for `pairs` (search text and replacement
// as typed) and these options. Each counter made holds its own copy of them.
ReadAhead::Counting CountingFor(std::vector<std::pair<std::string, std::string>> pairs, bool case_sensitive,
                                bool whole_word, WordRule word_rule);

}  // namespace kav
