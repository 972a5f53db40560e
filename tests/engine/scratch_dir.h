// A private directory for a test's files, removed with its content at the
// end, and small helpers to look at files the way a user would.
#pragma once

#ifdef _WIN32
#include "platform/win32_windows.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"

namespace kav::testing {

// A path written with '/' as the program builds it here ('\\' on Windows).
inline std::string NativePath(std::string path) {
  for (char& c : path) {
    if (IsPathSeparator(c)) c = kPathSeparator;
  }
  return path;
}

// A UTF-8 path as the standard library takes it (on Windows a narrow
// string would be read in the ANSI code page).
inline std::filesystem::path FsPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// A new directory under `parent` whose name starts with `prefix`.
inline std::string MakeTempDir(const std::string& parent, const std::string& prefix) {
#ifdef _WIN32
  std::string base = parent;
  if (!base.empty() && !IsPathSeparator(base.back())) base += kPathSeparator;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = base + prefix + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64() % 100000) + "-" + std::to_string(++counter);
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
  }
  throw std::runtime_error("cannot make a directory under " + parent);
#else
  std::string templ = parent + prefix + "XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
#endif
}

class ScratchDir {
 public:
  ScratchDir() : path_(MakeTempDir(::testing::TempDir(), "kav-files-")) {}
  ~ScratchDir() {
#ifndef _WIN32
    // A test may have left the directory unwritable.
    ::chmod(path_.c_str(), 0700);
#endif
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + kPathSeparator + NativePath(name); }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(FsPath(path), ec).type() != std::filesystem::file_type::not_found && !ec;
}

#ifdef _WIN32
// File index, modification time and read-only attribute: a file that was
// not touched keeps all three.
struct Identity {
  std::uint64_t inode = 0;  // the file index
  std::int64_t mtime_ns = 0;
  std::uint32_t mode = 0;
  bool operator==(const Identity&) const = default;
};

inline Identity IdentityOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::shared_ptr<Directory> dir;
  FileInfo info;
  if (Env::Default()->OpenDirectory(path.substr(0, slash), &dir) != kIoOk ||
      Env::Default()->Stat(*dir, path.substr(slash + 1), &info) != kIoOk) {
    throw std::runtime_error("cannot stat " + path);
  }
  return Identity{info.id.index, info.modified_ns, info.mode};
}

// Handles this process holds open.
inline int CountOpenDescriptors() {
  DWORD n = 0;
  return ::GetProcessHandleCount(::GetCurrentProcess(), &n) ? static_cast<int>(n) : -1;
}
#else
struct Identity {
  ino_t inode = 0;
  struct timespec mtime {};
  mode_t mode = 0;
  bool operator==(const Identity& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           mode == o.mode;
  }
};

// Inode, modification time and permission bits: a file that was not
// touched keeps all three.
inline Identity IdentityOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return Identity{st.st_ino, st.st_mtim, static_cast<mode_t>(st.st_mode & 07777)};
}

// Entries of /proc/self/fd, the directory stream used for counting aside.
inline int CountOpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (::readdir(dir) != nullptr) ++n;
  ::closedir(dir);
  return n;
}
#endif

}  // namespace kav::testing
