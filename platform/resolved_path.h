// Where a name leads once its symbolic links are followed. Env never follows
// a link; a file the user names (a pairs file) is taken where it leads.
#pragma once

#include <string>

namespace kav {

// The path with every symbolic link resolved, or `path` itself when it
// cannot be resolved (the open that follows then reports why).
std::string ResolvedPath(const std::string& path);

}  // namespace kav
