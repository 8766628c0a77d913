// A private copy of the text-import fixture (tests/data/import) in a fresh folder, with helpers
// to change its files and to run the import over it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "network/importdata.h"
#include "network/pelvooption.h"
#include "runtime/console.h"

namespace importtest {

namespace fs = std::filesystem;

class ImportFolder {
 public:
  ImportFolder() {
    for (const auto& e : fs::directory_iterator(fs::path(PELMORA_TEST_DATA) / "import"))
      fs::copy_file(e.path(), dir_ / e.path().filename());
  }
  ImportFolder(const ImportFolder&) = delete;
  ImportFolder& operator=(const ImportFolder&) = delete;

  // The folder with a trailing separator, as file dialogs give it.
  std::string dir() const { return dir_.string() + "/"; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string ctr() const { return path("fixture.ctr"); }

  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Replaces the first occurrence of `from` in a file.
  void replace(const std::string& name, const std::string& from, const std::string& to) const {
    std::string t = read(name);
    const auto p = t.find(from);
    ASSERT_NE(p, std::string::npos) << from << " in " << name;
    t.replace(p, from.size(), to);
    write(name, t);
  }
  void append(const std::string& name, const std::string& bytes) const {
    write(name, read(name) + bytes);
  }

 private:
  testkit::ScratchFolder scratch_{"import"};
  const fs::path dir_ = scratch_.dir();
};

}  // namespace importtest
