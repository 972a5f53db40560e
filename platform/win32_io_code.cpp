#include "platform/win32_windows.h"

#include "platform/env.h"

namespace kav {

IoCode IoCodeFromWin32Error(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kIoFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return kIoInvalidName;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kIoTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_ACCESS_FILE:
      return kIoAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kIoInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kIoDiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kIoExists;
    case ERROR_NOT_SAME_DEVICE:
      return kIoOtherDevice;
    case ERROR_SUCCESS:
      // A failure that set no error still must not read as success.
      return static_cast<IoCode>(-static_cast<int>(ERROR_GEN_FAILURE));
    default:
      break;
  }
  // Windows' own codes are the table's; one that equals a code with a text
  // of its own but means something else is given negated (shown as "I/O
  // error N").
  switch (error) {
    case kIoReadBeyondEnd: case kIoInvalidNumericInput: case kIoChanged:
      return static_cast<IoCode>(-static_cast<int>(error));
    default:
      return static_cast<IoCode>(error);
  }
}

}  // namespace kav
