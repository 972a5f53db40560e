// Another user to run kav-cli as, where the tests run as the superuser,
// for whom permissions stop nothing.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/cli/cli_process.h"

namespace kav::cli::testing {

// The user "nobody", with a copy of kav-cli that user can run (the build
// tree may lie below a directory only its owner may enter). Null when the
// tests do not run as the superuser: they are unprivileged already.
inline const RunAs* Nobody() {
  static std::optional<RunAs> as = [] () -> std::optional<RunAs> {
    const passwd* user = getpwnam("nobody");
    if (geteuid() != 0 || !user) return std::nullopt;
    std::string dir = (fs::temp_directory_path() / "kav-cli-bin-XXXXXX").string();
    if (!mkdtemp(dir.data())) return std::nullopt;
    fs::permissions(dir, fs::perms(0755));
    const std::string program = dir + "/kav-cli";
    fs::copy_file(KAV_CLI_PATH, program, fs::copy_options::overwrite_existing);
    fs::permissions(program, fs::perms(0755));
    const std::string state = dir + "/state";
    fs::create_directory(state);
    if (chown(state.c_str(), user->pw_uid, user->pw_gid) != 0) return std::nullopt;
    return RunAs{user->pw_uid, user->pw_gid, program};
  }();
  return as ? &*as : nullptr;
}

}  // namespace kav::cli::testing
