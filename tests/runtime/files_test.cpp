#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/file_limit.h"
#include "runtime/textscan.h"
#include "runtime/value.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = rt::tempname();
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string make(const std::string& name, const std::string& text = "x") {
    const std::string p = rt::fullfile(dir_, name);
    std::ofstream(p) << text;
    return p;
  }
  std::string dir_;
};

TEST_F(FilesTest, ExistenceTests) {
  const std::string f = make("a.txt");
  const std::string missing = rt::fullfile(dir_, "none");
  struct Case {
    std::string path;
    bool file, directory, any, readable;
  } cases[] = {{f, true, false, true, true},
               {dir_, false, true, true, false},
               {missing, false, false, false, false},
               {"", false, false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(rt::isFile(c.path), c.file) << c.path;
    EXPECT_EQ(rt::isDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(rt::exists(c.path), c.any) << c.path;
    EXPECT_EQ(rt::isReadable(c.path), c.readable) << c.path;
  }
}

TEST_F(FilesTest, DeleteAndRename) {
  const std::string a = make("a.txt", "hello");
  const std::string b = rt::fullfile(dir_, "b.txt");
  rt::renameFile(a, b);
  EXPECT_FALSE(rt::exists(a));
  EXPECT_EQ(rt::readFile(b), "hello");
  rt::deleteFile(b);
  EXPECT_FALSE(rt::exists(b));
  EXPECT_THROW(rt::deleteFile(b), rt::Error);
  EXPECT_THROW(rt::renameFile(a, b), rt::Error);
  EXPECT_THROW(rt::readFile(b), rt::Error);
}

TEST_F(FilesTest, WorkingDirectory) {
  const std::string before = rt::pwd();
  rt::cd(dir_);
  EXPECT_EQ(fs::canonical(rt::pwd()), fs::canonical(dir_));
  rt::cd(before);
  EXPECT_EQ(rt::pwd(), before);
  EXPECT_THROW(rt::cd(rt::fullfile(dir_, "none")), rt::Error);
}

TEST(FilePathTest, FilepartsSplitsAtTheLastSeparatorAndDot) {
  struct Case {
    std::string path, dir, name, ext;
  } cases[] = {{"/a/b/c.tar.gz", "/a/b", "c.tar", ".gz"},
               {"c.txt", "", "c", ".txt"},
               {"/c.txt", "/", "c", ".txt"},
               {"dir.d/file", "dir.d", "file", ""},
               {"a/b/", "a/b", "", ""},
               {".bashrc", "", "", ".bashrc"},
               {"", "", "", ""}};
  for (const auto& c : cases) {
    const rt::PathParts p = rt::fileparts(c.path);
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
}

TEST(FilePathTest, FullfileJoinsWithOneSeparator) {
  EXPECT_EQ(rt::fullfile("a", "b"), "a/b");
  EXPECT_EQ(rt::fullfile("a/", "/b"), "a/b");
  EXPECT_EQ(rt::fullfile("a//", "b"), "a/b");
  EXPECT_EQ(rt::fullfile("/", "b"), "/b");
  EXPECT_EQ(rt::fullfile({"", "a", "", "b", "c.txt"}), "a/b/c.txt");
  EXPECT_EQ(rt::fullfile("", "b"), "b");
  EXPECT_EQ(rt::filesep(), '/');
}

TEST_F(FilesTest, TempNamesAreFresh) {
  const std::string a = rt::tempname(dir_), b = rt::tempname(dir_);
  EXPECT_NE(a, b);
  EXPECT_EQ(rt::fileparts(a).dir, dir_);
  EXPECT_FALSE(rt::exists(a));
  EXPECT_TRUE(rt::isDirectory(rt::tempdir()));
}

TEST_F(FilesTest, AtomicReplaceLeavesTheTargetOnFailure) {
  const std::string t = make("t.dat", "old");
  EXPECT_THROW(rt::atomicReplace(t,
                                 [](const std::string& tmp) {
                                   std::ofstream(tmp) << "half";
                                   throw rt::Error("disk full");
                                 }),
               rt::Error);
  EXPECT_EQ(rt::readFile(t), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  rt::writeFileAtomic(t, "new");
  EXPECT_EQ(rt::readFile(t), "new");
  rt::writeFileAtomic(rt::fullfile(dir_, "fresh.dat"), std::string("a\0b", 3));
  EXPECT_EQ(rt::readFile(rt::fullfile(dir_, "fresh.dat")).size(), 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FilesTest, AtomicWritesOnAFullDiskThroughLinksAndAfterKilledWrites) {
  const std::string t = make("t.dat", "old");
  EXPECT_EQ(
      testkit::errorUnderFileLimit(10, [&] { rt::writeFileAtomic(t, std::string(100, 'n')); }),
      "Cannot write file " + t + ": File too large");
  EXPECT_EQ(rt::readFile(t), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Through a symbolic link: the file it points to is replaced, the link stays.
  const std::string link = rt::fullfile(dir_, "link.dat");
  fs::create_symlink("t.dat", link);
  rt::writeFileAtomic(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(rt::readFile(t), "new");

  // Temporaries of a process that no longer runs go at the next write; those of a running one
  // (this process) and those of other targets stay.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = make(".t.dat.pelmora-" + std::to_string(dead) + "-0.tmp");
  const std::string live = make(".t.dat.pelmora-" + std::to_string(::getpid()) + "-99.tmp");
  const std::string other = make(".u.dat.pelmora-" + std::to_string(dead) + "-0.tmp");
  EXPECT_TRUE(rt::isWriteTemporary(fs::path(stale).filename().string()));
  EXPECT_FALSE(rt::isWriteTemporary("t.dat"));
  rt::writeFileAtomic(t, "newer");
  EXPECT_FALSE(rt::exists(stale));
  EXPECT_TRUE(rt::exists(live));
  EXPECT_TRUE(rt::exists(other));
}

}  // namespace
