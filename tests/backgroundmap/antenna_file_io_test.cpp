// Reading antenna files: the reader on its own and through the antenna panel's Load button,
// where a bad file must leave the workspace's table and undo history as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backgroundmap/antennas/antenna_file.h"
#include "backgroundmap/antennas/antenna_panel.h"
#include "kit/error_text.h"
#include "panels_fixture.h"

namespace {

using panelstest::PanelsTest;
using rt::Value;

// Puts the antenna panel into the control column before each test, so that its Load button is
// there to click. Tests can then compare the reader called directly with the same file loaded
// through the panel.
class AntennaFileTest : public PanelsTest {
 protected:
  // Loads `path` through the panel: the reminder dismissed, the file chosen.
  void load(const std::string& path) {
    // Both answers are set before the click, because the dialogs ask for them while the click is
    // being handled.
    s->answer(gfx::DialogKind::Warning, Value("OK"));
    s->answer(gfx::DialogKind::FileOpen, Value(path));
    gfx::click(button("Load"));
  }
  // The base set-up runs first, since the panel is built on the main window's control column.
  void SetUp() override {
    PanelsTest::SetUp();
    pelmora::define_antenna(C, mw->controlColumn());
    mw->layout();
  }
};

// The second line is blank and the last has no line end, yet three rows are expected. 360 sectors
// and 0 or 1000 steps are the allowed limits; bearings of -45 and 400 are kept as written, not
// wrapped into 0 to 360.
TEST_F(AntennaFileTest, ReadsSixNumbersPerLineWithBlanksTabsAndLineEndsOfAnyKind) {
  const std::string p = file("good.ant",
                             "\xEF\xBB\xBF"
                             "1000 2000 3 0 500 4\r\n"
                             "\n"
                             "  1500.5\t2500   1 -45 250.25 0  \r\n"
                             "3e3 4e3 360 400 1 1000");
  const Value t = pelmora::antenna_readfile(p);
  ASSERT_EQ(t.rows(), 3u);
  ASSERT_EQ(t.cols(), 6u);
  // Values are listed column by column: 1000, 1500.5 and 3000 are the x of the three rows, then
  // come their y values, and so on.
  EXPECT_EQ(t.toDoubles(), (std::vector<double>{1000, 1500.5, 3000, 2000, 2500, 4000, 3, 1, 360, 0,
                                                -45, 400, 500, 250.25, 1, 4, 0, 1000}));
}

TEST_F(AntennaFileTest, BadFilesNameTheFileAndLine) {
  const std::string good = "100 200 3 0 500 4\n";
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // the end of the error text after "File <path>"
  } cases[] = {
      {"five numbers", good + "100 200 3 0 500\n",
       ", line 2: 5 numbers where an antenna needs six"},
      {"seven numbers", good + good + "1 2 3 4 5 6 7\n",
       ", line 3: 7 numbers where an antenna needs six"},
      {"a letter", "100 200 x 0 500 4\n", ", line 1: column 3 (x) is not a finite number"},
      {"not a number", "100 NaN 3 0 500 4\n", ", line 1: column 2 (NaN) is not a finite number"},
      {"0 sectors", "100 200 0 0 500 4\n",
       ", line 1: the number of sectors (0) must be a whole number from 1 to 360"},
      {"361 sectors", good + "100 200 361 0 500 4\n",
       ", line 2: the number of sectors (361) must be a whole number from 1 to 360"},
      {"2.5 sectors", "100 200 2.5 0 500 4\n",
       ", line 1: the number of sectors (2.5) must be a whole number from 1 to 360"},
      {"step 0", "100 200 3 0 0 4\n", ", line 1: the step size (0) must be above 0"},
      {"step -500", "100 200 3 0 -500 4\n", ", line 1: the step size (-500) must be above 0"},
      {"-500 steps", "100 200 3 0 500 -500\n",
       ", line 1: the maximum number of steps (-500) must be a whole number from 0 to 1000"},
      {"1001 steps", "\n\n100 200 3 0 500 1001\n",
       ", line 3: the maximum number of steps (1001) must be a whole number from 0 to 1000"},
      {"no antenna", " \n\t\n", " holds no antenna locations"},
      {"empty file", "", " holds no antenna locations"},
  };
  // A table loaded first, so that an unchanged table is seen.
  load(file("first.ant", good + good));
  // The two rows show that the first load worked; without them, an unchanged table would prove
  // nothing.
  const Value before = workspace().field("antennadata");
  const std::size_t steps = mw->labels().size();
  ASSERT_EQ(before.rows(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = file("bad.ant", c.text);
    EXPECT_EQ(testkit::errorOf([&] { pelmora::antenna_readfile(p); }), "File " + p + c.message);
    // Emptied before each load, so that the console afterwards holds this case's message alone.
    s->clearConsole();
    load(p);
    EXPECT_EQ(s->lines(), (std::vector<std::string>{"File " + p + c.message}));
    EXPECT_TRUE(rt::isequal(workspace().field("antennadata"), before));
    // An equal number of labels means that the failed load added no undo step.
    EXPECT_EQ(mw->labels().size(), steps);
  }
}

// The path is only put together here and no file is written to it. The message has no line number,
// since no line was read.
TEST_F(AntennaFileTest, MissingFileIsAnErrorThatNamesIt) {
  const std::string p = filesDir() + "none.ant";
  EXPECT_EQ(testkit::errorOf([&] { pelmora::antenna_readfile(p); }),
            "File " + p + " could not be opened for reading");
}

}  // namespace
