#include <cerrno>
#include <cstring>

#include "platform/env.h"

namespace kav {

namespace {

// The codes with a text of their own, in one table.
struct CodeText {
  IoCode code;
  const char* text;
};
constexpr CodeText kCodeTexts[] = {
    {kIoFileNotFound, "File not found"},
    {kIoInvalidName, "Invalid filename"},
    {kIoTooManyOpenFiles, "Too many open files"},
    {kIoAccessDenied, "File access denied"},
    {kIoReadBeyondEnd, "Read beyond end of file"},
    {kIoDiskFull, "Disk full"},
    {kIoInvalidNumericInput, "Invalid numeric input"},
    {kIoChanged, "File changed during the run"},
};

}  // namespace

const char* IoCodeText(int code) {
  for (const CodeText& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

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
  return static_cast<IoCode>(IoCodeText(err) != nullptr ? -err : err);
}

std::string SystemErrorText(int code) {
  int err = code < 0 ? -code : code;
  switch (code) {
    case kIoFileNotFound: err = ENOENT; break;
    case kIoInvalidName: err = ENOTDIR; break;
    case kIoTooManyOpenFiles: err = EMFILE; break;
    case kIoAccessDenied: err = EACCES; break;
    case kIoDiskFull: err = ENOSPC; break;
    case kIoExists: err = EEXIST; break;
    case kIoOtherDevice: err = EXDEV; break;
    default:
      if (const char* text = IoCodeText(code)) return text;
#ifdef _WIN32
      // Other codes are Win32 errors, not the C library's.
      return "I/O error " + std::to_string(err);
#else
      break;
#endif
  }
  return std::strerror(err);
}

}  // namespace kav
