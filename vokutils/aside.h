// Files that a program cannot use are put aside, never deleted: renamed beside themselves to a
// name that no file has yet, so that the next start does not stumble over them again and the
// user still has them.
#pragma once

#include <string>

namespace pelmora {

// Renames `file` to "<stem>_unreadable_<n><ext>" in its folder, n the first number free, and
// returns the new name without its folder. Raises "The file %s could not be renamed to %s: %s"
// when the rename fails.
std::string renameAside(const std::string& file);

}  // namespace pelmora
