/*
 * Opens, saves and imports background-map configurations through scripted dialogs, then checks the
 * store of a window stub and the files on disk. A test queues its dialog answers on the session
 * first, because the callbacks ask for them while they run. It then calls the callback and
 * compares the store, the stub's call count or the file read back with what stood there before.
 * The import tests also select a display first, since a new layer goes into the selected one.
 * Files and preferences share one temporary folder, so a test can look beside a drawing for its
 * converted file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backgroundmap/dxf_fixture.h"
#include "backgroundmap/map/topdata.h"
#include "backgroundmap/map/topfiles.h"
#include "backgroundmap/setup_stub.h"
#include "runtime/matfile.h"
#include "runtime/prefs.h"
#include "testdata/gfx_session.h"

namespace {

using bgtest::SetupStub;
using gfx::DialogKind;
using rt::Value;

class TopdataFilesTest : public ::testing::Test {
 protected:
  // Points the preferences at the test's own folder, so the paths the callbacks remember do not
  // mix with those of the user who runs the tests.
  void SetUp() override { rt::setPrefDir(dir.dir()); }
  // Writes the value without checking it, so a damaged configuration can be put in a file as
  // easily as a sound one. The returned path serves as the dialog answer.
  std::string save(const std::string& name, const Value& topdata) {
    const std::string p = dir.path(name);
    rt::saveMat(p, {{"topdata", topdata}});
    return p;
  }
  // Turns a raised rt::Error into its message and a normal return into "". Exceptions of other
  // types pass through and fail the test.
  std::string error(const std::function<void()>& f) {
    try {
      f();
    } catch (const rt::Error& e) {
      return e.what();
    }
    return "";
  }
  gfxkit::Session s;
  dxftest::TempDir dir{"topfiles"};
};

TEST_F(TopdataFilesTest, ASavedConfigurationOpensCommittedWithItsPathAsOneUndoStep) {
  Value t = bgtest::configuration({1, 2});
  // Set to a known value that is followed through the load and the later save.
  t.setField("rank", Value(0));
  const std::string path = save("a.top", t);
  SetupStub w;
  // The answer has to be queued before load_top runs, and the stub has to exist by then, as the
  // call itself names no figure.
  s.answer(DialogKind::FileOpen, Value(path));
  pelmora::load_top(Value(), Value());
  EXPECT_EQ(s.dialogsAsked().back().title, "Open topografie configuratie file");
  const Value filter = s.dialogsAsked().back().filter;
  ASSERT_TRUE(filter.isCell());
  EXPECT_EQ(filter.cellTexts(),
            (std::vector<std::string>{"*.top", "Topography setup file (*.top)"}));
  // The folder of the chosen file is remembered, not the file itself.
  EXPECT_EQ(rt::getpref("Path", "Default32468").toString(), dir.dir());
  EXPECT_EQ(w.topdata().field("filename").toString(), path);
  EXPECT_EQ(w.topdata().field("rank").scalarValue(), 0);
  EXPECT_EQ(w.topdata().field("display").field("layer").numel(), 2u);
  // A freshly loaded configuration counts as committed, although the load can be undone.
  EXPECT_EQ(pelmora::vokiscommitted(w.store()), 1);
  EXPECT_EQ(w.calls(), 1u);
  // A single undo leads back to the empty configuration the stub began with, file name included,
  // so the load took exactly one step.
  const Value undone = pelmora::vokundo(w.store());
  EXPECT_TRUE(rt::isequal(undone.field("data").field("topdata"),
                          pelmora::emptytopdata(pelmora::NLstrings())));

  // Saved again under another name, `rank` stays.
  const std::string other = dir.path("b.top");
  s.answer(DialogKind::FileSave, Value(other));
  EXPECT_EQ(pelmora::save_top(Value(), Value(), w.fig), 1);
  EXPECT_EQ(pelmora::vokiscommitted(w.store()), 1);
  const Value back = rt::loadMat(other, {"topdata"}).at(0).second;
  EXPECT_EQ(back.field("rank").scalarValue(), 0);
  // The saved file carries its own new path, not the a.top it was loaded from.
  EXPECT_EQ(back.field("filename").toString(), other);
}

TEST_F(TopdataFilesTest, AConfigurationWithoutDisplaysReadsBackAppendable) {
  const std::string path = save("empty.top", pelmora::emptytopdata(pelmora::NLstrings()));
  SetupStub w(bgtest::configuration({1}));
  s.answer(DialogKind::FileOpen, Value(path));
  pelmora::load_top(Value(), Value());
  Value t = w.topdata();
  EXPECT_EQ(t.field("display").numel(), 0u);
  // Assigns element 1 of an array with no elements, as adding a first display does. The array that
  // came back from the file must still accept a record with the fields of emptydisplay.
  t = rt::subsasgn(t, {rt::Subscript::field("display"), rt::Subscript::paren({1})},
                   pelmora::emptydisplay(pelmora::NLstrings()));
  EXPECT_EQ(t.field("display").field("area").scalarValue(), 130000);
}

TEST_F(TopdataFilesTest, EveryCancelledDialogChangesNothing) {
  SetupStub w(bgtest::configuration({1}));
  w.selectDisplay(1);
  // The store is marked uncommitted on purpose: a cancelled save that committed it would make it
  // differ from `before`.
  w.setStore(pelmora::voksetcommitted(w.store(), 0));
  const Value before = w.store();
  s.answer(DialogKind::FileOpen, Value());
  pelmora::load_top(Value(), Value());
  s.answer(DialogKind::FileSave, Value());
  // A cancelled save returns 0, where a completed one returns 1.
  EXPECT_EQ(pelmora::save_top(Value(), Value(), w.fig), 0);
  s.answer(DialogKind::FileOpen, Value());
  pelmora::dxm_import(Value(), Value());
  s.answer(DialogKind::FileOpen, Value());
  pelmora::dxf_import(Value(), Value());
  EXPECT_TRUE(rt::isequal(w.store(), before));
  EXPECT_EQ(w.calls(), 0u);
  // No answer left over proves that all four callbacks really asked their dialog, rather than
  // returning early.
  EXPECT_EQ(s.answersLeft(), 0u);
}

TEST_F(TopdataFilesTest, ASaveThatCannotBeWrittenRaisesAndKeepsTheStore) {
  SetupStub w(bgtest::configuration({1}));
  w.setStore(pelmora::voksetcommitted(w.store(), 0));
  const Value before = w.store();
  const std::string blocked = dir.path("blocked.top");
  // A directory that already has the chosen name makes the write fail without any change of
  // permissions.
  std::filesystem::create_directory(blocked);
  s.answer(DialogKind::FileSave, Value(blocked));
  EXPECT_NE(error([&] { pelmora::save_top(Value(), Value(), w.fig); }), "");
  // The store has to stay uncommitted as well, so a failed save cannot pass for a finished one.
  EXPECT_TRUE(rt::isequal(w.store(), before));
}

TEST_F(TopdataFilesTest, InvalidFilesAreRefusedByNameAndChangeNothing) {
  using Edit = std::function<void(Value&)>;
  // The explicit reference return type matters: with a deduced type the lambda would return a
  // copy, and the edits below would not reach t.
  const auto group = [](Value& t) -> Value& {
    return t.fieldMut("display").fieldMut("layer").fieldMut("dxfdata").fieldMut("multipatch");
  };
  struct Case {
    const char* name;
    Edit edit;
    const char* what;
  };
  // Each edit damages one thing in a sound configuration, and `what` is the part of the message
  // that must name it.
  const Case cases[] = {
      {"missing area", [](Value& t) { t.fieldMut("display").removeField("area"); },
       "field area is missing"},
      {"short minx",
       [&](Value& t) {
         // The configuration has one polygon group, so its bounds need 1 element; a row of 2 is
         // refused.
         group(t).setField("minx", Value::zeros(rt::ClassId::Int32, rt::Dims(1, 2)));
       },
       "minx is not an int32 row of 1 elements"},
      {"double groups",
       [&](Value& t) {
         group(t).setField("xdata", group(t).field("xdata").as(rt::ClassId::Double));
       },
       "xdata and ydata are not int32 matrices"},
      {"two points",
       [&](Value& t) {
         Value& g = group(t);
         // Both coordinates are replaced together, so their sizes still agree and only the count
         // of 2 points is left to refuse.
         const Value two = Value::zeros(rt::ClassId::Int32, rt::Dims(2, 1));
         g.setField("xdata", two);
         g.setField("ydata", two);
       },
       "polylines of 2 points"},
      {"groups out of order",
       [&](Value& t) {
         Value& g = group(t);
         // Puts the group of 4 points before the configuration's own smaller group, which breaks
         // the ascending order.
         const Value four = bgtest::geometry(0, 4).field("multipatch");
         g = rt::horzcat({four, g});
       },
       "groups are not in ascending vertex count"},
      {"purple",
       [](Value& t) {
         t.fieldMut("display").fieldMut("layer").fieldMut("props").setField("FaceColor",
                                                                            Value("purple"));
       },
       "style value FaceColor is not accepted"},
      {"edge none with lines",
       [](Value& t) {
         t.fieldMut("display").fieldMut("layer").fieldMut("props").setField("EdgeColor",
                                                                            Value("none"));
       },
       "style value EdgeColor is not accepted"},
      {"text level",
       [](Value& t) { t.fieldMut("display").fieldMut("layer").setField("z", Value("high")); },
       "z is not a single number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value t = bgtest::configuration({1});
    c.edit(t);
    const std::string path = save("bad.top", t);
    // A new stub for each case keeps one case from starting with what another left behind.
    SetupStub w;
    const Value before = w.store();
    s.answer(DialogKind::FileOpen, Value(path));
    const std::string msg = error([] { pelmora::load_top(Value(), Value()); });
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the file's name.
    EXPECT_EQ(msg.rfind("Invalid background-map file " + path + ": ", 0), 0u) << msg;
    EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
    EXPECT_TRUE(rt::isequal(w.store(), before));
    // These four cases damage the display, the level or the style. A *.dxm holds only dxfdata, so
    // the file written from them would be valid and dxm_import would have nothing to refuse.
    if (std::string(c.name) == "text level" || std::string(c.name) == "missing area" ||
        std::string(c.name) == "purple" || std::string(c.name) == "edge none with lines")
      continue;
    // The same geometry as a *.dxm is refused by dxm_import.
    const std::string dxm = dir.path("bad.dxm");
    rt::saveMat(dxm, {{"dxfdata", t.field("display").field("layer").field("dxfdata")}});
    SetupStub v(bgtest::configuration({1}));
    v.selectDisplay(1);
    const Value vb = v.store();
    s.answer(DialogKind::FileOpen, Value(dxm));
    // Only the tail of the message is compared, as the *.dxm has no display or layer to name.
    EXPECT_NE(error([] { pelmora::dxm_import(Value(), Value()); }).find(c.what), std::string::npos);
    EXPECT_TRUE(rt::isequal(v.store(), vb));
  }
  // A file without the variable.
  const std::string none = dir.path("none.top");
  // A readable MAT-file that lacks the variable gets a message of its own, different from that for
  // damaged values.
  rt::saveMat(none, {{"other", Value(1)}});
  SetupStub w;
  s.answer(DialogKind::FileOpen, Value(none));
  EXPECT_EQ(error([] { pelmora::load_top(Value(), Value()); }),
            "Variabele topdata niet aanwezig in file " + none);
  // A file that is no MAT-file at all.
  const std::string junk = dir.write("junk.top", "not a mat file");
  s.answer(DialogKind::FileOpen, Value(junk));
  EXPECT_NE(error([] { pelmora::load_top(Value(), Value()); }), "");
}

// Adds a small drawing and a look at the newest layer to the dialogs, preferences and files of the
// base fixture.
class DxfImportTest : public TopdataFilesTest {
 protected:
  // A DXF drawing "map.dxf" of one polygon and one line.
  std::string drawing() {
    dxftest::Drawing d;
    // These 4 points come back as the 4 rows of the multipatch xdata in the first-import test.
    d.polyline("SHP_PO_a", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    d.polyline("SHP_LI_b", {{0, 0}, {5, 5}, {10, 0}});
    return dir.write("map.dxf", d.text());
  }
  Value lastLayer(const SetupStub& w) {
    const Value layers = w.topdata().field("display").field("layer");
    // Indices start at 0 here, so numel() - 1 is the last layer. There must be at least one, since
    // the unsigned subtraction would wrap on 0.
    return layers.structElement0(layers.numel() - 1);
  }
};

TEST_F(DxfImportTest, NewLayersComeAboveEveryLevelAndUndoInOneStep) {
  struct Case {
    std::vector<double> levels;
    double expected;
  };
  // The expected level is the highest one rounded down, plus 1: 2.4 gives 2 + 1 = 3 and -2.5 gives
  // -3 + 1 = -2. Rounding up would leave -3 at -3, level with the existing layer. Without layers
  // the level is 1.
  for (const Case& c : {Case{{}, 1}, Case{{2.4, 0.5}, 3}, Case{{-3}, -2}, Case{{-2.5}, -2}}) {
    SCOPED_TRACE(c.expected);
    SetupStub w(bgtest::configuration(c.levels));
    w.selectDisplay(1);
    const Value before = w.store();
    const Value geo = bgtest::geometry(7);
    pelmora::copy2wgb(w.fig, geo, "Importeren DXM file", "/x/roads.dxm", "roads");
    const Value l = lastLayer(w);
    EXPECT_EQ(l.field("z").scalarValue(), c.expected);
    EXPECT_EQ(l.field("label").toString(), "roads");
    EXPECT_EQ(l.field("fname").toString(), "/x/roads.dxm");
    EXPECT_TRUE(rt::isequal(l.field("dxfdata"), geo));
    EXPECT_TRUE(rt::isequal(l.field("props"), pelmora::defaultprops()));
    // The new layer becomes the selected row: with levels 2.4 and 0.5 that is row 3.
    EXPECT_EQ(gfx::get(w.layerlist, "Value").scalarValue(), double(c.levels.size() + 1));
    EXPECT_EQ(w.calls(), 1u);
    const Value undone = pelmora::vokundo(w.store());
    // Only `data` is compared, because the undo history around it may differ after an undo.
    EXPECT_TRUE(rt::isequal(undone.field("data"), before.field("data")));
  }
  SetupStub w(bgtest::configuration({1}));
  // With no display selected there is nowhere to put a layer, and copy2wgb raises instead of
  // choosing one.
  gfx::set(w.displaylist, "Value", Value());
  EXPECT_THROW(pelmora::copy2wgb(w.fig, bgtest::geometry(), "x", "f", "n"), rt::Error);
}

TEST_F(DxfImportTest, TheSelectedLayerIsFoundThroughTheListsRowOrder) {
  SetupStub w;
  // UserData maps rows to layers: row 1 shows layer 3, so returning the row number itself would
  // give 1 and fail.
  gfx::set(w.layerlist, "UserData", Value::row({3, 1, 2}));
  gfx::set(w.layerlist, "Value", Value(1));
  const Value hand = gfx::getappdata(w.fig, "handles");
  EXPECT_EQ(pelmora::getlayerind(hand).scalarValue(), 3);
  gfx::set(w.layerlist, "Value", Value());
  EXPECT_TRUE(pelmora::getlayerind(hand).isEmpty());
}

TEST_F(DxfImportTest, AFirstImportConvertsAndKeepsTheConvertedFileBesideTheDrawing) {
  const std::string dxf = drawing();
  SetupStub w(bgtest::configuration({}));
  w.selectDisplay(1);
  // No question is answered here: map.dxm does not exist yet, so there is nothing to ask about.
  s.answer(DialogKind::FileOpen, Value(dxf));
  pelmora::dxf_import(Value(), Value());
  EXPECT_EQ(s.dialogsAsked().back().title, "Selecteer een DXF file");
  EXPECT_EQ(s.dialogsAsked().back().filter.cellTexts(),
            (std::vector<std::string>{"*.dxf", "DXF graphics file (*.dxf)"}));
  // Drawings and configurations remember their folders under separate preference names.
  EXPECT_EQ(rt::getpref("Path", "Default32467").toString(), dir.dir());
  const std::string cache = dir.path("map.dxm");
  const Value l = lastLayer(w);
  // The layer refers to the converted file rather than to the drawing it came from.
  EXPECT_EQ(l.field("fname").toString(), cache);
  EXPECT_EQ(l.field("label").toString(), "map");
  const Value cached = rt::loadMat(cache, {"dxfdata"}).at(0).second;
  EXPECT_TRUE(rt::isequal(cached, l.field("dxfdata")));
  EXPECT_EQ(l.field("dxfdata").field("multipatch").field("xdata").rows(), 4u);
  EXPECT_EQ(s.lines().back(), "INLEZEN VOLTOOID");

  // A *.dxm imports as it is.
  s.answer(DialogKind::FileOpen, Value(cache));
  pelmora::dxm_import(Value(), Value());
  EXPECT_EQ(lastLayer(w).field("label").toString(), "map");
  // The first import took level 1 in the empty display, so the second lands on 2.
  EXPECT_EQ(lastLayer(w).field("z").scalarValue(), 2);
}

TEST_F(DxfImportTest, TheQuestionAboutTheConvertedFileDecidesWhatIsRead) {
  const std::string dxf = drawing();
  const std::string cache = dir.path("map.dxm");
  const Value old = bgtest::geometry(500);
  // Puts back a converted file whose geometry differs from what the drawing gives, so the two
  // sources can be told apart.
  const auto reset = [&] { rt::saveMat(cache, {{"dxfdata", old}}); };
  const auto cached = [&] { return rt::loadMat(cache, {"dxfdata"}).at(0).second; };

  // Closed: nothing read, written or changed.
  reset();
  SetupStub w(bgtest::configuration({}));
  w.selectDisplay(1);
  Value before = w.store();
  s.answer(DialogKind::FileOpen, Value(dxf));
  s.answer(DialogKind::Question, Value(""));
  pelmora::dxf_import(Value(), Value());
  const gfx::DialogRequest& q = s.dialogsAsked().back();
  EXPECT_EQ(q.title, "Geconverteerde file reeds aanwezig");
  EXPECT_EQ(q.buttons,
            (std::vector<std::string>{"Bestaande file gebruiken", "File opnieuw converteren"}));
  EXPECT_EQ(q.defaultButton, "Bestaande file gebruiken");
  EXPECT_TRUE(rt::isequal(w.store(), before));
  EXPECT_TRUE(rt::isequal(cached(), old));

  // Reuse: the drawing is not read (a junk drawing would fail) and nothing is written.
  const std::string junk = dir.write("map.dxf", std::string(100, '\x01'));
  s.clearConsole();
  s.answer(DialogKind::FileOpen, Value(junk));
  s.answer(DialogKind::Question, Value("Bestaande file gebruiken"));
  pelmora::dxf_import(Value(), Value());
  // The console was cleared just before, so an empty one shows that no conversion reported
  // anything.
  EXPECT_TRUE(s.lines().empty());
  EXPECT_TRUE(rt::isequal(lastLayer(w).field("dxfdata"), old));
  EXPECT_EQ(lastLayer(w).field("fname").toString(), cache);

  // Convert again: the converted file is rewritten.
  drawing();
  s.answer(DialogKind::FileOpen, Value(dxf));
  s.answer(DialogKind::Question, Value("File opnieuw converteren"));
  pelmora::dxf_import(Value(), Value());
  EXPECT_FALSE(rt::isequal(cached(), old));
  EXPECT_TRUE(rt::isequal(cached(), lastLayer(w).field("dxfdata")));
}

TEST_F(DxfImportTest, AFailedConversionAddsNothingAndWritesNoConvertedFile) {
  // The drawing begins properly, but the x coordinate under group code 10 is the text abc, so the
  // conversion fails midway.
  const std::string junk = dir.write("bad.dxf",
                                     "0\nPOLYLINE\n8\nSHP_PO\n0\nVERTEX\n8\nSHP_PO\n"
                                     "10\nabc\n20\n1\n");
  SetupStub w(bgtest::configuration({1}));
  w.selectDisplay(1);
  const Value before = w.store();
  s.answer(DialogKind::FileOpen, Value(junk));
  // The failure does not leave dxf_import as an exception; it shows only on the console.
  pelmora::dxf_import(Value(), Value());
  EXPECT_TRUE(rt::isequal(w.store(), before));
  EXPECT_FALSE(std::filesystem::exists(dir.path("bad.dxm")));
  EXPECT_EQ(s.lines().at(s.lines().size() - 2), "ER IS EEN FOUT OPGETREDEN");
}

TEST_F(DxfImportTest, AConvertedFileThatCannotBeWrittenIsReportedAndTheLayerStillAdded) {
  const std::string dxf = drawing();
  const std::string cache = dir.path("map.dxm");
  // A directory of that name: there is no file to reuse, and none can be written.
  std::filesystem::create_directory(cache);
  SetupStub w(bgtest::configuration({}));
  w.selectDisplay(1);
  s.answer(DialogKind::FileOpen, Value(dxf));
  pelmora::dxf_import(Value(), Value());
  const std::vector<std::string> lines = s.lines();
  // Stops the test here if the console is empty, since back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Converted file " + cache + " could not be written: ", 0), 0u)
      << lines.back();
  EXPECT_EQ(w.topdata().field("display").field("layer").numel(), 1u);
  // The layer names the converted file even though that file could not be written.
  EXPECT_EQ(lastLayer(w).field("fname").toString(), cache);
}

}  // namespace
