/*
 * Builds the message text when an exception is constructed; an I/O failure also carries its code,
 * path and operation for the handler.
 */
#include "engine/errors.h"

#include <utility>

#include "platform/env.h"

namespace kav {

std::string IoErrorMessage(int code) {
  if (const char* text = IoCodeText(code)) return text;
  // Codes without a text show their magnitude: -5 gives "I/O error 5".
  return "I/O error " + std::to_string(code < 0 ? -code : code);
}

std::string WithPeriod(const std::string& message) {
  // Without the cast, bytes from 128 up would be negative where char is signed, and a message
  // ending in a non-ASCII letter would get no period.
  if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
  return message + ".";
}

EInOutError::EInOutError(int code, std::string path, std::string operation)
    : KavError(IoErrorMessage(code)),
      code_(code),
      path_(std::move(path)),
      operation_(std::move(operation)) {}

// Each part is filled in separately, and what the raiser gave is kept.
void EInOutError::SetPlace(const std::string& path, const std::string& operation) {
  if (path_.empty()) path_ = path;
  if (operation_.empty()) operation_ = operation;
}

EFOpenError::EFOpenError(const std::string& name) : KavError("Cannot open file " + name) {}

EFCreateError::EFCreateError(const std::string& name) : KavError("Cannot create file " + name) {}

EWriteError::EWriteError() : KavError("Stream write error") {}

EInvalidOperation::EInvalidOperation(const std::string& message) : KavError(message) {}

EIntOverflow::EIntOverflow() : KavError("Integer overflow") {}

EDirectoryNotFound::EDirectoryNotFound(const std::string& directory)
    : KavError("Directory not found: " + directory) {}

}  // namespace kav
