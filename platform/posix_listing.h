// Directory listing of the POSIX Env, kept apart from posix_env.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace kav {

// Lists the directory open at `fd`, which the listing takes over (and
// closes, also on failure).
IoCode OpenPosixListing(int fd, const std::string& pattern, std::uint32_t requested,
                        std::unique_ptr<Listing>* listing);

// What PosixEnv::OpenListing does; same contract as Env::OpenListing.
IoCode OpenPosixListing(const std::string& directory, const std::string& pattern,
                        std::uint32_t requested, std::unique_ptr<Listing>* listing);

}  // namespace kav
