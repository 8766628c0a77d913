#include "vokutils/aside.h"

#include <filesystem>
#include <system_error>

#include "runtime/format.h"

namespace pelmora {

namespace fs = std::filesystem;

std::string renameAside(const std::string& file) {
  const fs::path path(file);
  fs::path aside;
  for (int n = 1;; ++n) {
    aside = path.parent_path() /
            (path.stem().string() + "_unreadable_" + std::to_string(n) + path.extension().string());
    std::error_code ec;
    if (!fs::exists(aside, ec)) break;
  }
  std::error_code failed;
  fs::rename(path, aside, failed);
  if (failed)
    rt::raise("The file %s could not be renamed to %s: %s", path.filename().string(),
              aside.filename().string(), failed.message());
  return aside.filename().string();
}

}  // namespace pelmora
