/*
 * Checks how the polylines of a text DXF drawing become the line and patch groups of a background
 * map. Drawings are put together as text, written to a temporary directory and read by dxf2mat,
 * and the outcome is judged by its ok flag, its geometry and the lines on the console. Polylines
 * with the same number of points share a group, one column per polyline, and separators in the
 * point lists mark where a polyline begins. Unusable input has to end in a false ok flag, not in
 * an exception, and with the progress window closed. Generated drawings are also compared with a
 * separate reference reader, and the grouping functions are called directly at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "backgroundmap/dxf_fixture.h"
#include "backgroundmap/map/dxf_reader.h"
#include "backgroundmap/map/topdata.h"
#include "graphics/object.h"
#include "testdata/gfx_session.h"

namespace {

using dxftest::Drawing;
using dxftest::Pt;
using pelmora::dxf2mat;
using rt::Value;

// Keeps the console lines together with the result, because the next read clears the console.
struct Read {
  pelmora::Dxf2matResult r;
  std::vector<std::string> console;
};

class Dxf2matTest : public ::testing::Test {
 protected:
  // Clears the console first, so the lines belong to this read alone, and checks that the progress
  // window is gone whether the read succeeded or failed. Tests may therefore compare the complete
  // console output.
  Read read(const std::string& text, const std::string& name = "d.dxf") {
    const std::string path = dir.write(name, text);
    s.clearConsole();
    Read out{dxf2mat(path, pelmora::NLstrings()), {}};
    out.console = s.lines();
    EXPECT_FALSE(s.exists("Waitbar")) << "the progress window stays open";
    return out;
  }
  gfxkit::Session s;
  dxftest::TempDir dir{"dxf2mat"};
};

// Vertex counts of the groups of one kind, and the polylines of each.
std::vector<std::pair<std::size_t, std::size_t>> shape(const Value& groups) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  // An empty field is not a struct and gives an empty list, so a missing kind can be compared with
  // Shape{}. Groups count from 1.
  for (std::size_t k = 1; groups.isStruct() && k <= groups.numel(); ++k)
    out.push_back({groups.field("xdata", k).rows(), groups.field("xdata", k).cols()});
  return out;
}

using Shape = std::vector<std::pair<std::size_t, std::size_t>>;

// Despite the name this is a zigzag: x goes up by one from x0 while y alternates between 0 and 1.
// square(100, 5) has x from 100 to 104. The number of points decides the group and x0 tells the
// polylines apart.
std::vector<Pt> square(double x0, std::size_t n = 4) {
  std::vector<Pt> p;
  for (std::size_t i = 0; i < n; ++i) p.push_back({x0 + double(i), double(i % 2)});
  return p;
}

// The drawing of the two-layout check: a polygon of three points on "SHP_PO_water" and lines
// of four and two points on "SHP_LI_roads".
Drawing tiny(bool extra) {
  // The flag selects one of two ways of writing the same drawing; the geometry below does not
  // depend on it.
  Drawing d(extra);
  d.polyline("SHP_PO_water", {{1234.4, 10}, {1234.6, 20}, {1300, 15}});
  d.polyline("SHP_LI_roads", {{0, 0}, {5, 5}, {10, 0}, {15, 5}});
  d.polyline("SHP_LI_roads", {{0, 0}, {1, 1}});
  return d;
}

TEST_F(Dxf2matTest, ADrawingWithoutShpPolylinesGivesAnEmptyLayerAndSaysSo) {
  Drawing d;
  // The layers match, but the entities are of other types. The reader takes neither and still
  // reports success, with both kinds empty.
  d.lwpolyline("SHP_PO_water", square(0));
  d.lineEntity("SHP_LI_roads");
  const Read r = read(d.text());
  ASSERT_TRUE(r.r.ok);
  EXPECT_TRUE(r.r.dxfdata.field("multiline").isEmpty());
  EXPECT_TRUE(r.r.dxfdata.field("multipatch").isEmpty());
  EXPECT_EQ(r.console, (std::vector<std::string>{"No polylines on SHP_PO or SHP_LI layers found",
                                                 "INLEZEN VOLTOOID"}));
}

TEST_F(Dxf2matTest, ShortPolylinesAreDroppedBesideLongerOnes) {
  Drawing d;
  d.polyline("SHP_PO_a", {});
  d.polyline("SHP_PO_a", square(0, 1));
  d.polyline("SHP_PO_a", square(0, 2));
  d.polyline("SHP_PO_a", square(0, 5));
  d.polyline("SHP_PO_a", square(0, 3));
  const Read r = read(d.text());
  ASSERT_TRUE(r.r.ok);
  // Polylines of 0, 1 and 2 points are gone; those of 5 and 3 points remain, sorted by point count
  // and not by file order.
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{3, 1}, {5, 1}}));
  EXPECT_TRUE(r.r.dxfdata.field("multiline").isEmpty());
}

TEST_F(Dxf2matTest, LayersAreMatchedByTheirFirstSixCharactersCaseSensitively) {
  struct Case {
    const char* layer;
    bool polygon, line;
  };
  // Covers an exact match, a longer name, wrong case, a name shorter than six characters and the
  // prefix at a later position. The last name holds printf conversions, which have to reach the
  // console unchanged.
  const Case cases[] = {{"SHP_PO", true, false},    {"SHP_POxyz", true, false},
                        {"SHP_LI_r", false, true},  {"shp_po_x", false, false},
                        {"0", false, false},        {"SHP_P", false, false},
                        {"LWSHP_PO", false, false}, {"%s%n", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    Drawing d;
    d.polyline(c.layer, square(0));
    const Read r = read(d.text());
    ASSERT_TRUE(r.r.ok);
    EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), c.polygon ? (Shape{{4, 1}}) : Shape{});
    EXPECT_EQ(shape(r.r.dxfdata.field("multiline")), c.line ? (Shape{{4, 1}}) : Shape{});
    if (!c.polygon && !c.line)
      EXPECT_EQ(r.console,
                (std::vector<std::string>{"NOT RECOGNIZED: " + std::string(c.layer),
                                          "No polylines on SHP_PO or SHP_LI layers found",
                                          "INLEZEN VOLTOOID"}));
    else
      EXPECT_EQ(r.console, (std::vector<std::string>{"INLEZEN VOLTOOID"}));
  }
}

TEST_F(Dxf2matTest, AVertexGoesToTheListOfItsOwnLayer) {
  Drawing d;
  // The third argument is the layer written on the vertices, here different from the layer of the
  // polyline itself.
  d.polyline("SHP_PO_a", square(0), "SHP_LI_b");
  d.polyline("Other", square(10), "SHP_PO_c");
  const Read r = read(d.text());
  ASSERT_TRUE(r.r.ok);
  // The polygon's separator stays in the polygon list; the points of both polylines are lines
  // and polygons of the other kind.
  EXPECT_EQ(shape(r.r.dxfdata.field("multiline")), (Shape{{4, 1}}));
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{4, 1}}));
  EXPECT_EQ(r.console.front(), "NOT RECOGNIZED: Other");
}

TEST_F(Dxf2matTest, PointCountsArePrintedWhenAPointReachesAMultipleOfAThousand) {
  Drawing d;
  d.polyline("SHP_PO_a", square(0, 997));   // rows 998: the next free row is 999
  d.polyline("SHP_PO_a", square(0, 1000));  // its separator makes 1000, silently
  const Read r = read(d.text());
  ASSERT_TRUE(r.r.ok);
  // The number printed is the next free row of the point list. The second polyline's separator
  // takes row 999 and its points rows 1000 to 1999, so 2000 is reached by a point, while 1000 was
  // reached by the separator and stays silent.
  EXPECT_EQ(r.console,
            (std::vector<std::string>{"Number of patch points Np=2000", "INLEZEN VOLTOOID"}));
  Drawing l;
  // The separator takes row 1 and the points rows 2 to 999, which makes 1000 the next free row.
  l.polyline("SHP_LI_a", square(0, 998));
  EXPECT_EQ(read(l.text()).console,
            (std::vector<std::string>{"Number of line points Nl=1000", "INLEZEN VOLTOOID"}));
}

TEST_F(Dxf2matTest, GroupsComeInAscendingVertexCountWithFileOrderKept) {
  Drawing d;
  d.polyline("SHP_PO_a", square(100, 5));
  d.polyline("SHP_PO_a", square(200, 3));
  d.polyline("SHP_PO_a", square(300, 5));
  d.polyline("SHP_PO_a", square(400, 4));
  const Read r = read(d.text());
  const Value& g = r.r.dxfdata.field("multipatch");
  ASSERT_EQ(shape(g), (Shape{{3, 1}, {4, 1}, {5, 2}}));
  EXPECT_EQ(g.field("xdata", 3).classId(), rt::ClassId::Int32);
  // Columns follow the file: the polyline starting at 100 was written before the one starting at
  // 300, with one of another length in between.
  EXPECT_EQ(g.field("xdata", 3)(1, 1), 100);
  EXPECT_EQ(g.field("xdata", 3)(1, 2), 300);
  // The extents are rows with one entry per polyline, in the same order as the columns: 100 to 104
  // and 300 to 304.
  EXPECT_EQ(g.field("minx", 3).toDoubles(), (std::vector<double>{100, 300}));
  EXPECT_EQ(g.field("maxx", 3).toDoubles(), (std::vector<double>{104, 304}));
  EXPECT_EQ(g.field("miny", 1).toDoubles(), (std::vector<double>{0}));
  EXPECT_EQ(g.field("maxy", 1).toDoubles(), (std::vector<double>{1}));
  EXPECT_EQ(g.field("minx", 1).dims(), rt::Dims(1, 1));
}

TEST_F(Dxf2matTest, CoordinatesRoundToTheNearestWholeNumberHalvesAwayFromZero) {
  Drawing d;
  d.polyline("SHP_PO_a", {{1234.4, -0.5}, {1234.6, 1234.5}, {-1234.5, 0.49}});
  const Read r = read(d.text());
  ASSERT_TRUE(r.r.ok);
  const Value& g = r.r.dxfdata.field("multipatch");
  // Halves tell the rounding rules apart: 1234.5 gives 1235 and -1234.5 gives -1235, where
  // rounding halves to even would give 1234 and -1234.
  EXPECT_EQ(g.field("xdata").toDoubles(), (std::vector<double>{1234, 1235, -1235}));
  EXPECT_EQ(g.field("ydata").toDoubles(), (std::vector<double>{-1, 1235, 0}));
}

TEST_F(Dxf2matTest, AKindWhosePolylinesAllHaveTwoPointsFailsTheWholeFile) {
  Drawing d;
  d.polyline("SHP_LI_a", square(0, 2));
  d.polyline("SHP_PO_a", square(0, 3));
  d.polyline("SHP_LI_a", square(5, 2));
  Read r = read(d.text());
  // The polygon of three points is usable, yet the file fails as a whole: a kind that occurs must
  // have at least one polyline of more than two points.
  EXPECT_FALSE(r.r.ok);
  EXPECT_EQ(r.console, (std::vector<std::string>{
                           "ER IS EEN FOUT OPGETREDEN",
                           "No polyline on the SHP_LI layers has more than two points"}));
  Drawing p;
  p.polyline("SHP_PO_a", square(0, 1));
  p.polyline("SHP_LI_a", square(0, 3));
  r = read(p.text());
  EXPECT_FALSE(r.r.ok);
  EXPECT_EQ(r.console.back(), "No polyline on the SHP_PO layers has more than two points");
  // Beside a longer polyline of the same kind, short ones are only dropped.
  Drawing ok;
  ok.polyline("SHP_LI_a", square(0, 2));
  ok.polyline("SHP_LI_a", square(0, 3));
  r = read(ok.text());
  ASSERT_TRUE(r.r.ok);
  EXPECT_EQ(shape(r.r.dxfdata.field("multiline")), (Shape{{3, 1}}));
  EXPECT_TRUE(r.r.dxfdata.field("multipatch").isEmpty());
}

TEST_F(Dxf2matTest, ACoordinateTooSmallForADoubleReadsAsZero) {
  // These are below the smallest double, about 4.9e-324; the third is 1e-330. The signs, the
  // leading zeros and the huge exponent check that underflow is recognised however the number is
  // written.
  for (const char* tiny : {"1e-400", "-1e-400", "0.0000000001e-320", "+2.5E-999999999999"}) {
    SCOPED_TRACE(tiny);
    Drawing d;
    d.polyline("SHP_PO_a", {{5, 5}, {10, 0}, {10, 10}});
    auto& lines = d.lines();
    // Group codes are written as bare "10" and coordinates with decimals, so a coordinate of ten
    // does not match. The first match is the polyline's own point and the second the first vertex.
    for (std::size_t i = 0, seen = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "10" && ++seen == 2) lines[i + 1] = tiny;  // x of the first vertex
    const Read r = read(d.text());
    ASSERT_TRUE(r.r.ok) << r.console.back();
    const Value g = r.r.dxfdata.field("multipatch");
    EXPECT_EQ(g.field("xdata").numAt0(0), 0);
    EXPECT_EQ(g.field("minx").numAt0(0), 0);
  }
  // Too large stays an error.
  Drawing d;
  d.polyline("SHP_PO_a", square(0));
  // Puts a value beyond the range of a double in place of each 1.000, and the read has to fail.
  for (std::string& l : d.lines())
    if (l == "1.000") l = "1e400";
  EXPECT_FALSE(read(d.text()).r.ok);
}

TEST_F(Dxf2matTest, BinaryAndUtf16DrawingsAreNamedAsSuch) {
  const std::string ascii = tiny(false).text("\r\n");
  std::string le = "\xFF\xFE", be = "\xFE\xFF", leBare, beBare;
  // Widens the text to two bytes per character, the low byte first or the high byte first, with
  // and without a byte order mark. Without the mark the position of the zero bytes is what tells
  // the order.
  for (char c : ascii) {
    le += std::string{c, '\0'};
    be += std::string{'\0', c};
    leBare += std::string{c, '\0'};
    beBare += std::string{'\0', c};
  }
  // The binary sample is built with explicit lengths, 22 and 3, because it contains zero bytes, at
  // which a plain C string would end.
  const struct {
    const char* name;
    std::string bytes;
    const char* what;
  } cases[] = {
      {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string("\0\x08\0", 3),
       "binary DXF is not read"},
      {"UTF-16 LE", le, "UTF-16 (little-endian) DXF is not read"},
      {"UTF-16 BE", be, "UTF-16 (big-endian) DXF is not read"},
      {"UTF-16 LE without mark", leBare, "UTF-16 (little-endian) DXF is not read"},
      {"UTF-16 BE without mark", beBare, "UTF-16 (big-endian) DXF is not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.bytes);
    EXPECT_FALSE(r.r.ok);
    EXPECT_EQ(r.console, (std::vector<std::string>{"ER IS EEN FOUT OPGETREDEN", c.what}));
  }
}

TEST_F(Dxf2matTest, MeshesBlockContentsAndPaperSpaceArePassedOverAndCounted) {
  Drawing d;
  d.polyline("SHP_PO_a", square(0, 4));  // read
  // Adds a polyline of five points and then slips one more header pair into it. Five differs from
  // the four points of the plain polygons, so a wrongly read one would show up as a group of its
  // own.
  const auto withHeader = [&](const std::string& layer, int code, const std::string& value) {
    d.polyline(layer, square(100, 5));
    // The header code goes right after the polyline's layer line.
    auto& l = d.lines();
    std::size_t at = l.size();
    // Searches backwards for the polyline just added. The index stops at 1, so that l[i - 1]
    // always exists.
    for (std::size_t i = l.size(); i-- > 1;)
      if (l[i] == "POLYLINE" && l[i - 1] == "0") {
        at = i + 3;  // after "8", layer
        break;
      }
    l.insert(l.begin() + static_cast<long>(at), {std::to_string(code), value});
  };
  withHeader("SHP_PO_a", 70, "16");      // polygon mesh
  withHeader("SHP_LI_a", 70, "    64");  // polyface mesh
  // 65 is 64 + 1, the mesh flag together with the closed flag, so the value has to be tested bit
  // by bit and not compared with 64.
  withHeader("SHP_LI_a", 70, "65");      // polyface mesh, closed
  withHeader("SHP_LI_a", 67, "1");       // paper space
  withHeader("SHP_LI_a", 70, "1");       // a closed polyline: read, closure ignored
  withHeader("Other", 70, "64");         // another layer: not recognised as before
  // A block definition with two polylines, in the BLOCKS section.
  d.pair(0, "ENDSEC");
  d.pair(0, "SECTION");
  d.pair(2, "BLOCKS");
  d.pair(0, "BLOCK");
  d.pair(8, "0");
  d.pair(2, "TREE");
  d.polyline("SHP_PO_a", square(200, 6));
  d.polyline("SHP_LI_a", square(200, 6));
  d.pair(0, "ENDBLK");
  d.pair(0, "ENDSEC");
  d.pair(0, "SECTION");
  d.pair(2, "ENTITIES");
  d.polyline("SHP_PO_a", square(300, 4));  // read again after the blocks
  const Read r = read(d.text());
  ASSERT_TRUE(r.r.ok) << r.console.back();
  // The two polygons of four points, one before and one after the blocks, share a group. The
  // closed polyline keeps its five points; no closing point is added.
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{4, 2}}));
  EXPECT_EQ(shape(r.r.dxfdata.field("multiline")), (Shape{{5, 1}}));
  EXPECT_EQ(r.console,
            (std::vector<std::string>{"NOT RECOGNIZED: Other",
                                      "Skipped 3 mesh polylines (polygon or polyface meshes)",
                                      "Skipped 2 polylines inside block definitions",
                                      "Skipped 1 polylines in paper space", "INLEZEN VOLTOOID"}));
}

TEST_F(Dxf2matTest, ACoordinateThatIsNotOneNumberInRangeFailsWithItsLineNumber) {
  // Text, values beyond the 32-bit range, nan and inf, two numbers on one line, an empty line, a
  // decimal comma and trailing letters. No number may be taken from the valid beginning of such a
  // line.
  for (const char* bad : {"abc", "3e9", "-3e9", "nan", "inf", "1.5 2.5", "", "1,5", "12abc"}) {
    SCOPED_TRACE(bad);
    Drawing d;
    d.polyline("SHP_PO_a", square(0));
    auto& lines = d.lines();
    // The x value of the second vertex.
    std::size_t at = 0, seen = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "10" && ++seen == 3) at = i + 1;  // the polyline's own 10 comes first
    // at is the index of the value and counts from 0, so the message is expected to name line at +
    // 1.
    lines[at] = bad;
    const Read r = read(d.text());
    EXPECT_FALSE(r.r.ok);
    ASSERT_EQ(r.console.size(), 2u);
    EXPECT_EQ(r.console[0], "ER IS EEN FOUT OPGETREDEN");
    EXPECT_EQ(r.console[1], "Line " + std::to_string(at + 1) +
                                ": the x value is not a single number within the 32-bit "
                                "integer range");
  }
}

TEST_F(Dxf2matTest, TheEndOfTheFileInsideAPointFailsAndRightAfterVertexEndsNormally) {
  // Written out by hand, since these cases need a file that stops at an exact line.
  const std::string head = "0\nPOLYLINE\n8\nSHP_PO_a\n66\n1\n";
  const std::string v = "0\nVERTEX\n8\nSHP_PO_a\n10\n1.0\n20\n2.0\n30\n0.0\n";
  // Ends after the group code 20, with its value missing: the point has been started but cannot be
  // completed.
  Read r = read(head + v + v + v + "0\nVERTEX\n8\nSHP_PO_a\n10\n1.0\n20\n");
  EXPECT_FALSE(r.r.ok);
  EXPECT_EQ(r.console.front(), "ER IS EEN FOUT OPGETREDEN");
  // Here the vertex has nothing but its name, so no point has been started; the three complete
  // ones are kept.
  r = read(head + v + v + v + "0\nVERTEX\n");
  EXPECT_TRUE(r.r.ok);
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{3, 1}}));
  // A point whose y line is the last line is complete.
  r = read(head + v + v + "0\nVERTEX\n8\nSHP_PO_a\n10\n1.0\n20\n2.0");
  EXPECT_TRUE(r.r.ok);
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{3, 1}}));
  // A polyline whose layer never comes cannot be assigned to a kind, so this end is an error.
  r = read("0\nPOLYLINE\n");
  EXPECT_FALSE(r.r.ok);
  // Inside the header of a polyline on another layer the end is normal.
  r = read("0\nPOLYLINE\n8\nOther\n66\n");
  EXPECT_TRUE(r.r.ok);
}

TEST_F(Dxf2matTest, ClosingTheProgressWindowByHandEndsTheRead) {
  // Closed at the first update: the next update fails, or, in a file too short for another
  // update, closing the window at the end.
  for (const int polylines : {30, 6}) {
    SCOPED_TRACE(polylines);
    Drawing d;
    for (int k = 0; k < polylines; ++k) d.polyline("SHP_PO_a", square(double(k), 20));
    // Makes sure the two cases stay on different sides of 2000 lines, so that both ways of
    // noticing the closed window are tested.
    ASSERT_EQ(d.lines().size() > 2000, polylines == 30);
    // Runs while dxf2mat is working, at the first event of the progress window, and deletes it as
    // a user would.
    s.atNextEvent("Waitbar", [&] { gfx::deleteObject(s.byTag("Waitbar")); });
    const Read r = read(d.text());
    EXPECT_EQ(s.stepsLeft(), 0u);
    EXPECT_FALSE(r.r.ok);
    // Looks at the last two lines, so progress lines printed before the window was closed would
    // not matter.
    EXPECT_EQ(r.console.at(r.console.size() - 2), "ER IS EEN FOUT OPGETREDEN");
    EXPECT_EQ(r.console.back(), "The progress window has been closed.");
  }
}

TEST_F(Dxf2matTest, AFileThatCannotBeOpenedFailsWithoutAWord) {
  s.clearConsole();
  // Calls the reader directly, because the helper would first create the file. The false ok flag
  // is the sole sign of this failure, and no progress window is left behind.
  const pelmora::Dxf2matResult r = dxf2mat(dir.path("none.dxf"), pelmora::NLstrings());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(s.lines().empty());
  EXPECT_FALSE(s.exists("Waitbar"));
}

TEST_F(Dxf2matTest, JunkIsRefusedWithAnError) {
  std::string junk;
  // A fixed start value and unsigned arithmetic, which wraps around by definition, give the same
  // 5000 bytes on every run.
  unsigned x = 7;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1664525u + 1013904223u;
    junk.push_back(char(x >> 24));
  }
  // Random bytes, a group code that is not a number, and 3 MiB without a line break. Each has to
  // give exactly the two error lines.
  for (const std::string& text :
       {junk, std::string("0\nPOLYLINE\nlayer\n"), std::string(3 << 20, 'x')}) {
    const Read r = read(text);
    EXPECT_FALSE(r.r.ok);
    ASSERT_EQ(r.console.size(), 2u);
    EXPECT_EQ(r.console[0], "ER IS EEN FOUT OPGETREDEN");
  }
}

TEST_F(Dxf2matTest, BothLayoutsGiveTheSameGeometryAndLines) {
  const Read plain = read(tiny(false).text());
  // Differs in both the layout and the line ends, CR LF instead of LF; neither may change the
  // geometry or the messages.
  const Read extra = read(tiny(true).text("\r\n"));
  ASSERT_TRUE(plain.r.ok);
  ASSERT_TRUE(extra.r.ok);
  EXPECT_TRUE(rt::isequal(plain.r.dxfdata, extra.r.dxfdata));
  EXPECT_EQ(plain.console, extra.console);
  const Value& p = plain.r.dxfdata.field("multipatch");
  EXPECT_EQ(p.field("xdata").toDoubles(), (std::vector<double>{1234, 1235, 1300}));
  // Of the two roads just the one of four points is left; the one of two points is dropped without
  // failing the file.
  EXPECT_EQ(shape(plain.r.dxfdata.field("multiline")), (Shape{{4, 1}}));
}

TEST_F(Dxf2matTest, AByteOrderMarkBeforeTheFirstGroupCodeIsSkipped) {
  const Read plain = read(tiny(false).text());
  // The three bytes are the UTF-8 mark. If they were kept, the first line would not read as the
  // group code 0.
  const Read marked = read("\xEF\xBB\xBF" + tiny(false).text());
  ASSERT_TRUE(marked.r.ok);
  EXPECT_TRUE(rt::isequal(plain.r.dxfdata, marked.r.dxfdata));
}

TEST_F(Dxf2matTest, APolylineOnAnotherLayerWithAShortHeaderDoesNotJoinTheNext) {
  const std::string v = "0\nVERTEX\n8\nSHP_PO_a\n10\n1.0\n20\n2.0\n30\n0.0\n";
  // The first polyline has no vertices, so SEQEND follows its header at once. The reader must not
  // search on for a vertex and run into the next polyline.
  const std::string text =
      "0\nPOLYLINE\n8\nOther\n66\n1\n0\nSEQEND\n8\nOther\n"
      "0\nPOLYLINE\n8\nSHP_PO_a\n66\n1\n" +
      v + v + v +
      "0\nSEQEND\n8\nSHP_PO_a\n"
      "0\nPOLYLINE\n8\nSHP_PO_a\n66\n1\n" +
      v + v + v + "0\nSEQEND\n8\nSHP_PO_a\n0\nEOF\n";
  const Read r = read(text);
  ASSERT_TRUE(r.r.ok);
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{3, 2}}));
  EXPECT_EQ(r.console.front(), "NOT RECOGNIZED: Other");
}

TEST_F(Dxf2matTest, APolylineWithoutSeqendEndsAtTheNextPolyline) {
  const std::string v = "0\nVERTEX\n8\nSHP_PO_a\n10\n1.0\n20\n2.0\n30\n0.0\n";
  const std::string head = "0\nPOLYLINE\n8\nSHP_PO_a\n66\n1\n";
  const Read r = read(head + v + v + v + head + v + v + v + "0\nSEQEND\n8\nSHP_PO_a\n");
  ASSERT_TRUE(r.r.ok);
  // Two columns of three points: the next POLYLINE starts a new run by itself. Without that the
  // six points would form a single column.
  EXPECT_EQ(shape(r.r.dxfdata.field("multipatch")), (Shape{{3, 2}}));
}

TEST_F(Dxf2matTest, GeneratedDrawingsAgreeWithTheLineByLineReference) {
  // Fixed seeds make the drawings repeatable. Geometry and console lines must both equal those of
  // the reference reader for the same file.
  for (unsigned seed : {1u, 2u, 3u, 42u}) {
    SCOPED_TRACE(seed);
    const std::string path = dir.write("g.dxf", dxftest::generated(seed, 400).text());
    s.clearConsole();
    const pelmora::Dxf2matResult r = dxf2mat(path, pelmora::NLstrings());
    const dxftest::Reference ref = dxftest::referenceRead(path);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(ref.ok);
    EXPECT_TRUE(rt::isequal(r.dxfdata, ref.dxfdata));
    EXPECT_EQ(s.lines(), ref.console);
    // Guards against an empty agreement: the drawings must really give many different point
    // counts.
    EXPECT_GT(shape(r.dxfdata.field("multipatch")).size(), 10u);
  }
}

TEST_F(Dxf2matTest, TheGroupingOfAPointListFollowsItsSeparators) {
  const double n = std::nan("");
  // A run before the first separator, an empty run and runs of 3, 2 and 3 points.
  const Value xy = Value::matrix({{1, 1},
                                  {2, 2},
                                  {3, 3},
                                  {n, n},
                                  {n, n},
                                  {4, 4},
                                  {5, 5},
                                  {6, 6},
                                  {n, n},
                                  {7, 7},
                                  {8, 8},
                                  {n, n},
                                  {9, 9},
                                  {10, 10},
                                  {11.5, 11}});
  const Value g = pelmora::get_multipatch(xy);
  ASSERT_EQ(shape(g), (Shape{{3, 3}}));
  // The values run column by column: 1 to 3, 4 to 6, and 9, 10, 12, where 11.5 has been rounded
  // up.
  EXPECT_EQ(g.field("xdata").toDoubles(), (std::vector<double>{1, 2, 3, 4, 5, 6, 9, 10, 12}));
  // Called directly, a list with nothing but short runs gives an empty result; it is the file
  // reader that turns this into an error.
  EXPECT_TRUE(pelmora::get_multipatch(Value::matrix({{1, 1}, {2, 2}})).isEmpty());
  EXPECT_TRUE(pelmora::get_multipatch(Value()).isEmpty());
  // Asks for the runs of 2 points that start at rows 1 and 3. The columns are then 1, 2 and 3, 4,
  // and the largest y values 6 and 8.
  const Value one = pelmora::get_multipatch_level(Value::col({1, 2, 3, 4}),
                                                  Value::col({5, 6, 7, 8}), 2, Value::row({1, 3}));
  EXPECT_EQ(one.field("xdata").toDoubles(), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(one.field("maxy").toDoubles(), (std::vector<double>{6, 8}));
}

}  // namespace
