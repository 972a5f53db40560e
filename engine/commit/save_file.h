// A file the user names, written whole (a pairs file, a saved diff): the
// new bytes go to a temporary file beside it that takes its name in one
// step, as a rewritten file does, so that a failure at any point leaves the
// old file as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/text/pairs_file.h"
#include "platform/env.h"

namespace kav {

// Writes the bytes `next` gives, piece by piece ("" at the end), as the file
// `name` (a symbolic link is followed: the file it leads to is replaced). An
// existing file keeps its permission bits and, where allowed, its owner; a
// read-only one or a directory is refused. Raises EFCreateError with `name`
// when the new file cannot be made, and EWriteError when its bytes cannot be
// written or put in place; a failure of `next` propagates. On any failure
// the old file is untouched and no temporary file is left.
void SaveFile(Env& env, const std::string& name, const std::function<std::string_view()>& next);

// Saves the pair editor's `text` as the pairs file `name` in `encoding`, as
// SaveFile does.
void SavePairsFile(Env& env, const std::string& name, std::string_view text, PairsEncoding encoding);

}  // namespace kav
