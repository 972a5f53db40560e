#include <cerrno>

#include "platform/env.h"

namespace kav {

IoCode IoCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
      return 101;
    case 0:
      // A failure that left no errno still must not read as success.
      return -EIO;
    default:
      break;
  }
  // EIO is 5, which would read "File access denied": an errno that equals a
  // code with a text of its own is given negated and shown as "I/O error N".
  switch (err) {
    case 2: case 3: case 4: case 5: case 100: case 101: case 106:
      return -err;
    default:
      return err;
  }
}

}  // namespace kav
