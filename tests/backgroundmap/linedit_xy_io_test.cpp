// Contour point files: the reader on its own, and import and export through the editor's
// toolbar with scripted file dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "backgroundmap/contours/linedit_files.h"
#include "backgroundmap/linedit_fixture.h"
#include "vokutils/filedialogs.h"

namespace {

using namespace linedit_test;
using gfx::DialogKind;
namespace ce = pelmora::contour_editor;

// Only rows with ok true have their points and skip count compared. Lines without numbers before
// the first point line are skipped and counted, and blanks are not. A line of numbers with a count
// other than two spoils the whole block, and so does text after the first point line. Commas
// separate like blanks, so "1,5 2,5" reads as the four numbers 1 5 2 5.
TEST(LoadXyReaderTest, PointLinesHeadersAndBrokenBlocks) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool ok;
    Points points;
    std::size_t skipped;
  } cases[] = {
      {"header and comment",
       {"x y", "100 200", "300 400 % comment"},
       true,
       {{100, 200}, {300, 400}},
       1},
      {"comments, blanks and words", {"% only a comment", "", "   ", "words here"}, false, {}, 0},
      {"exponent form", {"X Y", "1.5e3 2000"}, true, {{1500, 2000}}, 1},
      {"decimal commas make four numbers", {"1,5 2,5"}, false, {}, 0},
      {"two then three numbers", {"1 2", "3 4 5"}, false, {}, 0},
      {"comma and blank separators", {"1,2", "3 4"}, true, {{1, 2}, {3, 4}}, 0},
      {"one number per line", {"1", "2"}, false, {}, 0},
      {"signs, tabs and exponents",
       {"-1\t+2", "-3.5,4E-1", ".5 7."},
       true,
       {{-1, 2}, {-3.5, 0.4}, {0.5, 7}},
       0},
      {"a number too large", {"1e999 2"}, false, {}, 0},
      {"an expression is no number", {"1-2 3"}, false, {}, 0},
      {"words that name numbers are notes", {"NaN 1", "Inf 2", "5 6"}, true, {{5, 6}}, 2},
      {"quoted percent is no comment", {"'%' 1 2"}, false, {}, 0},
      {"nothing", {}, false, {}, 0},
      {"a letter after the first point line", {"x y", "1 2", "3 y", "5 6"}, false, {}, 0},
      {"a note after the points", {"1 2", "end of points"}, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ce::XyBlock b = ce::readxy(c.lines);
    EXPECT_EQ(b.ok, c.ok);
    // A refused block is judged by its flag alone; nothing is claimed about the matrix it carries.
    if (!c.ok) continue;
    EXPECT_EQ(b.xy.cols(), 2u);
    EXPECT_EQ(pointsOf(b.xy), c.points);
    EXPECT_EQ(b.skipped, c.skipped);
  }
}

// Zeros are trimmed only behind the decimal point, so 100 and 1e20 keep theirs. A value too small
// for the decimals kept, such as -1e-7, comes out as "0" without its minus sign.
TEST(SaveXyWriterTest, FixedNotationWithTrailingZerosTrimmed) {
  const struct {
    double v;
    const char* text;
  } cases[] = {{123456.789012, "123456.789012"},
               {-0.000125, "-0.000125"},
               {2.5, "2.5"},
               {100, "100"},
               {1e20, "100000000000000000000"},
               {-1e-7, "0"},
               {0, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ce::xytext(c.v), c.text);
  }
  EXPECT_EQ(ce::writexy(Value::matrix({{1, 2}, {3.25, -4}})),
            (std::vector<std::string>{"1 2", "3.25 -4"}));
  // A matrix without rows gives no lines at all, not one blank line.
  EXPECT_TRUE(ce::writexy(Value::zeros(0, 2)).empty());
}

// Adds scratch files and scripted dialogs to the editor host. Both stream directions are binary,
// so the line ends in the tests' strings are exactly the bytes on disk.
class LoadXyTest : public LineditHost {
 public:
  std::string write(const std::string& name, const std::string& content) {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string read(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The answers are queued before the button is pressed, because the dialogs open during the
  // press. Set warned only for a file that is refused with a warning, which comes after the file
  // choice.
  void importFrom(const std::string& path, bool warned = false) {
    s.answer(DialogKind::FileOpen, Value(path));
    if (warned) s.answer(DialogKind::Warning, Value("ok"));
    press("Importeer xy data uit een file");
  }
  void exportTo(const std::string& path) {
    s.answer(DialogKind::FileSave, Value(path));
    press("Exporteer xy data naar een file");
  }
};

// An import makes several history entries, yet must behave as one action for the user: a single
// undo brings back both the old points and the old name.
TEST_F(LoadXyTest, ImportReplacesPointsAndNameAsOneGroup) {
  const std::string p = write("dijk.txt", "x y\r\n100 200\r\n300 400 % comment\r\n");
  edit(contourRecord("c", fivePoints()), [&] {
    s.clearConsole();
    // Read before the import, since importing moves this default path to the folder of the chosen
    // file.
    const std::string start = pelmora::defaultpath(2);
    importFrom(p);
    EXPECT_EQ(points(), (Points{{100, 200}, {300, 400}}));
    EXPECT_EQ(cntr().field("name").toString(), "dijk");
    EXPECT_EQ(gfx::get(part("xytitle"), "String").toString(), "dijk");
    EXPECT_EQ(labels(), std::vector<std::string>(3, "Importeer xy data"));
    const Value h = store().field("undoredodata").field("history");
    // Entries 1 and 3 sharing a group number is what lets one undo take back all of them.
    EXPECT_EQ(h.field("groupID", 1).scalarValue(), h.field("groupID", 3).scalarValue());
    EXPECT_EQ(selected(), (std::vector<double>{2}));
    // The one skipped line is the header "x y"; "300 400 % comment" still counts as a point line.
    EXPECT_EQ(s.lines(), std::vector<std::string>{"File " + p + ": 1 line(s) skipped"});
    const auto& asked = s.dialogsAsked().back();
    EXPECT_EQ(asked.title, "Contour editor");
    EXPECT_EQ(asked.filter.toString(), start + "*.txt");
    EXPECT_EQ(pelmora::defaultpath(2), filesDir());

    press("Undo  laatste teken actie");
    EXPECT_EQ(points().size(), 5u);
    EXPECT_EQ(cntr().field("name").toString(), "c");
    EXPECT_EQ(ud().field("modified").scalarValue(), 0);
  });
}

TEST_F(LoadXyTest, ExponentLinesAreReadAndSkippedLinesCounted) {
  const std::string p = write("exp.txt", "Easting Northing\n1.5e3 2000\n");
  edit(Value(), [&] {
    s.clearConsole();
    importFrom(p);
    EXPECT_EQ(points(), (Points{{1500, 2000}}));
    EXPECT_EQ(s.lines(), std::vector<std::string>{"File " + p + ": 1 line(s) skipped"});
  });
}

TEST_F(LoadXyTest, InvalidFilesAreRefusedWithAWarningAndChangeNothing) {
  const struct {
    const char* name;
    const char* content;
    const char* why;
  } cases[] = {
      {"only comments", "% a\n\n   \nno points here\n", "no point lines"},
      {"decimal commas", "1,5 2,5\n", "line 1 holds 4 numbers, a point has two"},
      {"two then three", "x y\r\n\r\n1 2\r\n3 4 5\r\n", "line 4 holds 3 numbers, a point has two"},
      {"one number", "7\n", "line 1 holds 1 numbers, a point has two"},
      {"binary junk", "\x01\x02 1 2\n", "line 1 is not two numbers: \x01\x02 1 2"},
      {"a letter after the points", "x y\n1 2\n\n3 4a\n", "line 4 is not two numbers: 3 4a"},
      {"too large", "1 2\n1e999 2\n", "line 2 holds a number out of range"},
      {"empty", "", "no point lines"}};
  // All cases share one editing session, so a file that did change something would also upset the
  // cases after it.
  edit(contourRecord("c", fivePoints()), [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string p = write("bad.txt", c.content);
      importFrom(p, true);
      const auto& w = s.dialogsAsked().back();
      EXPECT_EQ(w.kind, DialogKind::Warning);
      EXPECT_EQ(w.title, "Contour editor");
      EXPECT_EQ(w.text.front(), "File " + p + ": geen geldige xy file (" + c.why + ")");
      EXPECT_TRUE(rt::isequal(cntr().field("xy"), fivePoints()));
      EXPECT_EQ(cntr().field("name").toString(), "c");
      // No label means no history entry, so a refused import leaves nothing to undo.
      EXPECT_TRUE(labels().empty());
    }
  });
}

// A file that cannot be opened is reported on the console, unlike bad content, which raises a
// warning dialog; hence no warning answer is queued here.
TEST_F(LoadXyTest, UnreadableFileStopsTheImportAndCancelDoesNothing) {
  edit(contourRecord("c", fivePoints()), [&] {
    s.clearConsole();
    const std::string missing = file("missing.txt");
    importFrom(missing);
    const auto lines = s.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "File " + missing + " could not be opened for reading"),
              lines.end());
    // An empty value as the answer stands for a cancelled dialog.
    s.answer(DialogKind::FileOpen, Value());
    press("Importeer xy data uit een file");
    EXPECT_TRUE(rt::isequal(cntr().field("xy"), fivePoints()));
    EXPECT_TRUE(labels().empty());
  });
}

using SaveXyTest = LoadXyTest;

TEST_F(SaveXyTest, ExportWritesThePointsAndNamesTheContourAfterTheFile) {
  const Value xy = Value::matrix({{123456.789012, -0.000125}, {1, 2}});
  edit(contourRecord("kust", xy), [&] {
    // The proposed file name is built from this default path, the contour's name and ".txt", so
    // the path is fixed before the export.
    pelmora::defaultpath(filesDir(), 2);
    const std::string out = file("grens.txt");
    exportTo(out);
    const auto& asked = s.dialogsAsked().back();
    EXPECT_EQ(asked.title, "Bewaren xy file");
    EXPECT_EQ(asked.filter.toString(), filesDir() + "kust.txt");
    // In the file each row ends in three blanks and CR LF, which the lines from writexy do not
    // have.
    EXPECT_EQ(read(out), "123456.789012 -0.000125   \r\n1 2   \r\n");
    EXPECT_EQ(cntr().field("name").toString(), "grens");
    EXPECT_EQ(labels(),
              std::vector<std::string>(2, "Naam gelijkstellen aan naam van geexporteerde file"));
    // Undo restores the contour's name only; the exported file stays on disk.
    press("Undo  laatste teken actie");
    EXPECT_EQ(cntr().field("name").toString(), "kust");
    EXPECT_FALSE(read(out).empty());

    // What was written reads back to the same points.
    importFrom(out);
    // Exact equality holds because the chosen values need no more than six decimals, which the
    // text keeps in full.
    EXPECT_TRUE(rt::isequal(cntr().field("xy"), xy));
  });
}

TEST_F(SaveXyTest, ProposedNameKeepsATxtExtensionAndAnEmptyContourWritesAnEmptyFile) {
  edit(Value(), [&] {
    pelmora::defaultpath(filesDir(), 2);
    // The extension is recognised whatever its case, so "kust.TXT" is proposed unchanged and gets
    // no second ".txt".
    type("xytitle", "kust.TXT");
    // The file starts with old text, so reading back an empty string proves that the export
    // replaced it.
    const std::string out = write("leeg.txt", "old contents");
    exportTo(out);
    EXPECT_EQ(s.dialogsAsked().back().filter.toString(), filesDir() + "kust.TXT");
    EXPECT_EQ(read(out), "");
    EXPECT_EQ(cntr().field("name").toString(), "leeg");
    s.answer(DialogKind::FileSave, Value());
    press("Exporteer xy data naar een file");
    EXPECT_EQ(cntr().field("name").toString(), "leeg");

    // A file that cannot be created stops the export; the contour keeps its name.
    s.clearConsole();
    // The parent folders do not exist, which makes opening the file for writing fail.
    const std::string nowhere = file("no/such/dir/grens.txt");
    exportTo(nowhere);
    const auto lines = s.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "File " + nowhere + " could not be opened for writing"),
              lines.end());
    EXPECT_EQ(cntr().field("name").toString(), "leeg");
  });
}

}  // namespace
