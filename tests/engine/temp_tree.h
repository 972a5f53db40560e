// A directory tree under the system's temporary directory, built by a test
// and removed with everything in it when the test ends.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "scratch_dir.h"

namespace kav::testing {

class TempTree {
 public:
  TempTree() : root_(MakeTempDir((std::filesystem::temp_directory_path() / "").string(), "kav-walk-")) {}
  ~TempTree() {
    std::error_code ec;
#ifdef _WIN32
    // A read-only file is not removed on Windows.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ec)) {
      ::SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
#endif
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + kPathSeparator + NativePath(relative); }

  // Writes a file, making its directories first.
  std::string Write(const std::string& relative, const std::string& content) {
    std::filesystem::path p = FsPath(Path(relative));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return Path(relative);
  }
  std::string MakeDir(const std::string& relative) {
    std::filesystem::create_directories(FsPath(Path(relative)));
    return Path(relative);
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(FsPath(Path(relative)), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
#ifdef _WIN32
  // Permission bits as far as Windows has them: the read-only attribute.
  void Chmod(const std::string& relative, unsigned mode) {
    const std::string path = Path(relative);
    DWORD raw = ::GetFileAttributesA(path.c_str());
    raw = (mode & 0200) ? (raw & ~FILE_ATTRIBUTE_READONLY) : (raw | FILE_ATTRIBUTE_READONLY);
    if (raw == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesA(path.c_str(), raw)) {
      throw std::runtime_error("chmod failed");
    }
  }
  unsigned Mode(const std::string& relative) const {
    const DWORD raw = ::GetFileAttributesA(Path(relative).c_str());
    if (raw == INVALID_FILE_ATTRIBUTES) return 0;
    return (raw & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  }
#else
  void Chmod(const std::string& relative, mode_t mode) {
    if (chmod(Path(relative).c_str(), mode) != 0) throw std::runtime_error("chmod failed");
  }
  mode_t Mode(const std::string& relative) const {
    struct stat st {};
    if (lstat(Path(relative).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
#endif

 private:
  std::string root_;
};

// Descriptors (on Windows handles) this process holds open.
inline int OpenDescriptors() {
#ifdef _WIN32
  return CountOpenDescriptors();
#else
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
#endif
}

}  // namespace kav::testing
