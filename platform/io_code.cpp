#include <cerrno>

#include "platform/env.h"

namespace kav {

IoCode IoCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kIoInvalidName;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kIoAccessDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kIoDiskFull;
    case EEXIST:
      return kIoExists;
    case EXDEV:
      return kIoOtherDevice;
    case 0:
      // A failure that left no errno still must not read as success.
      return static_cast<IoCode>(-EIO);
    default:
      break;
  }
  // EIO is 5, which would read "File access denied": an errno that equals a
  // code with a text of its own is given negated and shown as "I/O error N".
  switch (err) {
    case 2: case 3: case 4: case 5: case 100: case 101: case 106: case kIoChanged:
      return static_cast<IoCode>(-err);
    default:
      return static_cast<IoCode>(err);
  }
}

}  // namespace kav
