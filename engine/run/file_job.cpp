/*
 * Puts into words the step a file job is at, for the report of a failure.
 */
#include "engine/run/file_job.h"

namespace kav {

const char* FileJob::OperationText(Operation operation) {
  switch (operation) {
    case Operation::kOpen: return "open";
    case Operation::kRead: return "read";
    case Operation::kWrite: return "write";
    case Operation::kCopy: return "copy";
    case Operation::kClose: return "close";
    case Operation::kCreateTemp: return "create the temporary file";
    case Operation::kCreateScratch: return "create a scratch file";
    case Operation::kRemoveTemp: return "remove the temporary file";
    case Operation::kReadAttributes: return "read attributes";
  }
  // Reached only by a value outside the enumeration; with no default case above, compilers can
  // warn about a new step left without text.
  return "";
}

}  // namespace kav
