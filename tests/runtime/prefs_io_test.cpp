#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/error_text.h"
#include "kit/file_limit.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "runtime/textscan.h"

namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = rt::tempname();
    fs::create_directories(dir_);
    rt::setPrefDir(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

TEST_F(PrefsTest, SetGetAndTest) {
  EXPECT_FALSE(rt::ispref("Path"));
  EXPECT_FALSE(rt::ispref("Path", "Default127"));
  EXPECT_THROW(rt::getpref("Path", "Default127"), rt::Error);
  rt::setpref("Path", "Default127", rt::Value("/data/work/"));
  EXPECT_TRUE(rt::ispref("Path"));
  EXPECT_TRUE(rt::ispref("Path", "Default127"));
  EXPECT_FALSE(rt::ispref("Path", "Default1"));
  EXPECT_EQ(rt::getpref("Path", "Default127").toString(), "/data/work/");
  rt::setpref("Path", "Default127", rt::Value("/other/"));
  EXPECT_EQ(rt::getpref("Path", "Default127").toString(), "/other/");
  EXPECT_TRUE(rt::isFile(rt::preferenceFile()));
  EXPECT_EQ(rt::fileparts(rt::preferenceFile()).dir, dir_);
}

TEST_F(PrefsTest, ValuesOfAnyStorableClassRoundTrip) {
  const rt::Value m = rt::Value::matrix({{1, 2}, {3, 4.5}});
  rt::setpref("G", "m", m);
  rt::setpref("G", "c", rt::Value::cellRow({rt::Value("a"), rt::Value(2)}));
  const rt::Value back = rt::getpref("G", "m");
  EXPECT_EQ(back.dims().toString(), "2x2");
  EXPECT_EQ(back(2, 2), 4.5);
  EXPECT_EQ(rt::getpref("G", "c").cellAt0(0).toString(), "a");
  const rt::Value group = rt::getpref("G");
  EXPECT_TRUE(group.isField("m"));
  EXPECT_TRUE(group.isField("c"));
}

TEST_F(PrefsTest, AddprefRefusesExistingAndGetprefDefaultStores) {
  rt::addpref("Path", "Default1", rt::Value("/a/"));
  EXPECT_THROW(rt::addpref("Path", "Default1", rt::Value("/b/")), rt::Error);
  EXPECT_EQ(rt::getpref("Path", "Default1").toString(), "/a/");
  EXPECT_EQ(rt::getpref("Path", "Default2", rt::Value("/d/")).toString(), "/d/");
  EXPECT_TRUE(rt::ispref("Path", "Default2"));
  EXPECT_EQ(rt::getpref("Path", "Default2", rt::Value("/e/")).toString(), "/d/");
  rt::rmpref("Path", "Default2");
  EXPECT_FALSE(rt::ispref("Path", "Default2"));
  EXPECT_THROW(rt::setpref("bad group", "x", rt::Value(1)), rt::Error);
  EXPECT_THROW(rt::setpref("G", "1x", rt::Value(1)), rt::Error);
}

TEST_F(PrefsTest, ChangesOfAnotherProgramAreKept) {
  rt::setpref("Path", "Default1", rt::Value("/mine/"));
  // Another program writes the file between our calls.
  rt::Value other = rt::Value::record({});
  other.setField("Path", rt::Value::record({{"Default1", rt::Value("/mine/")},
                                            {"Default130", rt::Value("/jobs/")}}));
  rt::saveMat(rt::preferenceFile(), {{"prefs", other}});
  rt::setpref("Path", "Default127", rt::Value("/work/"));
  EXPECT_EQ(rt::getpref("Path", "Default130").toString(), "/jobs/");
  EXPECT_EQ(rt::getpref("Path", "Default127").toString(), "/work/");
}

TEST_F(PrefsTest, TwoProcessesWritingAtOnceLoseNothing) {
  const int n = 15;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int k = 0; k < n; ++k) rt::setpref("P", std::string(who) + std::to_string(k), rt::Value(k));
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  for (int k = 0; k < n; ++k) {
    EXPECT_TRUE(rt::ispref("P", "child" + std::to_string(k))) << k;
    EXPECT_TRUE(rt::ispref("P", "parent" + std::to_string(k))) << k;
  }
}

TEST_F(PrefsTest, AnEmptyOrDamagedFileIsNoPreferencesAndIsReplacedByTheNextChange) {
  const std::string file = rt::preferenceFile();
  const std::string cases[] = {"", "not a MAT-file at all"};
  for (const std::string& contents : cases) {
    SCOPED_TRACE(contents);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
    rt::ConsoleCapture console;
    EXPECT_FALSE(rt::ispref("Path"));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].rfind(
                  "The preference file " + file + " cannot be read and is taken as empty: ", 0),
              0u);
    rt::setpref("Path", "Default1", rt::Value("/x/"));
    EXPECT_EQ(rt::getpref("Path", "Default1").toString(), "/x/");
  }
  // A MAT-file whose variable is not a store of groups: its other variables are kept.
  rt::saveMat(file, {{"prefs", rt::Value(3)}, {"other", rt::Value(4)}});
  rt::ConsoleCapture console;
  EXPECT_FALSE(rt::ispref("Path"));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"The preference file " + file +
                                                      " holds no preference groups and is "
                                                      "taken as empty"});
  rt::setpref("Path", "Default1", rt::Value("/y/"));
  EXPECT_EQ(rt::listMat(file), (std::vector<std::string>{"other", "prefs"}));
}

TEST_F(PrefsTest, OtherVariablesOfTheFileAreKept) {
  rt::saveMat(rt::preferenceFile(), {{"notes", rt::Value("kept")}});
  rt::setpref("G", "a", rt::Value(1));
  rt::rmpref("G", "a");
  rt::addpref("G", "b", rt::Value(2));
  EXPECT_EQ(rt::loadMatRecord(rt::preferenceFile()).field("notes").toString(), "kept");
}

TEST_F(PrefsTest, AFullDiskRaisesAndKeepsTheFile) {
  rt::setpref("G", "a", rt::Value(1));
  const std::string before = rt::readFile(rt::preferenceFile());
  std::string noise(20000, ' ');
  unsigned x = 12345;
  for (char& c : noise) c = static_cast<char>('a' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
  const std::string e =
      testkit::errorUnderFileLimit(4096, [&] { rt::setpref("G", "big", rt::Value::str(noise)); });
  EXPECT_EQ(e, "Cannot write file " + rt::preferenceFile() + ": File too large");
  EXPECT_TRUE(rt::readFile(rt::preferenceFile()) == before);
  EXPECT_EQ(rt::getpref("G", "a").scalarValue(), 1.0);
  EXPECT_FALSE(rt::ispref("G", "big"));
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(rt::isWriteTemporary(entry.path().filename().string()));
}

TEST_F(PrefsTest, AStoreThatIsASymbolicLinkIsWrittenThroughIt) {
  fs::create_directories(fs::path(dir_) / "shared");
  const std::string real = rt::fullfile(dir_, "shared/p.mat");
  rt::saveMat(real, {{"prefs", rt::Value::record({})}});
  fs::create_symlink(real, rt::preferenceFile());
  rt::setpref("G", "a", rt::Value(5));
  EXPECT_TRUE(fs::is_symlink(rt::preferenceFile()));
  EXPECT_EQ(rt::loadMatRecord(real).field("prefs").field("G").field("a").scalarValue(), 5.0);
}

TEST_F(PrefsTest, InvalidNamesAreNamedAsSuch) {
  EXPECT_EQ(testkit::errorOf([] { rt::setpref("G", "1x", rt::Value(1)); }),
            "Invalid preference name: 1x");
  EXPECT_EQ(testkit::errorOf([] { rt::setpref("bad group", "x", rt::Value(1)); }),
            "Invalid preference group name: bad group");
}

TEST(PrefdirTest, IsTheWorkingDirectoryAtFirstUse) {
  rt::setPrefDir("");  // as at program start
  const std::string first = rt::pwd();
  const std::string d = rt::tempname();
  fs::create_directories(d);
  EXPECT_EQ(rt::prefdir(), first);
  rt::cd(d);
  EXPECT_EQ(rt::prefdir(), first);
  rt::cd(first);
  fs::remove_all(d);
}

}  // namespace
