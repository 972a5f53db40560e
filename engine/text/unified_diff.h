// A file's change as a unified diff that patch -p1 and git apply take back
// to the very bytes of the new text. Lines are cut at LF, as those tools cut
// them: a CR stays part of its line, and a last line without an LF is marked
// "\ No newline at end of file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A text the streaming diff reads by offset, a piece at a time: a file, or
// bytes in memory.
class DiffText {
 public:
  virtual ~DiffText() = default;
  // Up to n bytes from `offset` on; 0 only at the end of the text. Raises
  // when reading fails.
  virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) = 0;
};

class HeldText final : public DiffText {
 public:
  explicit HeldText(std::string_view text) : text_(text) {}
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override;

 private:
  std::string_view text_;
};

// UnifiedDiff's very bytes, handed to `out` in pieces as they are made, in
// memory bounded whatever the texts and their lines: only a few buffers of
// each text are read at a time. A rewrite keeps the number of lines, which
// is what this relies on; should the numbers differ all the same, both
// texts are read whole and UnifiedDiff is asked.
void StreamUnifiedDiff(std::string_view path, DiffText& before, DiffText& after, DiffColors colors,
                       const std::function<void(std::string_view piece)>& out);

}  // namespace kav
