// Any bytes as a kept run's files, in either version: parsing ends, throws
// nothing, and trusts only well-formed records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/journal/journal_format.h"

namespace {

// Tallies damage reports for both versions and the run header, so that a damaged status can be
// held against what was told.
struct Count : kav::JournalReporter {
  std::size_t told = 0;
  void Damage(const kav::JournalDamage& damage) override {
    if (damage.reason.empty()) __builtin_trap();
    ++told;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Count count;
  for (int version : {1, 2}) {
    const kav::DamageTo damage{&count, "20260101-000000", "log"};
    kav::LogContents log = kav::ParseLog(bytes, version, damage);
    for (const kav::Record& r : log.records) {
      // A kept record has a path, no NUL in it and a line number counted from 1; anything less had
      // to be refused by the parser.
      if (r.path.empty() || r.path.find('\0') != std::string_view::npos || r.line == 0) __builtin_trap();
      // From version 2 on a record without the original's checksum counts as malformed.
      if (version >= 2 && !r.has_original_crc) __builtin_trap();
    }
    if (log.status == kav::ReadStatus::kDamaged && count.told == 0) __builtin_trap();
    kav::RunTotals totals;
    (void)kav::ParseTotals(bytes, version, &totals, damage);
  }
  kav::RunHeader header;
  // Refused bytes end the test here without complaint; only a header that was read has to survive
  // being written, and each of its four compared fields must come back equal.
  if (kav::ParseRun(bytes, &header, kav::DamageTo{&count, "20260101-000000", "run"}) == kav::ReadStatus::kRead) {
    // What was read is written and read back the same.
    kav::RunHeader again;
    if (kav::ParseRun(kav::RunText(header), &again, kav::DamageTo{}) != kav::ReadStatus::kRead ||
        again.when_ns != header.when_ns || again.top != header.top || again.pairs != header.pairs ||
        again.all_or_nothing != header.all_or_nothing) {
      __builtin_trap();
    }
  }
  return 0;
}
