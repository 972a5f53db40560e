// Any bytes as a pairs file: read up to the first NUL or refused as too
// long, with only the reader's own errors, and turned into editor text that
// goes back to the same file bytes, in their encoding too.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/errors.h"
#include "engine/run/pair_list.h"
#include "engine/text/pairs_file.h"
#include "platform/env.h"

namespace {

// One scratch file for the whole run, removed at a normal exit.
struct Scratch {
  std::string path;
  Scratch() {
    path = (std::filesystem::temp_directory_path() / "kav-pairs-fuzz-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    close(fd);
  }
  ~Scratch() { unlink(path.c_str()); }
};

const std::string& ScratchFile() {
  static const Scratch scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc) << bytes;
  // The first byte picks a limit, so that refusals are tried as well.
  const std::size_t limit = size == 0 ? 0 : data[0] % 2 ? std::string::npos : data[0];
  const std::string before_nul = bytes.substr(0, bytes.find('\0'));
  std::string read;
  bool nul = false;
  try {
    read = kav::ReadPairsFile(*kav::Env::Default(), ScratchFile(), limit, &nul);
  } catch (const kav::EInvalidOperation&) {
    if (before_nul.size() <= limit) __builtin_trap();
    return 0;
  }
  if (read != before_nul || nul != (before_nul.size() != bytes.size())) __builtin_trap();
  const std::string text = kav::PairsTextFromFile(read);
  if (text.find('\r') != std::string::npos) __builtin_trap();
  if (kav::PairsTextFromFile(kav::PairsFileFromText(text)) != text) __builtin_trap();
  // The editor's text, in whatever encoding it was found, is written so that
  // it reads back the same.
  const kav::PairsText decoded = kav::DecodePairsFile(read);
  if (kav::DecodePairsFile(kav::EncodePairsFile(decoded.text, decoded.encoding)).text != decoded.text) {
    __builtin_trap();
  }
  if (kav::PairList::SplitLines(text).size() != static_cast<std::size_t>(kav::PairList::CountLines(text))) {
    __builtin_trap();
  }
  return 0;
}
