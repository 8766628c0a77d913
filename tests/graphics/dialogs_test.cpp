/*
 * These tests run the dialog functions, the plotting helpers and the print command without a real
 * user or printer. A dialog test gives the session an answer for one kind of dialog, makes the
 * call, and then checks both the returned value and the request recorded in dialogsAsked(). The
 * answer has to be in place before the call, because a dialog nobody expected raises
 * ScriptFailure. The plot test reads its results back through handle properties, and the print
 * test reads them from a recording printer.
 */
#include "graphics/dialogs.h"

#include <gtest/gtest.h>

#include "graphics/colormaps.h"
#include "graphics/plot.h"
#include "graphics/print.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"

namespace {

using gfx::DialogKind;
using gfx::Handle;
using rt::Value;

TEST(DialogTest, QuestionAnswersAndRecordsWhatWasAsked) {
  gfxkit::Session s;
  s.answer(DialogKind::Question, Value("No"));
  const std::string a = gfx::questdlg(
      {Value("Save changes?"), Value("Close workspace"), Value("Yes"), Value("No"), Value("Yes")});
  EXPECT_EQ(a, "No");
  ASSERT_EQ(s.dialogsAsked().size(), 1u);
  const gfx::DialogRequest& r = s.dialogsAsked()[0];
  EXPECT_EQ(r.title, "Close workspace");
  // The first two arguments are the text and the title. The last one names the default button, so
  // the second "Yes" does not become a third entry in the list.
  EXPECT_EQ(r.buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(r.defaultButton, "Yes");
  try {
    // No answer was given for a warning, so this call has to throw. Its message must carry both
    // title and text, so that a failing script shows which dialog came up.
    gfx::warndlg({Value("First define antenna locations!"), Value("Area based map matching")});
    FAIL() << "an unexpected dialog must fail";
  } catch (const gfx::ScriptFailure& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("Area based map matching"), std::string::npos);
    EXPECT_NE(m.find("First define antenna locations!"), std::string::npos);
  }
}

TEST(DialogTest, FilesListsColoursAndMessageBoxes) {
  gfxkit::Session s;
  s.answer(DialogKind::FileOpen, Value("/data/jobs/a.bjb"));
  const rt::ValueList f = gfx::uigetfile({Value("*.bjb"), Value("Open job"), Value("/data")});
  // The answered path is split at its last slash: the name comes first, then the folder with the
  // slash kept.
  EXPECT_EQ(f[0].toString(), "a.bjb");
  EXPECT_EQ(f[1].toString(), "/data/jobs/");
  EXPECT_EQ(s.dialogsAsked().back().startPath, "/data");
  // An empty answer plays the cancelled dialog, and the first output is then the number 0 instead
  // of a name.
  s.answer(DialogKind::FileOpen, Value());
  EXPECT_EQ(gfx::uigetfile({Value("*.wrk"), Value("Open")})[0].scalarValue(), 0);
  s.answer(DialogKind::FileOpen, Value::cellRow({Value("/j/a.bjb"), Value("/j/b.bjb")}));
  // Called by name through the registry with two outputs requested. Several chosen files give a
  // cell of bare names and the one folder they share.
  const rt::ValueList many =
      rt::Registry::feval("uigetfiles", {Value("*.bjb"), Value("Add"), Value("/j")}, 2);
  EXPECT_EQ(many[0].cellTexts(), (std::vector<std::string>{"a.bjb", "b.bjb"}));
  EXPECT_EQ(many[1].toString(), "/j/");
  s.answer(DialogKind::List, Value::row({2, 3}));
  const rt::ValueList l =
      gfx::listdlg({Value("ListString"), Value::cellCol({Value("a"), Value("b"), Value("c")})});
  EXPECT_EQ(l[0].toDoubles(), (std::vector<double>{2, 3}));
  // The second output is 1 because a choice was made; the first holds the chosen rows, counted
  // from 1.
  EXPECT_EQ(l[1].scalarValue(), 1);
  s.answer(DialogKind::Color, Value());  // cancel keeps the start colour
  EXPECT_EQ(gfx::uisetcolor({Value::row({0.1, 0.2, 0.3})}).toDoubles(),
            (std::vector<double>{0.1, 0.2, 0.3}));
  s.answer(DialogKind::Font, Value());
  EXPECT_EQ(gfx::uisetfont({}).scalarValue(), 0);
  s.answer(DialogKind::Folder, Value(""));
  EXPECT_EQ(gfx::uigetfolder({Value("Choose"), Value("/tmp")}).toString(), "");
  // A message box is a figure: dismissed at once, or left open to wait for.
  s.answer(DialogKind::Warning, Value("OK"));
  // The "OK" answer dismisses the box during the call, so the returned handle is already dead.
  const Handle gone =
      gfx::warndlg({Value("No data"), Value("Show accepted links"), Value("modal")});
  EXPECT_FALSE(gfx::ishandle(gone));
  EXPECT_TRUE(s.dialogsAsked().back().modal);
  // An empty answer leaves this box open, which gives waitfor something to wait for.
  s.answer(DialogKind::Message, Value());
  const Handle open = gfx::msgbox({Value("Done"), Value("Batch")});
  ASSERT_TRUE(gfx::ishandle(open));
  // Must be registered before waitfor, which returns once the click has deleted the box. The
  // window is found by a tag that ends in its title, "Batch".
  s.onWindow("Msgbox_Batch", [&] { s.click("OKButton"); });
  gfx::waitfor(open);
  EXPECT_FALSE(gfx::ishandle(open));
}

TEST(PlotTest, PlotLabelsHistAndColormaps) {
  gfxkit::Session s;
  gfx::figure();
  const Handle ax = gfx::gca();
  // The style text "r--o" packs three settings: red, a dashed line and circle markers.
  const auto hs = gfx::plot({Value::row({1, 2, 3}), Value::row({4, 5, 6}), Value("r--o")});
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(gfx::get(hs[0], "LineStyle").toString(), "--");
  EXPECT_EQ(gfx::get(hs[0], "Marker").toString(), "o");
  EXPECT_EQ(gfx::get(hs[0], "Color").toDoubles(), (std::vector<double>{1, 0, 0}));
  gfx::plot({Value::matrix({{1, 2}, {3, 4}})});  // replaces: two lines, one per column
  EXPECT_EQ(gfx::children(ax).size(), 2u);
  gfx::set(ax, "NextPlot", Value("add"));
  // With NextPlot at "add" the two earlier lines stay, and a single row vector adds one line: 2 +
  // 1 = 3.
  gfx::plot({Value::row({1, 2})});
  EXPECT_EQ(gfx::children(ax).size(), 3u);
  const Handle t = gfx::title({Value("Flows"), Value("FontSize"), Value(12)});
  EXPECT_EQ(gfx::get(t, "String").toString(), "Flows");
  EXPECT_EQ(gfx::get(ax, "Title").scalarValue(), t);
  std::vector<double> counts, centers;
  gfx::histCounts(Value::row({1, 2, 2, 3, NAN, 10}), Value::row({1, 2, 3}), counts, centers);
  // Centers 1, 2, 3 put the bin borders at 1.5 and 2.5. The 1 falls in the first bin, both 2s in
  // the second, 3 and the outlying 10 in the last, and NaN is not counted.
  EXPECT_EQ(counts, (std::vector<double>{1, 2, 2}));
  const Handle bars = gfx::histBars(ax, centers, counts);
  EXPECT_EQ(gfx::get(bars, "XData").cols(), 3u);
  const Value jet = gfx::colormap("jet", 64);
  EXPECT_EQ(jet.rows(), 64u);
  EXPECT_EQ(jet(1, 3), 0.5625);  // the usual first row [0 0 0.5625]
  // Three gray levels are 0, 0.5 and 1, so row 2 is the middle one; indices count from 1.
  EXPECT_EQ(gfx::colormap("gray", 3)(2, 1), 0.5);
  const rt::ValueList hot = rt::Registry::feval("hot", {Value(8)}, 1);
  EXPECT_EQ(hot[0].rows(), 8u);
  EXPECT_EQ(hot[0](8, 3), 1);
  for (const std::string& n : gfx::colormapNames()) EXPECT_EQ(gfx::colormap(n, 10).rows(), 10u);
}

TEST(PrintTest, PrintCommandParsesDeviceOptionsAndFile) {
  gfxkit::Session s;
  // The test keeps its own pointer, so the requests can be read after printing.
  auto p = std::make_shared<gfx::RecordingPrinter>();
  gfx::setPrinter(p);
  const Handle f = gfx::figure();
  gfx::print({Value(f), Value("-dpng"), Value("-r300"), Value("-noui"), Value("out.png")});
  ASSERT_EQ(p->requests.size(), 1u);
  // The "-d" prefix is stripped to get the device, the other dashed words stay as written and in
  // order, and the bare word is the file.
  EXPECT_EQ(p->requests[0].device, "png");
  EXPECT_EQ(p->requests[0].options, (std::vector<std::string>{"-r300", "-noui"}));
  EXPECT_EQ(p->requests[0].file, "out.png");
  EXPECT_THROW(gfx::print({Value(f), Value("-dnosuch")}), rt::Error);
  EXPECT_FALSE(gfx::printtables().empty());
  // The printer is set by a free function and not through the session, so the test clears it
  // itself.
  gfx::setPrinter(nullptr);
}

}  // namespace
