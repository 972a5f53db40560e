// One file in hand in the file rewriter: where it is, the step under way, and
// how far its lines are done. Each part of the rewriter that works on the
// file takes it, and names the step it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace kav {

class Directory;

struct FileJob {
  // What is done to a file in hand; the name of a failed one is its text.
  enum class Operation {
    kOpen,
    kRead,
    kWrite,
    kCopy,
    kClose,
    kCreateTemp,
    kCreateScratch,
    kRemoveTemp,
    kReadAttributes,
  };
  static const char* OperationText(Operation operation);

  FileJob(const std::shared_ptr<Directory>& directory, const std::string& path, bool cleared_read_only,
          Operation& step, bool simulate, bool previewing)
      : directory(directory),
        path(path),
        dir_part(SplitPath(path)),
        name(path.substr(dir_part.size())),
        cleared_read_only(cleared_read_only),
        step(step),
        simulate(simulate),
        previewing(previewing),
        writes(!simulate || previewing) {}

  const std::shared_ptr<Directory>& directory;
  const std::string& path;
  const std::string dir_part;
  const std::string name;
  const bool cleared_read_only;
  Operation& step;  // under way, named in a failure's report
  const bool simulate;
  const bool previewing;  // what a real run would write goes to the preview
  const bool writes;      // the new text is written: for real, or for the preview
  std::int32_t line_number = 0;
  // A replacement may give back the very bytes it replaced: the file
  // changes only where some line's bytes do.
  bool differs = false;
};

// A rewritten text up to this size is kept in memory and handed to the
// commits with the file's name, so the next file is read meanwhile; a longer
// one goes on in the temporary file, once its directory has no commit
// waiting. A preview's new text is held the same way.
inline constexpr std::size_t kHeldTextLimit = std::size_t{1} << 20;

}  // namespace kav
