// Counting ahead with the line rewriter itself: the occurrences a line holds
// for fixed pairs and options, counted as a run without confirmation counts
// them.
#pragma once

#include <string>

#include "engine/text/read_ahead.h"
#include "engine/text/word_rule.h"

namespace kav {

// How read-ahead counts the lines for the pair editor's text `pair_text`
// and these options. Each counter made holds its own copy of them.
ReadAhead::Counting CountingFor(std::string pair_text, bool case_sensitive, bool whole_word,
                                WordRule word_rule);

}  // namespace kav
