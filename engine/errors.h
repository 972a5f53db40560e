// Failure kinds of the program. Each carries the text the user sees; only the
// top-level handler (or a front end) catches them to show that text.
#pragma once

#include <stdexcept>
#include <string>

namespace kav {

class KavError : public std::runtime_error {
 public:
  explicit KavError(const std::string& message) : std::runtime_error(message) {}
};

// A failed file operation or change of the current directory; `Code` is the
// I/O code (those named by IoCode have texts of their own, IoCodeText). `Path` names
// the file (or directory) it concerns, from where the failure happened;
// `Operation` what was being done ("open", "write", "rename", ...), where known.
class EInOutError : public KavError {
 public:
  explicit EInOutError(int code, std::string path = {}, std::string operation = {});
  int Code() const noexcept { return code_; }
  const std::string& Path() const noexcept { return path_; }
  const std::string& Operation() const noexcept { return operation_; }
  // Fills in the place of the failure where the raiser did not know it.
  void SetPlace(const std::string& path, const std::string& operation);

 private:
  int code_;
  std::string path_;
  std::string operation_;
};

class EFOpenError : public KavError {
 public:
  explicit EFOpenError(const std::string& name);
};

class EFCreateError : public KavError {
 public:
  explicit EFCreateError(const std::string& name);
};

class EWriteError : public KavError {
 public:
  EWriteError();
};

class EInvalidOperation : public KavError {
 public:
  explicit EInvalidOperation(const std::string& message = "Text exceeds memo capacity");
};

class EIntOverflow : public KavError {
 public:
  EIntOverflow();
};

// The start directory of a run cannot be listed.
class EDirectoryNotFound : public KavError {
 public:
  explicit EDirectoryNotFound(const std::string& directory);
};

// The I/O check: an operation that failed (any code but 0) raises
// EInOutError with its code and the path it concerns.
inline void CheckIo(int code, const std::string& path = {}) {
  if (code != 0) throw EInOutError(code, path);
}

// The text of the I/O code table for `code`.
std::string IoErrorMessage(int code);

// Appends "." unless the message is empty or its last byte is 46 ('.') or lower.
std::string WithPeriod(const std::string& message);

}  // namespace kav
