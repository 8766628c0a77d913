#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/file_limit.h"
#include "kit/scratch.h"
#include "vokutils/files.h"

namespace {

namespace fs = std::filesystem;
using pelmora::exist_cmp;
using pelmora::readstr;
using pelmora::runmode;
using pelmora::writestr;
using rt::Value;

class FilesTest : public ::testing::Test {
 protected:
  // A test may leave the folder unreadable; the scratch folder can go only once it is not.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testkit::ScratchFolder scratch_{"files"};
  const fs::path dir_ = scratch_.dir();
};

TEST_F(FilesTest, FileModeAnswersTwoForReadableFiles) {
  write("a.txt", "x");
  EXPECT_EQ(exist_cmp(path("a.txt")), 2);
  EXPECT_EQ(exist_cmp(path("a.txt"), "file"), 2);
  EXPECT_EQ(exist_cmp(path("missing.txt")), 0);
  EXPECT_EQ(exist_cmp(dir_.string()), 0);  // a directory is not a file
  EXPECT_EQ(exist_cmp(path("a.txt"), "other"), 0);
  if (::geteuid() != 0) {  // the superuser reads every file
    ::chmod(path("a.txt").c_str(), 0);
    EXPECT_EQ(exist_cmp(path("a.txt")), 0);
  }
}

TEST_F(FilesTest, DirModeLeavesNothingBehindAndNeverTouchesAFileOfTheScratchName) {
  write("jhbjhvbbvhbkjhe", "user data");
  EXPECT_EQ(exist_cmp(dir_.string(), "dir"), 7);
  EXPECT_EQ(exist_cmp(dir_.string() + "/", "dir"), 7);
  EXPECT_EQ(read("jhbjhvbbvhbkjhe"), "user data");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(exist_cmp(path("nothere"), "dir"), 0);
  EXPECT_EQ(exist_cmp(path("jhbjhvbbvhbkjhe"), "dir"), 0);  // a file, not a directory
  if (::geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(exist_cmp(dir_.string(), "dir"), 0);
  }
}

TEST_F(FilesTest, ReadstrPadsLinesAndCountsEmptyOnes) {
  write("r.txt", "ab\n\nabcd\n");
  EXPECT_EQ(readstr(path("r.txt")).charRows(), (std::vector<std::string>{"ab  ", "abcd"}));
  EXPECT_EQ(readstr(path("r.txt"), 2).charRows(), (std::vector<std::string>{"ab"}));
  write("crlf.txt", "1 2\r\n3 4");
  EXPECT_EQ(readstr(path("crlf.txt")).charRows(), (std::vector<std::string>{"1 2", "3 4"}));
  write("bom.txt",
        "\xEF\xBB\xBF"
        "1 2\r\n3 4");  // the byte-order mark is no part of line 1
  EXPECT_EQ(readstr(path("bom.txt")).charRows(), (std::vector<std::string>{"1 2", "3 4"}));
  write("empty.txt", "");
  EXPECT_TRUE(readstr(path("empty.txt")).isEmpty());
  try {
    readstr(path("none.txt"));
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "File " + path("none.txt") + " could not be opened for reading");
  }
}

TEST_F(FilesTest, WritestrEndsEveryLineWithThreeBlanksAndCrLf) {
  writestr(path("w.txt"), Value::charMatrix({"x   ", "yz\t"}));
  EXPECT_EQ(read("w.txt"), "x   \r\nyz   \r\n");
  write("old.txt", "previous contents");
  writestr(path("old.txt"), Value::empty(rt::ClassId::Char, 0, 4));
  EXPECT_EQ(read("old.txt"), "");
  writestr(path("back.txt"), Value::charMatrix({"1 2", "3 4"}));
  EXPECT_EQ(readstr(path("back.txt")).charRows(), (std::vector<std::string>{"1 2   ", "3 4   "}));
  try {
    writestr(path("no/such/dir.txt"), Value("x"));
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "File " + path("no/such/dir.txt") + " could not be opened for writing");
  }
}

TEST_F(FilesTest, WritestrOnAFullDiskRaisesAndKeepsTheOldFile) {
  write("flows.txt", "previous contents");
  std::vector<std::string> rows(2000, std::string(60, '7'));
  const Value big = Value::charMatrix(rows);
  for (std::size_t limit : {std::size_t{1}, std::size_t{4096}, std::size_t{100000}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(testkit::errorUnderFileLimit(limit, [&] { writestr(path("flows.txt"), big); }),
              "Cannot write file " + path("flows.txt") + ": File too large");
    EXPECT_EQ(read("flows.txt"), "previous contents");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left beside it
  }
  EXPECT_EQ(testkit::errorUnderFileLimit(1 << 24, [&] { writestr(path("flows.txt"), big); }),
            "(no error)");
  EXPECT_EQ(read("flows.txt").size(), 2000u * 65u);
  // A name that cannot be written at all keeps its own message and leaves the file alone.
  ASSERT_EQ(::chmod(path("flows.txt").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    try {
      writestr(path("flows.txt"), Value("x"));
      FAIL();
    } catch (const rt::Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "File " + path("flows.txt") + " could not be opened for writing");
    }
    EXPECT_EQ(read("flows.txt").size(), 2000u * 65u);
  }
  fs::create_directory(path("adir"));
  EXPECT_THROW(writestr(path("adir"), Value("x")), rt::Error);
  EXPECT_TRUE(fs::is_directory(path("adir")));
}

TEST_F(FilesTest, RunmodeLooksForCompileLogInTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(runmode(), 1);
  write("compile.log", "");
  EXPECT_EQ(runmode(), 0);
  fs::current_path(before);
}

}  // namespace
