// The print dialog window: its frames and controls, the repaint from the settings store and
// the callbacks that change the settings.
#include "plotting/print2file.h"

#include <cmath>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/arrange.h"
#include "vokutils/fieldtypes.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/undo.h"
#include "vokutils/vokparse.h"

namespace pelmora {

namespace print2file_detail {
// Supplies the fields that windowPart lacks but this dialog reads from the merged record, such as
// labels, header, f_pr, f_xp and class2number.
rt::Value devicePart();
}

using rt::Value;
using rt::ValueList;

namespace print2file_detail {

namespace {

// The dialog is found again by this tag rather than by a kept handle, so the callbacks and a new
// print2file call must agree on it.
const char* const kTag = "PrintOpt";

// Builds a property record from the three font fields followed by the ones given; props() later
// turns it into the name and value list a control is created with.
Value font(std::initializer_list<std::pair<std::string, Value>> more, double size = 8,
           const char* name = "MS Sans Serif") {
  std::vector<std::pair<std::string, Value>> f{
      {"FontName", Value(name)}, {"FontSize", Value(size)}, {"FontWeight", Value("normal")}};
  f.insert(f.end(), more.begin(), more.end());
  return Value::record(f);
}

// Flattens a record into name, value, name, value and puts the extra pairs last, so a caller's own
// setting follows the one from the shared style.
ValueList props(const Value& set, ValueList more) {
  ValueList args;
  for (const std::string& n : set.fieldNames()) {
    args.emplace_back(n);
    args.push_back(set.field(n));
  }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The row order of the text lists is part of the settings: a popup stores its position, and
// paint_all tests for resm 3, the "instellen" row. Likewise the rows of modes are the filetype
// numbers 1 to 3. Inserting a row would change the meaning of stored options.
Value windowPart() {
  const Value frame = Value::row({0.9258, 0.9141, 0.8477});
  const Value white = Value::row({1, 1, 1});
  return Value::record(
      {{"modes", Value::charMatrix({"Print naar file", "Exporteer naar graphics file",
                                    "Kopieren naar klembord"})},
       {"resolutie", Value::charMatrix({"auto", "screen", "instellen"})},
       {"renderer", Value::charMatrix({"auto", "painters", "zbuffer", "opengl"})},
       {"guishow", Value::charMatrix({"GUI elementen verbergen", "Gui elementen tonen"})},
       {"minmarges", Value::row({15, 15, 15, 15})},
       {"FRAMECOLOR", frame},
       {"GLOBALLISTCOLOR", white},
       {"POPUPPROPS", font({{"Style", Value("popupmenu")},
                            {"BackgroundColor", white},
                            {"HorizontalAlignment", Value("left")}})},
       {"POPUPFWPROPS", font({{"Style", Value("popupmenu")},
                              {"BackgroundColor", white},
                              {"HorizontalAlignment", Value("left")}},
                             9, "FixedWidth")},
       {"CHECKPROPS", font({{"Style", Value("checkbox")}, {"BackgroundColor", frame}})},
       {"RADIOPROPS", font({{"Style", Value("radiobutton")}, {"BackgroundColor", frame}})},
       {"EDITPROPS", font({{"Style", Value("edit")}, {"BackgroundColor", white}})},
       {"PUSHPROPS", font({{"Style", Value("pushbutton")},
                           {"BackgroundColor", Value::row({0.8314, 0.8157, 0.7843})}})},
       {"TEXTPROPS", font({{"Style", Value("text")},
                           {"BackgroundColor", frame},
                           {"HorizontalAlignment", Value("left")}})},
       {"TEXTHPROPS", font({{"Style", Value("text")},
                            {"BackgroundColor", frame},
                            {"HorizontalAlignment", Value("left")}},
                           9, "FixedWidth")}});
}

// A live object leads to its own figure. An empty or deleted one falls back to the first dialog
// found by tag, and without a dialog this throws, so callers can use the result without a test.
gfx::Handle dialogOf(const Value& obj) {
  if (!obj.isEmpty() && gfx::ishandle(obj.scalarValue())) return gfx::figureOf(obj.scalarValue());
  const auto hs = gfx::findByTag(kTag, 0, true);
  if (hs.empty()) throw rt::Error("No print dialog open");
  return hs.front();
}

// For controls whose own Value is the setting. The callback arguments are source, event, field
// name and optionally a value; without the fourth a null pointer goes on, and update_db then reads
// the Value of the source.
Value updateCb(const char* field) {
  return gfx::callback("print2file/update_db",
                       [](const ValueList& a) {
                         update_db(gfx::arg(a, 0), gfx::requiredArg(a, 2).toString(),
                                   a.size() > 3 ? &a[3] : nullptr);
                       },
                       {Value(field)});
}

// For radio buttons, whose own Value merely says on or off. The number to store is bound here, so
// the button for mode 2 writes 2 to filetype.
Value updateCb(const char* field, double val) {
  return gfx::callback("print2file/update_db",
                       [](const Value& obj, const Value&, const std::string& field,
                          const Value& val) { update_db(obj, field, &val); },
                       {Value(field), Value(val)});
}

// A frame with a title and the shared margins and line style. Extra pairs go after the defaults,
// which is how the copy frame and the figure options bring their own sizes.
Value titled(gfx::Handle parent, const Value& C, const char* title, double rank,
             ValueList more = {}) {
  ValueList pairs{Value("title"),     Value(title),      Value("rank"),      Value(rank),
                  Value("lineprops"), voklineprops(),    Value("minmarges"), C.field("minmarges"),
                  Value("normsize"),  Value::row({0, 0})};
  pairs.insert(pairs.end(), more.begin(), more.end());
  return Value(vokcreateframe(parent, pairs));
}

// A borderless frame without margins, used to group other frames or controls. As in titled, the
// extra pairs come last; buildButtons uses that to give its outer frame a margin.
gfx::Handle plainFrame(gfx::Handle parent, double rank, ValueList more = {}) {
  ValueList pairs{Value("border"),       Value(0),           Value("rank"),
                  Value(rank),           Value("minmarges"), Value::row({0, 0, 0, 0}),
                  Value("normsize"),     Value::row({0, 0}), Value("pixelsize"),
                  Value::row({NAN, NAN})};
  pairs.insert(pairs.end(), more.begin(), more.end());
  return vokcreateframe(parent, pairs);
}

// Creates a control from three layers in this order: the shared style record, the parent figure,
// and the caller's own pairs.
gfx::Handle control(gfx::Handle fig, const Value& set, ValueList more) {
  ValueList pr = props(set, {Value("Parent"), Value(fig)});
  pr.insert(pr.end(), more.begin(), more.end());
  return gfx::uicontrol(pr);
}

// A popup menu's natural extent covers all its rows; it shows one, so it is as wide as the widest
// row and as high as one.
Value popupPixelpos(gfx::Handle h) {
  const Value all = gfx::get(h, "String");
  // The width is measured while all rows are still in the control; the height needs a second
  // measurement with a single row.
  const double w = getuicpos(h).numAt0(2);
  const std::vector<std::string> rows = all.isCell() ? all.cellTexts() : all.charRows();
  // An empty list is measured with one blank, so the height is still that of a text row.
  gfx::set(h, "String", Value(rows.empty() ? std::string(" ") : rows.front()));
  const double ht = getuicpos(h).numAt0(3);
  // The full list must go back, or the popup would keep just its first row.
  gfx::set(h, "String", all);
  return Value::row({0, 0, w, ht});
}

void link(gfx::Handle h, gfx::Handle frame, double row, double col, ValueList more = {}) {
  ValueList pairs{Value("row"), Value(row), Value("col"), Value(col)};
  // Popups get their one-row size here unless the caller passes pairs of its own, which then have
  // to include a size if one is wanted.
  if (gfx::get(h, "Style").toString() == "popupmenu" && more.empty()) {
    pairs.emplace_back("pixelpos");
    pairs.push_back(popupPixelpos(h));
  }
  pairs.insert(pairs.end(), more.begin(), more.end());
  voklinkobj(h, frame, pairs);
}

Value rowsCell(const Value& charMatrix) {
  return Value::cellstr(charMatrix.charRows());
}

// The list field holds row numbers into labels, counted from 1: a list of 3 and 1 shows the third
// label and then the first. The popup's Value is thus a position in this list, not a label number.
// An empty list gives one blank row.
Value listRows(const Value& C, const char* list) {
  std::vector<std::string> rows;
  const std::vector<std::string> labels = C.field("labels").charRows();
  for (double d : C.field(list).toDoubles())
    rows.push_back(labels[static_cast<std::size_t>(d) - 1]);
  if (rows.empty()) rows.push_back(" ");
  return Value::cellstr(rows);
}

}  // namespace

// The device fields are set after the window fields, so on an equal name the device field wins.
// The record is built anew at each call and holds no state of the dialog.
Value cnst() {
  Value C = windowPart();
  const Value d = devicePart();
  for (const std::string& n : d.fieldNames()) C.setField(n, d.field(n));
  return C;
}

// Brings the controls in line with the settings record and does not write to the store. It returns
// quietly when there is no dialog or when its "handles" record is not set yet, which is the case
// while the window is still being built.
void paint_all(const Value& data) {
  const Value C = cnst();
  const Value opt = data.field("opt");
  const auto dialogs = gfx::findByTag(kTag, 0, true);
  if (dialogs.empty()) return;
  const gfx::Handle fig = dialogs.front();
  const Value hand = gfx::getappdata(fig, "handles");
  if (!hand.isStruct()) return;
  auto H = [&](const char* f) { return static_cast<gfx::Handle>(hand.field(f).scalarValue()); };

  gfx::set(H("pd"), "Value", opt.field("pd"));
  gfx::set(H("gf"), "Value", opt.field("gf"));
  // The mode makes one of the three frames active: with filetype 2 gf_frame gets 1, and pd_frame
  // and cl_frame get 0. Mode 3 disables the print button because the copy frame has buttons of its
  // own.
  const int mode = static_cast<int>(opt.field("filetype").scalarValue());
  gfx::setappdata(H("pd_frame"), "active", Value(mode == 1 ? 1 : 0));
  gfx::setappdata(H("gf_frame"), "active", Value(mode == 2 ? 1 : 0));
  gfx::setappdata(H("cl_frame"), "active", Value(mode == 3 ? 1 : 0));
  gfx::setappdata(H("printbut"), "enable", Value(mode == 3 ? 0 : 1));
  const char* radios[] = {"filetype1", "filetype2", "filetype3"};
  for (int k = 0; k < 3; ++k) gfx::set(H(radios[k]), "Value", Value(mode == k + 1 ? 1 : 0));

  const double dev = get_dev_indx(C, opt);
  // setopt returns the options as adjusted for the device, together with the controls to disable.
  // Those adjusted values are what the boxes show below, while the stored choice stays as it was.
  const Adjusted adj = setopt(C, opt, dev, hand);
  const double cls = C.field("class2number")(static_cast<std::size_t>(dev));
  gfx::setappdata(H("ps_frame"), "enable", Value(cls == 2 || cls == 3 || cls == 6 ? 1 : 0));
  const char* boxes[] = {"adobecset", "loose", "tiff", "append", "cmyk"};
  // The boxes are enabled first and the exceptions disabled after, in that order. Otherwise a box
  // disabled for one device would stay so after a change to another.
  for (const char* b : boxes) gfx::setappdata(H(b), "enable", Value(1));
  for (gfx::Handle h : adj.dishand) gfx::setappdata(h, "enable", Value(0));
  for (const char* b : {"adobecset", "loose", "tiff", "append", "cmyk", "invert", "ppmode", "resm"})
    gfx::set(H(b), "Value", adj.opt.field(b));

  // The resolution field is in use just for the third method, "instellen". For the others it shows
  // a dash and is disabled; the stored number is kept and comes back when the method is chosen
  // again.
  if (opt.field("resm").scalarValue() != 3) {
    gfx::set(H("resolutie"), "String", Value("-"));
    gfx::setappdata(H("resolutie"), "enable", Value(0));
  } else {
    gfx::setappdata(H("resolutie"), "enable", Value(1));
    vokparse(H("resolutie"), opt.field("resolutie"));
  }
  gfx::set(H("rendm"), "Value", opt.field("rendm"));
  gfx::set(H("gui"), "Value", opt.field("gui"));

  // The new size goes around the old centre.
  const std::vector<double> pos = gfx::get(fig, "Position").toDoubles();
  // The size is asked for after the frames have been marked active or not, since the window is to
  // fit what this paint has set.
  const std::vector<double> sz = vokpixelsize(H("main_frame")).toDoubles();
  // A window at 100, 100 of 400 by 300 has its centre at 300, 250; with a new size of 500 by 200
  // it moves to 50, 150.
  const double cx = pos[0] + pos[2] / 2, cy = pos[1] + pos[3] / 2;
  gfx::set(fig, "Position",
           Value::row({std::round(cx - sz[0] / 2), std::round(cy - sz[1] / 2), sz[0], sz[1]}));
  vokresize(fig);
}

// Writes one option through the undo store, so the change can be undone, and asks for a redraw
// with "drawnow". When val is null, obj must be a live control, because its Value is read; with a
// value given, obj just has to lead to the dialog.
void update_db(const Value& obj, const std::string& field, const Value* val) {
  const gfx::Handle fig = dialogOf(obj);
  const Value v = val ? *val : gfx::get(obj.scalarValue(), "Value");
  Value store = gfx::getappdata(fig, "undodata");
  store = voksubsasgn(store, {rt::Subscript::field("opt"), rt::Subscript::field(field)}, v,
                      {Value("menustring"), Value(rt::format("Update veld %s", field)),
                       Value("newgroup"), Value(1), Value("drawnow"), Value(1)});
  // voksubsasgn returns the changed store, which has to be put back on the figure for later
  // callbacks to see it.
  gfx::setappdata(fig, "undodata", store);
}

// Text that does not parse leaves the store untouched. The parsed number is passed on explicitly
// because an edit field carries its content as text and not in Value.
void update_parse(const Value& obj, const std::string& field) {
  const FieldValue r = vokparse(obj.scalarValue());
  if (r.ok) update_db(obj, field, &r.val);
}

// Replaces the whole option record in a single assignment, so the reset is one entry in the undo
// store instead of one per field. It takes defopt, the defaults, and not the opt that bindSettings
// starts from.
void reset_db(const Value& obj) {
  const gfx::Handle fig = dialogOf(obj);
  const Value C = cnst();
  Value store = gfx::getappdata(fig, "undodata");
  store = voksubsasgn(store, {rt::Subscript::field("opt")}, clipLists(C, initopt(C).defopt),
                      {Value("menustring"), Value("Restore defaults"), Value("newgroup"), Value(1),
                       Value("drawnow"), Value(1)});
  gfx::setappdata(fig, "undodata", store);
}

// Runs as the dialog's DeleteFcn, so the settings are written however the window goes, by Cancel
// as well. The store must be read here, while the dialog still has its data.
void print2file_exit(const Value& obj, gfx::Handle hfig) {
  const gfx::Handle dialog = dialogOf(obj);
  const Value store = gfx::getappdata(dialog, "undodata");
  // A dialog deleted before bindSettings has run has no store, and then there is nothing to write.
  if (store.isStruct() && store.isField("data")) {
    try {
      writeopt(store.field("data").field("opt"));
    } catch (const rt::Error& e) {
      // A failed write is reported on the console and not thrown, so the printed figure is still
      // brought forward below.
      rt::Console::line(e.message());
    }
  }
  // The printed figure may have been deleted in the meantime, hence the second handle test.
  if (hfig != 0 && gfx::ishandle(hfig)) gfx::figure(hfig);
}

}  // namespace print2file_detail

namespace {

using namespace print2file_detail;

// The dialog's controls by name, in the order of the "handles" record.
using Handles = std::vector<std::pair<std::string, Value>>;

// The figure to print: print2file() and print2file(obj, event) the current figure,
// print2file(hfig) that one, print2file(obj, event, hfig) the third; a print dialog stands for
// the figure it prints.
gfx::Handle printedFigure(const ValueList& args) {
  gfx::Handle hfig = 0;
  // Two arguments are the source and event of a callback and name no figure, so that count falls
  // through to the current figure, as no arguments do.
  if (args.size() == 1)
    hfig = args[0].scalarValue();
  else if (args.size() >= 3)
    hfig = args[2].scalarValue();
  else
    hfig = gfx::gcf();
  if (!gfx::ishandle(hfig) || gfx::typeOf(hfig) != gfx::Type::Figure)
    throw rt::Error("Invalid figure handle");
  // The dialog itself stands for the figure it prints, since it is about to go.
  if (gfx::get(hfig, "Tag").toString() == kTag) {
    // The link set by bindSettings goes with the dialog, so it has to be followed before
    // print2file deletes the old window. The printed figure may be gone by then, which counts as
    // an invalid handle.
    const Value w = gfx::getappdata(hfig, "printwindow");
    if (w.isEmpty() || !gfx::ishandle(w.scalarValue())) throw rt::Error("Invalid figure handle");
    hfig = w.scalarValue();
  }
  return hfig;
}

// ---- building: the window, its frames and controls ---------------------------------------------

gfx::Handle buildWindow(const Value& C, gfx::Handle hfig) {
  // The figure to print is bound into the DeleteFcn, so print2file_exit can bring it forward
  // without asking the dialog for it.
  return gfx::figure({Value("Tag"),
                      Value(kTag),
                      Value("Name"),
                      Value("Print menu"),
                      Value("Units"),
                      Value("pixels"),
                      Value("Resize"),
                      Value("off"),
                      Value("WindowStyle"),
                      Value("modal"),
                      Value("MenuBar"),
                      Value("none"),
                      Value("NumberTitle"),
                      Value("off"),
                      Value("Color"),
                      C.field("FRAMECOLOR"),
                      Value("PaperPositionMode"),
                      Value("auto"),
                      Value("DeleteFcn"),
                      gfx::callback("print2file/print2file_exit",
                                    [](const Value& obj, const Value&, gfx::Handle fig) {
                                      print2file_exit(obj, fig);
                                    },
                                    {Value(hfig)})});
}

// The mode radio buttons ("Bewerking").
void buildModeFrame(gfx::Handle fig, const Value& C, gfx::Handle top, Handles& hand) {
  const gfx::Handle fmode = titled(top, C, "Bewerking", 1).scalarValue();
  const Value radio = C.field("RADIOPROPS");
  const std::vector<std::string> modes = C.field("modes").charRows();
  // The table is in display order, while the mode number decides what is stored. Export comes
  // first on screen but has mode 2.
  const struct {
    int mode;
    const char* tip;
  } radios[] = {
      {2, "Exporteer figuur naar een file voor gebruik in textverwerking en desktop publishing"},
      {1, "Exporteer figuur naar een file aan die direct naar een printer gestuurd kan worden"},
      {3, "Kopieer figuur naar klembord"}};
  gfx::Handle hr[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const int m = radios[k].mode;
    // Indexed by mode and not by row: the first button made lands in hr[1] and so becomes
    // filetype2, the name paint_all uses for mode 2.
    hr[m - 1] = control(fig, radio,
                        {Value("String"), Value(modes[m - 1]), Value("TooltipString"),
                         Value(radios[k].tip), Value("Callback"), updateCb("filetype", m)});
    link(hr[m - 1], fmode, k + 1, 1);
  }
  vokarrange(fmode, {Value("VMARGE"), Value(6)});
  hand.emplace_back("filetype1", Value(hr[0]));
  hand.emplace_back("filetype2", Value(hr[1]));
  hand.emplace_back("filetype3", Value(hr[2]));
}

// The general options ("Opties"): resolution method and resolution, renderer, GUI elements.
void buildOptionsFrame(gfx::Handle fig, const Value& C, gfx::Handle top, Handles& hand) {
  // Two rows of label and control pairs: the resolution settings in columns 1 and 2, renderer and
  // GUI in 3 and 4. The handles are stored under the option names, which paint_all uses to find
  // them.
  const gfx::Handle fopt = titled(top, C, "Opties", 5).scalarValue();
  const Value text = C.field("TEXTPROPS");
  auto label = [&](const char* s, double r, double c) {
    // The right alignment comes after the left one from TEXTPROPS in the argument list, so the
    // labels sit against their controls.
    link(control(fig, text,
                 {Value("String"), Value(s), Value("HorizontalAlignment"), Value("right")}),
         fopt, r, c);
  };
  label("Resolutiemethode", 1, 1);
  const gfx::Handle hresm =
      control(fig, C.field("POPUPPROPS"),
              {Value("String"), rowsCell(C.field("resolutie")), Value("TooltipString"),
               Value("Selectie methode voor resolutie"), Value("Callback"), updateCb("resm")});
  link(hresm, fopt, 1, 2);
  label("Resolutie", 2, 1);
  // The text given here stands until the first paint. Unlike the popups this field goes through
  // update_parse, since typed text has to be checked before it is stored.
  const gfx::Handle hres =
      control(fig, C.field("EDITPROPS"),
              {Value("String"), Value("1200"), Value("HorizontalAlignment"), Value("left"),
               Value("TooltipString"), Value("Resolutie in Dots per inch "), Value("Callback"),
               gfx::callback("print2file/update_parse",
                             [](const Value& obj, const Value&, const std::string& field) {
                               update_parse(obj, field);
                             },
                             {Value("resolutie")})});
  // The rules for the field: a required whole number from 0 to 1200, with a message for each
  // limit.
  gfx::setappdata(hres, "opt",
                  Value::record({{"type", Value("int")},
                                 {"minimum", Value(0)},
                                 {"minstr", Value("Ongeldige resolutie parameter (minimum: 0)")},
                                 {"maximum", Value(1200)},
                                 {"maxstr", Value("Ongeldige resolutie parameter (maximum: 1200)")},
                                 {"required", Value(1)}}));
  link(hres, fopt, 2, 2);
  label("Renderer", 1, 3);
  const gfx::Handle hrend =
      control(fig, C.field("POPUPPROPS"),
              {Value("String"), rowsCell(C.field("renderer")), Value("TooltipString"),
               Value("Selecteer de gewenste renderer"), Value("Callback"), updateCb("rendm")});
  link(hrend, fopt, 1, 4);
  label("GUI weergave", 2, 3);
  const gfx::Handle hgui =
      control(fig, C.field("POPUPPROPS"),
              {Value("String"), rowsCell(C.field("guishow")), Value("TooltipString"),
               Value("Toon of verberg interface elementen"), Value("Callback"), updateCb("gui")});
  link(hgui, fopt, 2, 4);
  vokarrange(fopt, {Value("VMARGE"), Value(6)});
  hand.emplace_back("resm", Value(hresm));
  hand.emplace_back("resolutie", Value(hres));
  hand.emplace_back("rendm", Value(hrend));
  hand.emplace_back("gui", Value(hgui));
}

// The copy buttons ("Kopieren naar klembord").
void buildCopyFrame(gfx::Handle fig, const Value& C, gfx::Handle main_frame, gfx::Handle hfig,
                    Handles& hand) {
  const gfx::Handle cl_frame = titled(main_frame, C, "Kopieren naar klembord", 3,
                                      {Value("pixelsize"), Value::row({NAN, NAN})})
                                   .scalarValue();
  // The buttons sit in an inner frame of their own, so they can be made equally wide apart from
  // the titled frame around it.
  const gfx::Handle clinner = plainFrame(cl_frame, 1);
  const Value push = C.field("PUSHPROPS");
  const struct {
    const char* label;
    const char* device;
  } copies[] = {{"Kopieer als bmp file", "-dbitmap"}, {"Kopieer als meta file", "-dmeta"}};
  for (int k = 0; k < 2; ++k) {
    // The device name and the printed figure are bound into the callback, because the current
    // figure is the dialog when a button is pressed.
    const gfx::Handle b =
        control(fig, push,
                {Value("String"), Value(copies[k].label), Value("Callback"),
                 gfx::callback("print2file/copyclip",
                               [](const Value& obj, const Value&, const std::string& device,
                                  gfx::Handle fig) { copyclip(obj, device, fig); },
                               {Value(copies[k].device), Value(hfig)})});
    const double h = getuicpos(b).numAt0(3);
    // The button is made 17 pixels higher than its natural height, so 20 becomes 37. The pixelpos
    // is given as an extra pair for link to pass on.
    link(b, clinner, 1, k + 1, {Value("pixelpos"), Value::row({0, 0, 0, h + 17})});
  }
  vokarrange(clinner, {Value("HEQUAL"), Value(1)});
  hand.emplace_back("cl_frame", Value(cl_frame));
}

// The driver and format lists.
void buildListFrames(gfx::Handle fig, const Value& C, gfx::Handle main_frame, Handles& hand) {
  // The header line and the lists use the same fixed-width font and size, so the columns of the
  // rows line up under the header. The zero VMARGE below keeps the two close together.
  const Value textH = C.field("TEXTHPROPS");
  const char* listNames[] = {"pd", "gf"};
  // The pd popup shows the rows listed in f_pr and the gf popup those in f_xp. What is stored
  // under pd or gf is the position within that list.
  const char* listRowsOf[] = {"f_pr", "f_xp"};
  const char* titles[] = {"Select printer driver", "Select graphics format"};
  for (int k = 0; k < 2; ++k) {
    const gfx::Handle fr = titled(main_frame, C, titles[k], k + 2).scalarValue();
    link(control(fig, textH, {Value("String"), C.field("header")}), fr, 1, 1);
    const gfx::Handle hl = control(
        fig, C.field("POPUPFWPROPS"),
        {Value("String"), listRows(C, listRowsOf[k]), Value("Callback"), updateCb(listNames[k])});
    link(hl, fr, 2, 1);
    vokarrange(fr, {Value("VMARGE"), Value(0)});
    hand.emplace_back(listNames[k], Value(hl));
    hand.emplace_back(k == 0 ? "pd_frame" : "gf_frame", Value(fr));
  }
  // Keep the record's field order: cl_frame after gui, then pd, pd_frame, gf, gf_frame.
  Handles ordered;
  // A name missing from this list is dropped from the record. A control added by one of the
  // earlier builders must therefore be named here too, or paint_all cannot find it; handles
  // appended after this call are not affected.
  for (const char* k : {"filetype1", "filetype2", "filetype3", "resm", "resolutie", "rendm", "gui",
                        "cl_frame", "pd", "pd_frame", "gf", "gf_frame"})
    for (const auto& e : hand)
      if (e.first == k) ordered.push_back(e);
  hand = ordered;
}

// PostScript and figure options side by side.
void buildOptionBoxes(gfx::Handle fig, const Value& C, gfx::Handle main_frame, Handles& hand) {
  // An outer frame holds the two option groups, which get ranks 1 and 2 inside it.
  const gfx::Handle middle = plainFrame(main_frame, 4);
  const gfx::Handle ps_frame =
      titled(middle, C, "Postscript & Ghostscript opties", 1).scalarValue();
  hand.emplace_back("ps_frame", Value(ps_frame));
  const Value check = C.field("CHECKPROPS");
  // The field name serves three ends: the option update_db writes, the name of the handle, and the
  // name paint_all uses to set and enable the box. The three must stay equal.
  const struct {
    const char* field;
    const char* label;
    const char* tip;
    double row, col;
  } boxes[] = {{"adobecset", "Adobe standaard karakters set", "Print optie: -adobecset", 1, 1},
               {"loose", "Paperposition van Figuur", "Print optie: -loose", 2, 1},
               {"tiff", "TIFF preview toevoegen", "Print optie: -tiff", 1, 2},
               {"append", "Append to file", "Print optie: -append", 2, 2},
               {"cmyk", "CMYK kleuren", "Print optie: -cmyk", 1, 3}};
  for (const auto& b : boxes) {
    const gfx::Handle h = control(fig, check,
                                  {Value("String"), Value(b.label), Value("TooltipString"),
                                   Value(b.tip), Value("Callback"), updateCb(b.field)});
    link(h, ps_frame, b.row, b.col);
    hand.emplace_back(b.field, Value(h));
  }
  vokarrange(ps_frame, {Value("VMARGE"), Value(5)});
  // The normsize of 1 and 0 replaces the zeros titled gives, so this group differs from the
  // PostScript one in its horizontal share.
  const gfx::Handle figopt =
      titled(middle, C, "Figuur weergave opties", 2, {Value("normsize"), Value::row({1, 0})})
          .scalarValue();
  const struct {
    const char* field;
    const char* label;
    const char* tip;
  } figboxes[] = {
      {"invert", "Gebruik witte achtegrondkleur", "Figuur instelling: InvertHardcopy on"},
      {"ppmode", "Fixeer proporties", "Figuur instelling: PaperPositionMode auto"}};
  for (int k = 0; k < 2; ++k) {
    // These two boxes take their values from the adjusted options like the others, but paint_all
    // does not enable them again on each paint.
    const gfx::Handle h =
        control(fig, check,
                {Value("String"), Value(figboxes[k].label), Value("TooltipString"),
                 Value(figboxes[k].tip), Value("Callback"), updateCb(figboxes[k].field)});
    link(h, figopt, k + 1, 1);
    hand.emplace_back(figboxes[k].field, Value(h));
  }
  vokarrange(figopt, {Value("VMARGE"), Value(5)});
}

// Cancel, restore the defaults, print.
void buildButtons(gfx::Handle fig, const Value& C, gfx::Handle main_frame, Handles& hand) {
  const Value push = C.field("PUSHPROPS");
  // The outer frame adds the margin of 10 above or below the buttons, while the inner one is what
  // the buttons are spread over.
  const gfx::Handle bframe =
      plainFrame(main_frame, 6, {Value("minmarges"), Value::row({0, 10, 0, 0})});
  const gfx::Handle binner = plainFrame(bframe, 6);
  // Cancel just deletes the window. That runs print2file_exit, so changes made in the dialog are
  // still written; cancelling means not printing.
  const gfx::Handle bcancel = control(
      fig, push, {Value("String"), Value("Cancel"), Value("Callback"), Value("delete(gcf);")});
  // 7 pixels are added to the natural height of Cancel; the other two buttons keep the default
  // placing of link.
  link(bcancel, binner, 1, 1,
       {Value("pixelpos"), Value::row({0, 0, 0, getuicpos(bcancel).numAt0(3) + 7})});
  link(control(fig, push,
               {Value("String"), Value("Herstel default instellingen"), Value("Callback"),
                gfx::callback("print2file/reset_db", [](const Value& obj) { reset_db(obj); })}),
       binner, 1, 2);
  const gfx::Handle printbut =
      control(fig, push,
              {Value("String"), Value("Print to file"), Value("Callback"),
               gfx::callback("print2file/print_cmd", [](const Value& obj) { print_cmd(obj); })});
  link(printbut, binner, 1, 3);
  vokarrange(binner, {Value("HEQUAL"), Value(1)});
  // Of the three buttons this is the one paint_all has to reach, so the other two are not in the
  // record.
  hand.emplace_back("printbut", Value(printbut));
}

// Every frame and control of the dialog, top to bottom.
Handles buildControls(gfx::Handle fig, const Value& C, gfx::Handle hfig) {
  // The order of the calls matters: buildListFrames rearranges what has been collected so far and
  // must follow the three builders before it, while the later ones append to the result.
  Handles hand;
  const gfx::Handle main_frame =
      vokcreateframe(fig, {Value("splithor"), Value(0), Value("pixelsize"), Value::row({NAN, NAN}),
                           Value("normsize"), Value::row({1, 1})});
  // Top frame: the mode and the general options.
  const gfx::Handle top = plainFrame(main_frame, 1);
  buildModeFrame(fig, C, top, hand);
  buildOptionsFrame(fig, C, top, hand);
  buildCopyFrame(fig, C, main_frame, hfig, hand);
  buildListFrames(fig, C, main_frame, hand);
  buildOptionBoxes(fig, C, main_frame, hand);
  buildButtons(fig, C, main_frame, hand);
  // paint_all measures this frame to size the window, so it belongs in the record although it is
  // no control.
  hand.emplace_back("main_frame", Value(main_frame));
  return hand;
}

// ---- binding: the settings store and the figure printed ----------------------------------------

// The settings as read (or the defaults) in the dialog's undo store, repainted by paint_all,
// and the figure the dialog prints.
void bindSettings(gfx::Handle fig, const Value& C, gfx::Handle hfig) {
  // The store's data is a record with the single field opt, which is why update_db and reset_db
  // address their changes through "opt". This runs before the controls exist; a repaint at this
  // point would end early in paint_all for lack of "handles".
  const Settings s = initopt(C);
  const Value paint =
      gfx::callback("print2file/paint_all", [](const Value& data) { paint_all(data); });
  gfx::setappdata(fig, "undodata",
                  vokundoobj(Value::record({{"opt", s.opt}}), {Value("displayfunction"), paint}));
  // Lets printedFigure get from the dialog to the figure behind it.
  gfx::setappdata(fig, "printwindow", Value(hfig));
}

// ---- showing: layout, the handles record and the first paint -----------------------------------

void showDialog(gfx::Handle fig, const Handles& hand) {
  // The handles must be on the figure before the first paint, or paint_all would return without
  // filling in the controls. It gets the store's "data" and not the store itself.
  vokresize(fig);
  gfx::setappdata(fig, "handles", Value::record(hand));
  paint_all(gfx::getappdata(fig, "undodata").field("data"));
}

}  // namespace

// The steps depend on each other: the figure is resolved while an old dialog can still name it,
// the old dialog is then deleted, which writes its settings, and only after that does bindSettings
// call initopt for the new window.
gfx::Handle print2file(const ValueList& args) {
  const gfx::Handle hfig = printedFigure(args);
  for (gfx::Handle h : gfx::findByTag(kTag, 0, true))
    if (gfx::ishandle(h)) gfx::deleteObject(h);
  const Value C = cnst();
  const gfx::Handle fig = buildWindow(C, hfig);
  bindSettings(fig, C, hfig);
  // The controls are built first, as the argument, and then laid out and painted.
  showDialog(fig, buildControls(fig, C, hfig));
  return fig;
}

}  // namespace pelmora
