#include "vokutils/filedialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "runtime/files.h"
#include "runtime/prefs.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "tests/kit/scratch.h"

namespace {

namespace fs = std::filesystem;
using gfx::DialogKind;
using namespace pelmora;
using rt::Value;

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "prefs");
    fs::create_directories(root_ / "work");
    rt::setPrefDir((root_ / "prefs").string());
  }
  std::string dir(const std::string& sub = "work") const { return (root_ / sub).string() + "/"; }
  std::string touch(const std::string& name) const {
    const std::string p = dir() + name;
    std::ofstream(p) << "x";
    return p;
  }
  int beeps() const {
    const auto l = s_.lines();
    return static_cast<int>(std::count(l.begin(), l.end(), "\a"));
  }
  testkit::ScratchFolder scratch_{"dialogs"};
  const fs::path root_ = scratch_.dir();
  gfxkit::Session s_;
};

TEST_F(FileDialogsTest, GetfileAsksAgainUntilTheExtensionFits) {
  s_.answer(DialogKind::FileOpen, Value(dir() + "x.wrkx"));
  s_.answer(DialogKind::FileOpen, Value(dir() + ".wrk"));
  s_.answer(DialogKind::FileOpen, Value(dir() + "Ab.WRK"));
  const FileChoice c = getfile("wrk", "Open workspace", false, "", 127);
  ASSERT_TRUE(c.chosen);
  EXPECT_EQ(c.fname, "Ab.WRK");
  EXPECT_EQ(c.pname, dir());
  const auto& asked = s_.dialogsAsked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, "Open workspace");
  EXPECT_EQ(asked[0].filter.toString(), slashpad(rt::pwd()) + "*.wrk");
  EXPECT_EQ(asked[1].title, "Selecteer een file met extensie wrk !");
  EXPECT_EQ(asked[2].filter.toString(), asked[0].filter.toString());
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(defaultpath(127), dir());
}

TEST_F(FileDialogsTest, GetfileDefaultsAndCancelRemembersNothing) {
  defaultpath(dir(), 1);
  s_.answer(DialogKind::FileOpen, Value());
  const FileChoice c = getfile();
  EXPECT_FALSE(c.chosen);
  EXPECT_EQ(c.path(), "");
  EXPECT_EQ(s_.dialogsAsked()[0].filter.toString(), dir() + "*.m");

  s_.answer(DialogKind::FileOpen, Value(dir("prefs") + "any.thing"));
  EXPECT_EQ(getfile("*").fname, "any.thing");
  s_.answer(DialogKind::FileSave, Value());
  EXPECT_FALSE(putfile("txt", "", false, "", 5).chosen);
  EXPECT_FALSE(rt::ispref("Path", "Default5"));
}

TEST_F(FileDialogsTest, PutfileAppendsOrChecksTheExtension) {
  struct Case {
    std::string ext, answer, expected;
  };
  for (const Case& k :
       {Case{"txt", "report", "report.txt"}, Case{"txt", "Report.TXT", "Report.TXT"},
        Case{"*", "report", "report"}, Case{"*", "report.csv", "report.csv"}}) {
    s_.answer(DialogKind::FileSave, Value(dir() + k.answer));
    const FileChoice c = putfile(k.ext, "Save", false, "", 128);
    EXPECT_EQ(c.fname, k.expected) << k.answer;
    EXPECT_EQ(c.pname, dir());
  }
  s_.answer(DialogKind::FileSave, Value(dir() + "report.csv"));
  s_.answer(DialogKind::FileSave, Value(dir() + "report"));
  EXPECT_EQ(putfile("txt", "Save", false, dir() + "proposed.txt").fname, "report.txt");
  const auto& asked = s_.dialogsAsked();
  EXPECT_EQ(asked[asked.size() - 2].filter.toString(), dir() + "proposed.txt");
  EXPECT_EQ(asked.back().title, "Selecteer een file met extensie txt !");
  EXPECT_EQ(beeps(), 1);
}

TEST_F(FileDialogsTest, BatchModeTestsTheGivenNameWithoutDialog) {
  const FileChoice c = getfile("csv", "", true, "x.csv");
  EXPECT_EQ(c.fname, "x.csv");
  EXPECT_EQ(c.pname, "");
  EXPECT_EQ(putfile("txt", "", true, "out").fname, "out.txt");
  try {
    getfile("txt", "", true, "x.csv");
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "File x.csv niet gevonden");
  }
  EXPECT_THROW(putfile("txt", "", true, "x.csv"), rt::Error);
  EXPECT_TRUE(s_.dialogsAsked().empty());
  EXPECT_FALSE(rt::ispref("Path", "Default1"));
}

TEST_F(FileDialogsTest, VokgetfileMatchesMasksAndLeavesTheWorkingDirectory) {
  defaultpath(dir(), 32467);
  const std::string cwd = rt::pwd();
  s_.answer(DialogKind::FileOpen, Value(dir() + "A.DXF"));
  s_.answer(DialogKind::Warning, Value("OK"));
  s_.answer(DialogKind::FileOpen, Value());
  EXPECT_FALSE(vokgetfile(Value("*.dxf"), "Import DXF", "", 32467).chosen);
  const auto& asked = s_.dialogsAsked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].startPath, dir());
  EXPECT_EQ(asked[1].kind, DialogKind::Warning);
  EXPECT_EQ(asked[1].title, "Import DXF");
  EXPECT_EQ(asked[1].text.at(0), "Please select file with correct extension, or press cancel");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(rt::pwd(), cwd);

  for (const char* name : {"a.dxf", "a.dxm"}) {
    s_.answer(DialogKind::FileOpen, Value(dir("prefs") + name));
    EXPECT_EQ(vokgetfile(Value("*.dxf;*.dxm"), "", "", 32467).fname, name);
  }
  EXPECT_EQ(defaultpath(32467), dir("prefs"));
  EXPECT_EQ(rt::pwd(), cwd);

  // Without a filter every name fits the one row "*.*"; a proposed name starts in directory N.
  s_.answer(DialogKind::FileOpen, Value(dir() + "noext"));
  EXPECT_EQ(vokgetfile(Value(), "", "setup.top", 32467).fname, "noext");
  const auto& last = s_.dialogsAsked().back();
  EXPECT_EQ(last.filter.cell(1, 1).toString(), "*.*");
  EXPECT_EQ(last.filter.cell(1, 2).toString(), "All files (*.*)");
  EXPECT_EQ(last.startPath, dir("prefs") + "setup.top");
}

TEST_F(FileDialogsTest, FilterFitting) {
  const Value table = Value::cellArray(
      rt::Dims(2, 2), {Value("*.top"), Value("*.dxm;*.dxf"), Value("Setup"), Value("Drawings")});
  struct Case {
    const char* name;
    Value filter;
    bool fits;
  };
  for (const Case& k :
       {Case{"A.DXF", Value("*.dxf"), false}, Case{"a.dxf", Value("*.dxf"), true},
        Case{"x.top", table, true}, Case{"x.dxf", table, true}, Case{"x.txt", table, false},
        Case{"abc.top", Value("ab*.top"), true}, Case{"zz.top", Value("ab*.top"), true},
        Case{"c.top", Value("a.top"), false}, Case{"a", Value(";;*.txt"), false},
        Case{"a.b", Value(";;*.*"), true}})
    EXPECT_EQ(fitsFilter(k.name, k.filter), k.fits) << k.name;
  try {
    fitsFilter("a.b", Value(3));
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "File mask not recognized");
  }
}

TEST_F(FileDialogsTest, RememberedDirectories) {
  const std::string cwd = slashpad(rt::pwd());
  EXPECT_EQ(defaultpath(5), cwd);
  EXPECT_EQ(defaultpath({}), cwd);
  const std::string unpadded = dir().substr(0, dir().size() - 1);
  EXPECT_EQ(defaultpath(unpadded, 4), dir());
  EXPECT_EQ(rt::getpref("Path", "Default4").toString(), dir());
  EXPECT_EQ(defaultpath(3.6), dir());
  EXPECT_EQ(defaultpath({Value(4.2)}), dir());
  EXPECT_EQ(defaultpath({Value(unpadded), Value(131)}), dir());
  EXPECT_EQ(defaultpath({Value(unpadded)}), dir());
  EXPECT_EQ(defaultpath(), dir());
  try {
    defaultpath({Value(7), Value(2)});
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Illegal first element");
  }
  // A missing directory is padded and given back, never stored; a stored one that disappears
  // reads as the working directory and stays stored.
  EXPECT_EQ(defaultpath("/no/such/dir", 9), "/no/such/dir/");
  EXPECT_FALSE(rt::ispref("Path", "Default9"));
  fs::create_directories(root_ / "gone");
  defaultpath(dir("gone"), 10);
  fs::remove_all(root_ / "gone");
  EXPECT_EQ(defaultpath(10), cwd);
  EXPECT_TRUE(rt::ispref("Path", "Default10"));
}

TEST_F(FileDialogsTest, RememberedDirectoriesOfAnotherProgramSurvive) {
  // The other program's change lands in the file between two of ours.
  defaultpath(dir(), 127);
  rt::setpref("Path", "Default130", Value(dir("prefs")));
  defaultpath(dir("prefs"), 128);
  EXPECT_EQ(defaultpath(127), dir());
  EXPECT_EQ(defaultpath(130), dir("prefs"));
  EXPECT_EQ(defaultpath(128), dir("prefs"));
  EXPECT_TRUE(fs::exists(rt::preferenceFile()));
  EXPECT_EQ(fs::path(rt::preferenceFile()).parent_path(), root_ / "prefs");
}

TEST_F(FileDialogsTest, PrefdirStaysWhereItWasFirstAsked) {
  const std::string first = prefdir();
  const std::string cwd = rt::pwd();
  rt::cd(dir());
  EXPECT_EQ(prefdir(), first);
  rt::cd(cwd);
}

TEST_F(FileDialogsTest, PathHelpers) {
  EXPECT_EQ(slashpad(""), "/");
  EXPECT_EQ(slashpad("/a"), "/a/");
  EXPECT_EQ(slashpad("/a/"), "/a/");
  EXPECT_FALSE(isdirectory(""));
  EXPECT_TRUE(isdirectory("/"));
  EXPECT_TRUE(isdirectory(dir()));
  EXPECT_TRUE(isdirectory(touch("f.txt")));
  EXPECT_FALSE(isdirectory(dir() + "missing"));
  EXPECT_EQ(extensie("atxt", "txt"), "atxt.txt");
  EXPECT_EQ(extensie("a.TXT", "txt"), "a.TXT");
  EXPECT_EQ(extensie("a.txt", "TXT"), "a.txt");
  EXPECT_EQ(extensie("txt", "txt"), "txt.txt");
  EXPECT_EQ(pathcomplete("/data", "links.txt"), "/data/links.txt");
  EXPECT_EQ(pathcomplete("/data/", "links.txt"), "/data/links.txt");
  EXPECT_EQ(pathcomplete("/data", "sub/links.txt"), "sub/links.txt");
  EXPECT_EQ(pathcomplete("/data", "/abs/links.txt"), "/abs/links.txt");
}

TEST_F(FileDialogsTest, FolderDialogDefaultsAndChecks) {
  s_.answer(DialogKind::Folder, Value(dir()));
  EXPECT_EQ(uigetfolder(), dir());
  s_.answer(DialogKind::Folder, Value(""));
  EXPECT_EQ(uigetfolder({Value(""), Value(dir())}), "");
  const auto& asked = s_.dialogsAsked();
  EXPECT_EQ(asked[0].title, "Select a folder");
  EXPECT_EQ(asked[0].startPath, rt::pwd());
  EXPECT_EQ(asked[1].title, "Select a folder");
  EXPECT_EQ(asked[1].startPath, dir());

  struct Case {
    rt::ValueList args;
    const char* message;
  };
  for (const Case& k : {Case{{Value(1)}, "The title must be a string"},
                        Case{{Value("t"), Value(2)}, "The initial path must be a string"},
                        Case{{Value("t"), Value("/x")}, "The initial path: /x does not exist!"}}) {
    try {
      uigetfolder(k.args);
      ADD_FAILURE() << k.message;
    } catch (const rt::Error& e) {
      EXPECT_STREQ(e.what(), k.message);
    }
  }
  EXPECT_EQ(s_.dialogsAsked().size(), 2u);
}

TEST_F(FileDialogsTest, FolderDialogMissingFromTheBuild) {
  rt::Registry::remove("uigetfolder_win32");
  s_.answer(DialogKind::Error, Value("OK"));
  EXPECT_EQ(uigetfolder({Value("t"), Value(dir())}), "");
  ASSERT_EQ(s_.dialogsAsked().size(), 1u);
  EXPECT_EQ(s_.dialogsAsked()[0].title, "uigetfolder");
  EXPECT_EQ(s_.dialogsAsked()[0].text.at(0),
            "The function UIGETFOLDER only works on a MS-Windows PC");
  testkit::registerLayersUpTo<testkit::Layer::Graphics>();
}

}  // namespace
