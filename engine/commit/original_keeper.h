// What a commit asks of whoever keeps the originals it replaces (the undo
// journal), so that the commit queue knows nothing of how they are kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace kav {

// An original kept: its record's number, and its place among the records
// handed in, by which it is known to be on disk.
struct KeptOriginal {
  std::uint64_t number = 0;  // 0: none
  std::uint64_t ticket = 0;
  std::uint64_t size = 0;  // of the original
  bool copied = false;
};

class OriginalKeeper {
 public:
  virtual ~OriginalKeeper() = default;
  // Part of a commit, as it is handed over: keeps the original text of
  // `name` in `dir`, which must still be the file `original` (kIoChanged
  // otherwise), and records that `path` is to get a text of `new_size`
  // bytes with the CRC-32C `new_crc`, with the permission bits
  // `mode_before` to give back. On failure the file must not be replaced.
  // May be called from several threads at once.
  virtual IoCode Keep(Directory& dir, std::string_view name, const std::string& path, const FileInfo& original,
                      std::uint64_t new_size, std::uint32_t new_crc, std::uint32_t mode_before,
                      KeptOriginal* kept) = 0;
  // Just before the rename: puts the record of `kept`, and every one handed
  // in with it, on disk. On failure the file must not be replaced.
  virtual IoCode Durable(const KeptOriginal& kept) = 0;
  // Just before the rename, once durable: the file that takes the name.
  virtual void Made(const KeptOriginal& kept, const FileInfo& replacement) = 0;
  // The file of `kept` is not replaced after all: its original is let go.
  virtual void Dropped(const KeptOriginal& kept) = 0;
};

}  // namespace kav
