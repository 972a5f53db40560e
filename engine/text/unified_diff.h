// A file's change as a unified diff that patch -p1 and git apply take back
// to the very bytes of the new text. Lines are cut at LF, as those tools cut
// them: a CR stays part of its line, and a last line without an LF is marked
// "\ No newline at end of file".
#pragma once

#include <string>
#include <string_view>

namespace kav {

struct DiffColors {
  bool enabled = false;
};

// The diff of `before` and `after` under the names a/PATH and b/PATH, with
// three lines of context; "" when the texts are equal. `path` is relative
// to the tree's top; a name holding a space, quote, backslash or control
// character is written quoted, as git writes it.
std::string UnifiedDiff(std::string_view path, std::string_view before, std::string_view after,
                        DiffColors colors = {});

}  // namespace kav
