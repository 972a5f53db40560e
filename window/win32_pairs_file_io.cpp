#include "engine/errors.h"
#include <algorithm>
#include <utility>
#include "platform/win32_path.h"
#include "platform/win32_windows.h"
#include "window/pairs_file_io.h"

namespace kav::window {

namespace {

// Closes the handle however the function that holds it is left.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool IsRegularFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WritePairsFile(const std::string& name, std::string_view bytes) {
  WriteFileInPieces(name, [bytes]() mutable { return std::exchange(bytes, std::string_view()); });
}

void WriteFileInPieces(const std::string& name, const std::function<std::string_view()>& next) {
  // Others may read the file while it is written, not write it.
  Handle file(CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw EFCreateError(name);
  for (std::string_view bytes = next(); !bytes.empty(); bytes = next()) {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD put = 0;
      if (!WriteFile(file.get(), bytes.data(), chunk, &put, nullptr) || put == 0) throw EWriteError();
      bytes.remove_prefix(put);
    }
  }
  if (!CloseHandle(file.release())) throw EWriteError();
}

}  // namespace kav::window
