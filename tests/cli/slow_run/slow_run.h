// What tests/cli/slow_run says, one byte at a time, on descriptor 3.
#pragma once

namespace kav::cli::testing {

inline constexpr int kPhasePipe = 3;
inline constexpr char kCommitting = 'c';   // a commit's rename began
inline constexpr char kRollingBack = 'r';  // a rollback's rename began
inline constexpr char kNoticed = 'i';      // the first interrupt was seen, during a rename

}  // namespace kav::cli::testing
