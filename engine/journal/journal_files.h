// How the journal's folders and files are reached, read and written: never
// through a link, whole or not at all, and only where they are the user's
// own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace kav {

// Where `path` lies below a run's `top`: the folders between and the
// file's name; false when it is not a path the run could have walked (no
// ".", "..", or empty names). `path` equal to `top` is a run of that one
// file: no folders, no name.
bool UnderTop(const std::string& top, const std::string& path, std::vector<std::string>* folders,
              std::string* name);

// Opens the subdirectory `name` of `parent`; a link, or anything else that
// is not a directory, is refused (kIoInvalidName).
IoCode OpenChild(Env& env, Directory& parent, std::string_view name, std::shared_ptr<Directory>* child);

// Why the journal must not trust an entry found as `info`: it belongs to
// another user, or others than its owner may write it; "" when it may.
std::string Distrusted(const FileInfo& info);

// Opens the journal folder `path` (absolute), made with the folders above
// it when `make` says so (for their owner only). A journal folder that is a
// link, not a folder, another user's, or writable by others is refused:
// kIoAccessDenied, and *refusal says why. kIoFileNotFound when there is
// none and `make` is false.
IoCode OpenJournal(Env& env, const std::string& path, bool make, std::shared_ptr<Directory>* dir,
                   std::string* refusal);

// Hands `take` each block of `from`, from its first byte to its end; the
// bytes read go to *total. With `size`, the file is taken to end there
// once that many bytes are read (a file that grew is known otherwise), which
// spares a read.
IoCode ForEachBlock(ReadableFile& from, const std::function<IoCode(const char*, std::size_t)>& take,
                    std::uint64_t* total, std::uint64_t size = UINT64_MAX);

IoCode ReadWholeFile(Env& env, Directory& dir, std::string_view name, std::string* bytes);

// Writes `bytes` as the file `name` of `dir`, whole or not at all, on disk.
IoCode WriteWholeFile(Env& env, Directory& dir, std::string_view name, std::string_view bytes);

// Whether the run `id` of `journal` is still going: the id of the process
// that holds its kRunLock, -1 where that cannot be read; 0 when no process
// holds it (the run ended, or was killed).
std::int64_t RunningProcess(Env& env, Directory& journal, const std::string& id);

// What a refusal to touch a run still going says.
std::string StillGoing(const std::string& id, const std::string& top, std::int64_t process);

// Removes a run's folder `id` and what it holds (its files, and the empty
// folders it marks with); gone already is done.
IoCode RemoveRun(Env& env, Directory& journal, const std::string& id);

}  // namespace kav
