/*
 * Operates the print dialog through simulated clicks, list choices and edits, and checks the
 * stored settings, the state of the controls and the requests that reach the recording printer.
 * Tests open a dialog with print2file, reach its controls through handle and read its current
 * settings through opt. Closing the dialog writes the settings to a file, from which initopt reads
 * them back. The functions that build print arguments are also tested directly, without a dialog.
 * An answer for the file dialog has to be queued before the print button is clicked.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "graphics/events.h"
#include "plotting/print_fixture.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using pelmora::print2file;
using namespace pelmora::print2file_detail;
using printkit::PrintFixture;
using rt::Value;

// Flattens a request into one list of device, options and file, so that a single comparison covers
// content and order. A request without a file name, as for the clipboard, ends after its options.
std::vector<std::string> args(const gfx::PrintRequest& r) {
  std::vector<std::string> out{"-d" + r.device};
  out.insert(out.end(), r.options.begin(), r.options.end());
  if (!r.file.empty()) out.push_back(r.file);
  return out;
}

class PrintDialogTest : public PrintFixture {};

TEST_F(PrintDialogTest, FigureChosenByArgumentCount) {
  const Handle a = target(), b = target();
  // Makes this figure the current one, which is what the dialog falls back on when no figure is
  // given.
  gfx::figure(a);
  EXPECT_EQ(gfx::getappdata(print2file({}), "printwindow").scalarValue(), a);
  EXPECT_EQ(gfx::getappdata(print2file({Value(b)}), "printwindow").scalarValue(), b);
  // Repeated because the dialogs opened in between may have become the current figure.
  gfx::figure(a);
  // Two empty arguments still mean the current figure; with three arguments the third names it.
  EXPECT_EQ(gfx::getappdata(print2file({Value(), Value()}), "printwindow").scalarValue(), a);
  EXPECT_EQ(gfx::getappdata(print2file({Value(), Value(), Value(b)}), "printwindow").scalarValue(),
            b);
  // Opened for the dialog itself: the figure that dialog prints.
  const Handle d = print2file({Value(b)});
  // Passing the dialog must not make it print itself: the new dialog takes over b, the figure the
  // old one was opened for.
  EXPECT_EQ(gfx::getappdata(print2file({Value(d)}), "printwindow").scalarValue(), b);
  // Each opening replaced the dialog before it, which saved its settings.
  EXPECT_EQ(s_.allByTag("PrintOpt").size(), 1u);
  // The file can only be there because a replaced dialog saved on its way out; nothing in this
  // test closes one explicitly.
  EXPECT_TRUE(std::filesystem::exists("print2file.stt"));
}

TEST_F(PrintDialogTest, WindowPropertiesAndHandles) {
  const Handle fig = target();
  const Handle d = print2file({Value(fig)});
  EXPECT_EQ(gfx::get(d, "Tag").toString(), "PrintOpt");
  EXPECT_EQ(gfx::get(d, "Name").toString(), "Print menu");
  EXPECT_EQ(gfx::get(d, "Resize").toString(), "off");
  EXPECT_EQ(gfx::get(d, "WindowStyle").toString(), "modal");
  EXPECT_EQ(gfx::get(d, "MenuBar").toString(), "none");
  EXPECT_EQ(gfx::get(d, "PaperPositionMode").toString(), "auto");
  EXPECT_EQ(gfx::get(d, "Units").toString(), "pixels");
  const std::vector<std::string> keys{
      "filetype1", "filetype2", "filetype3", "resm",      "resolutie", "rendm",
      "gui",       "cl_frame",  "pd",        "pd_frame",  "gf",        "gf_frame",
      "ps_frame",  "adobecset", "loose",     "tiff",      "append",    "cmyk",
      "invert",    "ppmode",    "printbut",  "main_frame"};
  // The comparison includes the order of the keys, so adding or moving a control in the handles
  // record changes this list.
  EXPECT_EQ(gfx::getappdata(d, "handles").fieldNames(), keys);
  EXPECT_EQ(gfx::get(handle(d, "resolutie"), "TooltipString").toString(),
            "Resolutie in Dots per inch ");
  EXPECT_EQ(gfx::get(handle(d, "filetype1"), "TooltipString").toString(),
            "Exporteer figuur naar een file aan die direct naar een printer gestuurd kan worden");
  for (const char* t :
       {"Bewerking", "Opties", "Select printer driver", "Select graphics format",
        "Kopieren naar klembord", "Postscript & Ghostscript opties", "Figuur weergave opties"}) {
    bool found = false;
    // The search covers all figures, so hits are limited to those of this dialog. The isChar test
    // comes before toString because a control's String need not be plain text.
    for (Handle h : gfx::findall({Value("Type"), Value("uicontrol")}))
      found = found || (gfx::figureOf(h) == d && gfx::get(h, "String").isChar() &&
                        gfx::get(h, "String").toString() == t);
    EXPECT_TRUE(found) << t;
  }
}

TEST_F(PrintDialogTest, ModesShowOneListAndKeepTheCentre) {
  const Handle d = print2file({Value(target())});
  struct Case {
    const char* radio;
    double r1, r2, r3;
    const char* visibleFrame;
    const char* printEnable;
  };
  // The middle of the window in pixels, from left, bottom, width and height.
  const auto centre = [&] {
    const auto p = gfx::get(d, "Position").toDoubles();
    return std::pair<double, double>(p[0] + p[2] / 2, p[1] + p[3] / 2);
  };
  const auto c0 = centre();
  // The clipboard mode is clicked twice in a row, to show that a radio button already on stays on
  // instead of toggling off. That mode is also the one in which the print button is disabled.
  for (const Case& k :
       {Case{"filetype1", 1, 0, 0, "pd_frame", "on"}, Case{"filetype3", 0, 0, 1, "cl_frame", "off"},
        Case{"filetype3", 0, 0, 1, "cl_frame", "off"},
        Case{"filetype2", 0, 1, 0, "gf_frame", "on"}}) {
    SCOPED_TRACE(k.radio);
    gfx::click(handle(d, k.radio));
    EXPECT_EQ(gfx::get(handle(d, "filetype1"), "Value").scalarValue(), k.r1);
    EXPECT_EQ(gfx::get(handle(d, "filetype2"), "Value").scalarValue(), k.r2);
    EXPECT_EQ(gfx::get(handle(d, "filetype3"), "Value").scalarValue(), k.r3);
    // Exactly one of the three frames is active in every mode.
    for (const char* f : {"pd_frame", "gf_frame", "cl_frame"})
      EXPECT_EQ(gfx::getappdata(handle(d, f), "active").scalarValue(),
                std::string(f) == k.visibleFrame ? 1 : 0);
    EXPECT_EQ(gfx::get(handle(d, "printbut"), "Enable").toString(), k.printEnable);
    const auto c = centre();
    // One pixel of play is allowed, for example for the rounding of half a width when the window
    // changes size.
    EXPECT_NEAR(c.first, c0.first, 1);
    EXPECT_NEAR(c.second, c0.second, 1);
  }
  EXPECT_EQ(opt(d).field("filetype").scalarValue(), 2);
}

TEST_F(PrintDialogTest, DeviceClassDecidesThePostScriptBoxes) {
  const Handle d = print2file({Value(target())});
  // The box is set to 0 first, since a click on a box that is already on would switch it off and
  // store 0.
  for (const char* f : {"adobecset", "loose", "tiff", "append", "cmyk"})
    gfx::selectRows(handle(d, "gf"), {1}), gfx::set(handle(d, f), "Value", Value(0)),
        gfx::click(handle(d, f));
  // Stored all five on; the list rows of the recording printer: 1 ps, 3 eps, 7 bmp, 8 jpeg,
  // 5 meta, 12 pdfwrite.
  struct Case {
    double row;
    const char* frame;
    std::vector<int> enabled, values;
  };
  // With the frame off the enabled column has no effect: all five boxes are expected disabled and
  // 0. The eps row leaves only tiff, the pdfwrite row only loose. The ps row comes last to show
  // that four boxes get their stored 1 back after having been shown as 0.
  for (const Case& k : {Case{7, "off", {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
                        Case{8, "off", {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
                        Case{5, "off", {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
                        Case{3, "on", {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
                        Case{12, "on", {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}},
                        Case{1, "on", {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}}}) {
    SCOPED_TRACE(k.row);
    gfx::selectRows(handle(d, "gf"), {k.row});
    EXPECT_EQ(opt(d).field("gf").scalarValue(), k.row);
    EXPECT_EQ(gfx::getappdata(handle(d, "ps_frame"), "enable").scalarValue(),
              std::string(k.frame) == "on" ? 1 : 0);
    const char* boxes[] = {"adobecset", "loose", "tiff", "append", "cmyk"};
    for (int b = 0; b < 5; ++b) {
      SCOPED_TRACE(boxes[b]);
      const bool frameOn = std::string(k.frame) == "on";
      // A box is usable only if its frame is on and the device class supports it.
      EXPECT_EQ(gfx::get(handle(d, boxes[b]), "Enable").toString(),
                frameOn && k.enabled[b] ? "on" : "off");
      EXPECT_EQ(gfx::get(handle(d, boxes[b]), "Value").scalarValue(), k.values[b]);
    }
  }
  // The store kept what the user chose.
  for (const char* f : {"adobecset", "loose", "tiff", "append", "cmyk"})
    EXPECT_EQ(opt(d).field(f).scalarValue(), 1) << f;
}

TEST_F(PrintDialogTest, ResolutionField) {
  const Handle d = print2file({Value(target())});
  const Handle res = handle(d, "resolutie");
  // A dash stands in the field while the chosen resm row takes no number of its own.
  EXPECT_EQ(gfx::get(res, "String").toString(), "-");
  EXPECT_EQ(gfx::get(res, "Enable").toString(), "off");
  // Row 3 is the one that uses the number, so the field opens up and shows the stored 300.
  gfx::selectRows(handle(d, "resm"), {3});
  EXPECT_EQ(gfx::get(res, "Enable").toString(), "on");
  EXPECT_EQ(gfx::get(res, "String").toString(), "300");
  // The number of undo steps before the bad input, compared again below to show that refused input
  // adds none.
  const std::size_t steps =
      gfx::getappdata(d, "undodata").field("undoredodata").field("history").numel();
  // The first two lie just outside the range of 0 to 1200 and the last is no number at all. Each
  // time both the store and the text in the field return to 300.
  for (const char* bad : {"1201", "-1", ""}) {
    SCOPED_TRACE(bad);
    gfx::editText(res, bad);
    EXPECT_EQ(opt(d).field("resolutie").scalarValue(), 300);
    EXPECT_EQ(gfx::get(res, "String").toString(), "300");
  }
  EXPECT_NE(s_.consoleText().find("Ongeldige resolutie parameter (maximum: 1200)"),
            std::string::npos);
  EXPECT_NE(s_.consoleText().find("Ongeldige resolutie parameter (minimum: 0)"), std::string::npos);
  EXPECT_EQ(gfx::getappdata(d, "undodata").field("undoredodata").field("history").numel(), steps);
  gfx::editText(res, "600");
  EXPECT_EQ(opt(d).field("resolutie").scalarValue(), 600);
  // Leaving row 3 puts the dash back, although 600 had just been entered.
  gfx::selectRows(handle(d, "resm"), {2});
  EXPECT_EQ(gfx::get(res, "String").toString(), "-");
  const Value h = gfx::getappdata(d, "undodata").field("undoredodata").field("history");
  // Rows count from 1, so numel() is the latest step. The change of resm is recorded under its
  // field name.
  EXPECT_EQ(h.field("menustring", h.numel()).toString(), "Update veld resm");
}

TEST_F(PrintDialogTest, RestoreDefaultsAndClosing) {
  const Handle fig = target();
  const Handle d = print2file({Value(fig)});
  // Moves two settings away from their defaults, so that the restore has something to undo.
  gfx::click(handle(d, "filetype3"));
  gfx::selectRows(handle(d, "gf"), {4});
  gfx::click(gfx::findobj({Value("String"), Value("Herstel default instellingen")}).front());
  EXPECT_EQ(opt(d).field("filetype").scalarValue(), 2);
  EXPECT_EQ(opt(d).field("pd").scalarValue(), 2);
  EXPECT_EQ(opt(d).field("gf").scalarValue(), 1);
  // The radio buttons follow the restored settings as well, not just the store.
  EXPECT_EQ(gfx::get(handle(d, "filetype2"), "Value").scalarValue(), 1);
  const Value h = gfx::getappdata(d, "undodata").field("undoredodata").field("history");
  // Restoring is recorded as a step in the undo history like any other change.
  EXPECT_EQ(h.field("menustring", h.numel()).toString(), "Restore defaults");
  // A change made after the restore, which shows below that Cancel keeps changes rather than
  // dropping them: row 3 is read back from the file.
  gfx::selectRows(handle(d, "gf"), {3});
  // Cancel deletes the dialog (the current figure while its button runs).
  gfx::click(gfx::findobj({Value("String"), Value("Cancel")}).front());
  EXPECT_FALSE(gfx::ishandle(d));
  EXPECT_EQ(gfx::currentFigure(), fig);
  const Settings s = initopt(cnst());
  EXPECT_EQ(s.opt.field("gf").scalarValue(), 3);
  // The close box saves as well.
  const Handle d2 = print2file({Value(fig)});
  gfx::selectRows(handle(d2, "gf"), {5});
  // Takes the route of the window's close box instead of deleting the dialog directly.
  gfx::requestClose(d2);
  EXPECT_FALSE(gfx::ishandle(d2));
  EXPECT_EQ(initopt(cnst()).opt.field("gf").scalarValue(), 5);
}

// The default printer row is 2, which does not exist in a list of one. Restoring the defaults must
// therefore limit the row to the list, just as reading a stored file does.
TEST_F(PrintDialogTest, OneRowDriverListAfterDefaults) {
  struct OneDriver : gfx::RecordingPrinter {
    std::vector<gfx::PrintDevice> devices() override {
      return {{"win", "", "MW", "P", "Printer"}, {"png", "png", "IM", "X", "PNG"}};
    }
  };
  // Installed before the dialog opens, because its lists come from the devices of the current
  // printer.
  gfx::setPrinter(std::make_shared<OneDriver>());
  const Handle d = print2file({Value(target())});
  gfx::click(gfx::findobj({Value("String"), Value("Herstel default instellingen")}).front());
  EXPECT_EQ(opt(d).field("pd").scalarValue(), 1);
  // Showing the printer list is the moment at which a row of 2 would point past its end.
  gfx::click(handle(d, "filetype1"));
  EXPECT_EQ(gfx::get(handle(d, "pd"), "Value").scalarValue(), 1);
}

class PrintArgumentsTest : public PrintFixture {};

TEST_F(PrintArgumentsTest, DefaultsAndLists) {
  const Value C = cnst();
  const Settings s = initopt(C);
  EXPECT_EQ(
      s.opt.fieldNames(),
      (std::vector<std::string>{"filetype", "pd", "gf", "adobecset", "loose", "tiff", "append",
                                "cmyk", "invert", "ppmode", "resm", "resolutie", "rendm", "gui"}));
  const std::vector<std::string> labels = C.field("labels").charRows();
  // There is a label for every row of the print tables, including devices that neither list
  // offers.
  ASSERT_EQ(labels.size(), gfx::printtables().size());
  const std::string header = C.field("header").toString();
  // Header and rows have the same width, so their columns line up in the list.
  EXPECT_EQ(header.size(), labels[0].size());
  EXPECT_EQ(header.substr(0, 8), "Filetype");
  EXPECT_NE(labels[0].find("Micr. Windows"), std::string::npos);
  // Ghostscript rows are listed without compile.log, "mfile" never.
  auto names = [&](const char* list) {
    std::vector<std::string> out;
    for (double d : C.field(list).toDoubles())
      out.push_back(C.field("devices").cell(static_cast<std::size_t>(d)).toString());
    return out;
  };
  EXPECT_EQ(names("f_pr"), (std::vector<std::string>{"win", "winc", "ljet4"}));
  EXPECT_EQ(names("f_xp").back(), "pdfwrite");
  for (const auto& n : names("f_xp")) EXPECT_NE(n, "mfile");
  // The mere presence of this file in the working folder takes the Ghostscript devices out: one
  // from the three printers and one from the export formats.
  std::ofstream("compile.log") << "x";
  // The folder is looked at when cnst is called, so the earlier C keeps its longer lists.
  const Value C2 = cnst();
  EXPECT_EQ(C2.field("f_pr").numel(), 2u);
  EXPECT_EQ(C2.field("f_xp").numel(), C.field("f_xp").numel() - 1);
}

TEST_F(PrintArgumentsTest, GeneralOptions) {
  struct Case {
    double resm, resolutie, rendm, gui;
    std::vector<std::string> expected;
  };
  // The number in resolutie counts only with resm 3, giving -r600; resm 2 gives -r0 despite the
  // same 600, and resm 1 gives no option. Row 1 of rendm adds nothing, while the others name a
  // renderer. With gui 1 the controls are left out through -noui.
  for (const Case& k :
       {Case{1, 300, 1, 1, {"-noui"}}, Case{3, 600, 1, 1, {"-r600", "-noui"}},
        Case{2, 600, 1, 1, {"-r0", "-noui"}}, Case{1, 300, 2, 1, {"-painters", "-noui"}},
        Case{1, 300, 3, 1, {"-zbuffer", "-noui"}}, Case{1, 300, 4, 2, {"-opengl"}},
        Case{1, 300, 1, 2, {}}}) {
    Value o = defaultopt();
    o.setField("resm", Value(k.resm));
    o.setField("resolutie", Value(k.resolutie));
    o.setField("rendm", Value(k.rendm));
    o.setField("gui", Value(k.gui));
    std::vector<std::string> got;
    for (const Value& v : get_options_general(o)) got.push_back(v.toString());
    EXPECT_EQ(got, k.expected) << k.resm << " " << k.rendm << " " << k.gui;
  }
}

TEST_F(PrintArgumentsTest, PostScriptOptionsByClass) {
  const Value C = cnst();
  Value o = defaultopt();
  // Everything is switched on, so an option missing from the result was held back by the device
  // class and not by the setting.
  for (const char* f : {"adobecset", "loose", "tiff", "append", "cmyk"}) o.setField(f, Value(1));
  struct Case {
    double gf;
    std::vector<std::string> ps;
  };
  for (const Case& k : {Case{3, {"-tiff"}}, Case{1, {"-adobecset", "-loose", "-append", "-cmyk"}},
                        Case{12, {"-loose"}}, Case{7, {}}, Case{8, {}}, Case{5, {}}}) {
    o.setField("gf", Value(k.gf));
    // The 7 is passed as figure and has to come back as the first argument.
    const rt::ValueList a = print_args(C, o, 7);
    std::vector<std::string> got;
    // The figure and the device come first and -noui last, so what lies between is the PostScript
    // part. Writing i + 1 < a.size() avoids subtracting from an unsigned size.
    for (std::size_t i = 2; i + 1 < a.size(); ++i) got.push_back(a[i].toString());
    EXPECT_EQ(got, k.ps) << k.gf;
    EXPECT_EQ(a.front().scalarValue(), 7);
    EXPECT_EQ(a.back().toString(), "-noui");
  }
}

TEST_F(PrintArgumentsTest, PrintToFile) {
  const Handle fig = target();
  const Handle d = print2file({Value(fig)});
  gfx::selectRows(handle(d, "gf"), {9});  // png
  // The name is given without an extension, and the request below has to carry picture.png.
  s_.answer(gfx::DialogKind::FileSave, Value(dir() + "picture"));
  gfx::click(handle(d, "printbut"));
  ASSERT_EQ(printer_->requests.size(), 1u);
  EXPECT_EQ(printer_->requests[0].figure, fig);
  EXPECT_EQ(args(printer_->requests[0]),
            (std::vector<std::string>{"-dpng", "-noui", dir() + "picture.png"}));
  EXPECT_EQ(s_.dialogsAsked().back().title, "Print to file");
  EXPECT_TRUE(gfx::ishandle(d));
  // Restored after printing.
  EXPECT_EQ(gfx::get(fig, "InvertHardcopy").toString(), "off");
  EXPECT_EQ(gfx::get(fig, "PaperPositionMode").toString(), "manual");

  // A driver without extension takes any name; a cancelled dialog prints nothing.
  gfx::click(handle(d, "filetype1"));
  s_.answer(gfx::DialogKind::FileSave, Value(dir() + "out"));
  gfx::click(handle(d, "printbut"));
  ASSERT_EQ(printer_->requests.size(), 2u);
  // The second printer, because the default pd is row 2.
  EXPECT_EQ(printer_->requests[1].device, "winc");
  EXPECT_EQ(printer_->requests[1].file, dir() + "out");
  // An empty answer stands for cancelling, so the count of requests stays at 2.
  s_.answer(gfx::DialogKind::FileSave, Value());
  gfx::click(handle(d, "printbut"));
  EXPECT_EQ(printer_->requests.size(), 2u);
  EXPECT_EQ(gfx::get(fig, "InvertHardcopy").toString(), "off");
}

TEST_F(PrintArgumentsTest, FailedPrintLeavesTheFigureAsItWas) {
  struct Raising : gfx::RecordingPrinter {
    // Throws in place of recording, after the dialog has already asked for a file name.
    void print(const gfx::PrintRequest&) override { throw rt::Error("Kan niet schrijven"); }
  };
  gfx::setPrinter(std::make_shared<Raising>());
  const Handle fig = target();
  const Handle d = print2file({Value(fig)});
  s_.answer(gfx::DialogKind::FileSave, Value(dir() + "picture.ps"));
  // Called directly with the button's handle, so that the error reaches this check whatever a
  // click does with errors.
  EXPECT_THROW(print_cmd(Value(handle(d, "printbut"))), rt::Error);
  // The figure was created with off and manual, and these have to be back even when printing ends
  // in an error.
  EXPECT_EQ(gfx::get(fig, "InvertHardcopy").toString(), "off");
  EXPECT_EQ(gfx::get(fig, "PaperPositionMode").toString(), "manual");
  EXPECT_TRUE(gfx::ishandle(d));
}

TEST_F(PrintArgumentsTest, CopyToClipboard) {
  const Handle fig = target();
  const Handle d = print2file({Value(fig)});
  gfx::click(handle(d, "filetype3"));
  // No file answer is queued here, since copying needs no name.
  gfx::click(gfx::findobj({Value("String"), Value("Kopieer als meta file")}).front());
  ASSERT_EQ(printer_->requests.size(), 1u);
  EXPECT_EQ(printer_->requests[0].figure, fig);
  // The list ends with -noui: a clipboard request has no file.
  EXPECT_EQ(args(printer_->requests[0]), (std::vector<std::string>{"-dmeta", "-noui"}));
  gfx::click(gfx::findobj({Value("String"), Value("Kopieer als bmp file")}).front());
  EXPECT_EQ(printer_->requests[1].device, "bitmap");
}

TEST_F(PrintDialogTest, CalledByName) {
  const Handle fig = target();
  gfx::figure(fig);
  // Goes through the registry with two empty arguments and one result, so the figure again has to
  // be the current one.
  const rt::ValueList r = rt::Registry::feval("print2file", {Value(), Value()}, 1);
  EXPECT_EQ(gfx::getappdata(r.at(0).scalarValue(), "printwindow").scalarValue(), fig);
}

}  // namespace
