// What the front end asks of the terminal, apart from the questions
// (Prompter): whether a stream is one, and how wide it is.
#pragma once

#include <cstddef>

namespace kav::cli {

bool IsTerminal(int fd);

// The width of the terminal on `fd` in columns; 0 when unknown.
std::size_t TerminalColumns(int fd);

}  // namespace kav::cli
