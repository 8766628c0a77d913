// The print dialog's settings and the print arguments built from them: the constants' device
// part, the settings file, the class rule, the argument list and the figure preparation.
#include <algorithm>
#include <cmath>

#include "graphics/object.h"
#include "graphics/print.h"
#include "plotting/print2file.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/matfile.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/mexprint.h"
#include "vokutils/options.h"

namespace pelmora::print2file_detail {

using rt::Value;
using rt::ValueList;

namespace {

// A code's position plus one is its class number. kClassLabels and the rows of the rule table in
// setopt follow this same order, so a class added or moved here must be added or moved in both.
const char* const kClassCodes[] = {"BI", "EP", "GS", "IM", "MW", "PS"};
const char* const kClassLabels[] = {"Bitmap", "Enc. Postscript", "Ghostscript",
                                    "Image",  "Micr. Windows",   "Postscript"};
// Width of the longest label, "Enc. Postscript" (15 characters), so no label is cut when the rows
// are padded.
constexpr std::size_t kLabelWidth = 15;

// Gives 1 to 6, or 0 for an unknown code. Callers must test for 0 before they subtract one to
// index a label or a rule row.
int classNumber(const std::string& code) {
  for (int k = 0; k < 6; ++k)
    if (code == kClassCodes[k]) return k + 1;
  return 0;
}

// Pads with spaces or cuts, so the result is exactly w long: "Type" becomes "Ty" at width 2 and
// gets two spaces at width 6.
std::string fit(std::string s, std::size_t w) {
  s.resize(w, ' ');
  return s;
}

// Valid range of every whole-number setting; resolutie has its own.
struct Range {
  const char* field;
  double lo, hi;
};
// initopt walks this table after loading. Each field named here must also exist in defaultopt,
// which supplies the value when the stored one is unusable.
const Range kRanges[] = {{"filetype", 1, 3},     {"adobecset", 0, 1}, {"loose", 0, 1},
                         {"tiff", 0, 1},         {"append", 0, 1},    {"cmyk", 0, 1},
                         {"invert", 0, 1},       {"ppmode", 0, 1},    {"resm", 1, 3},
                         {"resolutie", 0, 1200}, {"rendm", 1, 4},     {"gui", 1, 2}};

// Text is refused explicitly and the element count is checked before the first element is read, so
// an empty value gives false.
bool finiteScalar(const Value& v) {
  return v.isDenseNumberLike() && !v.isChar() && v.numel() == 1 && std::isfinite(v.numAt0(0));
}

// NaN stands for a missing or unusable field. Test the result with isnan before rounding or
// clamping, because comparisons with NaN are false.
double numberOf(const Value& opt, const char* f) {
  return opt.isField(f) && finiteScalar(opt.field(f)) ? opt.field(f).numAt0(0) : NAN;
}

}  // namespace

// Also the template over which initopt lays the stored settings, so a new setting needs its
// default here. filetype 2 with gf 1 selects the first export format.
Value defaultopt() {
  return Value::record({{"filetype", Value(2)},
                        {"pd", Value(2)},
                        {"gf", Value(1)},
                        {"adobecset", Value(0)},
                        {"loose", Value(0)},
                        {"tiff", Value(1)},
                        {"append", Value(0)},
                        {"cmyk", Value(0)},
                        {"invert", Value(1)},
                        {"ppmode", Value(1)},
                        {"resm", Value(1)},
                        {"resolutie", Value(300)},
                        {"rendm", Value(1)},
                        {"gui", Value(1)}});
}

// devices, extensions, class2number and labels have one entry per table row, while f_pr and f_xp
// hold 1-based row numbers into them. Leaving a device out of a list therefore never shifts the
// other arrays.
Value devicePart() {
  const std::vector<gfx::PrintDevice> table = gfx::printtables();
  std::vector<std::string> devices, extensions;
  std::vector<double> class2number, f_pr, f_xp;
  std::size_t wd = 0, wn = 0;
  // The widest description and name must be known before the first label is built, so that all
  // label rows get equal length and their columns line up.
  for (const auto& d : table) {
    wd = std::max(wd, d.description.size());
    wn = std::max(wn, d.name.size());
  }
  std::vector<std::string> labels;
  // With runmode 0 the class 3 devices are left out of both lists, but they keep their table rows
  // and labels.
  const bool withGS = runmode() != 0;
  for (std::size_t k = 0; k < table.size(); ++k) {
    const auto& d = table[k];
    devices.push_back(d.name);
    extensions.push_back(d.extension);
    const int c = classNumber(d.classCode);
    class2number.push_back(c);
    labels.push_back(fit(d.description, wd) + " " + fit(d.name, wn) + " " +
                     fit(c ? kClassLabels[c - 1] : "", kLabelWidth));
    // A row of an unknown class has no label to show and no rule for its options.
    if (c == 0 || (c == 3 && !withGS)) continue;
    // The destination decides the list; the row named "mfile" is kept out of the export list
    // although its destination is "X".
    if (d.destination == "P") f_pr.push_back(static_cast<double>(k + 1));
    if (d.destination == "X" && d.name != "mfile") f_xp.push_back(static_cast<double>(k + 1));
  }
  // The header pieces are 89, 46 and 47 characters long; each is cut to its column's width, and
  // a column wider than its piece gets the piece padded to that width.
  const std::string header = fit(fit("Filetype", 89), wd) + " " + fit(fit("Device", 46), wn) + " " +
                             fit(fit("Type", 47), kLabelWidth);
  std::vector<std::string> cl(std::begin(kClassLabels), std::end(kClassLabels));
  return Value::record({{"devices", Value::cellstr(devices)},
                        {"extensions", Value::cellstr(extensions)},
                        {"class2number", Value::col(class2number)},
                        {"ClassLabels", Value::charMatrix(cl)},
                        {"labels", Value::charMatrix(labels)},
                        {"header", Value(header)},
                        {"f_pr", Value::row(f_pr)},
                        {"f_xp", Value::row(f_xp)}});
}

// Rounds first, then clamps: with 5 rows, 7 becomes 5, 2.4 becomes 2 and 0 becomes 1.
Value clipLists(const Value& C, Value opt) {
  const struct {
    const char* field;
    const char* list;
  } lists[] = {{"pd", "f_pr"}, {"gf", "f_xp"}};
  for (const auto& l : lists) {
    const double rows = static_cast<double>(C.field(l.list).numel());
    double v = numberOf(opt, l.field);
    v = std::isnan(v) ? 1 : std::round(v);
    // The upper bound is kept at 1 or more, so an empty list gives row 1 and not 0. get_dev_indx
    // then refuses that row with its own error.
    v = std::max(1.0, std::min(v, std::max(rows, 1.0)));
    opt.setField(l.field, Value(v));
  }
  return opt;
}

// The order matters: defaults first, then the file over them, then the ranges, and last the list
// rows. The checks also run on plain defaults, because the default pd of 2 can exceed a short
// list.
Settings initopt(const Value& C) {
  Settings s;
  s.defopt = defaultopt();
  s.opt = s.defopt;
  if (exist_cmp(kSettingsFile, "file") == 2) {
    try {
      const Value stored = load_cmp(kSettingsFile, "opt");
      if (!stored.isStruct() || stored.numel() != 1)
        throw rt::Error(rt::format("Variabele opt in file %s is geen record", kSettingsFile));
      s.opt = copystructure(stored, s.defopt);
    } catch (const rt::Error& e) {
      rt::Console::line(e.message());
      s.opt = s.defopt;
    }
  }
  // A resolutie of 1500.4 is rounded to 1500 and limited to 1200; a resm of 0 becomes 1; a gui
  // holding text takes its default 1.
  for (const Range& r : kRanges) {
    double v = numberOf(s.opt, r.field);
    v = std::isnan(v) ? s.defopt.field(r.field).scalarValue()
                      : std::max(r.lo, std::min(r.hi, std::round(v)));
    s.opt.setField(r.field, Value(v));
  }
  // Done on each load because the list lengths depend on the device table and on runmode, so a row
  // that was valid when stored may no longer exist.
  s.opt = clipLists(C, s.opt);
  return s;
}

void writeopt(const Value& opt) {
  // The MAT writer replaces the file atomically itself.
  rt::saveMat(kSettingsFile, {{"opt", opt}});
}

// Goes from list row to table row: with f_xp = [3 6 7] and gf = 2 the result is 6. Every filetype
// other than 1, the clipboard included, uses the export list. An empty list fails the range test
// and throws.
double get_dev_indx(const Value& C, const Value& opt) {
  const bool printer = opt.field("filetype").scalarValue() == 1;
  const Value list = C.field(printer ? "f_pr" : "f_xp");
  const double row = opt.field(printer ? "pd" : "gf").scalarValue();
  if (row < 1 || row > static_cast<double>(list.numel()))
    throw rt::Error(printer ? "No printer driver available" : "No graphics format available");
  return list(static_cast<std::size_t>(row));
}

// `dev` is a table row as get_dev_indx returns it, not a row of pd or gf. For class 2 (EP) only
// tiff survives, for class 3 (GS) only loose, and for class 6 (PS) everything except tiff.
Adjusted setopt(const Value& C, const Value& opt, double dev, const Value& hand) {
  // off / disable per class number for adobecset, loose, tiff, append, cmyk: 0 kept,
  // 1 off, 2 off and disabled.
  static const int rule[6][5] = {{1, 1, 1, 1, 1}, {2, 2, 0, 2, 2}, {2, 0, 2, 2, 2},
                                 {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 0, 2, 0, 0}};
  // Same order as the columns of the rule table.
  static const char* const fields[5] = {"adobecset", "loose", "tiff", "append", "cmyk"};
  Adjusted a{opt, {}};
  const int c = static_cast<int>(C.field("class2number")(static_cast<std::size_t>(dev)));
  for (int f = 0; f < 5; ++f) {
    // An unknown class clears all five options but disables no check box.
    const int r = c >= 1 && c <= 6 ? rule[c - 1][f] : 1;
    if (r >= 1) a.opt.setField(fields[f], Value(0));
    // Without `hand`, as print_args calls it, a 2 works like a 1: the option is cleared and no
    // handle is collected.
    if (r == 2 && hand.isStruct() && hand.isField(fields[f])) {
      const gfx::Handle h = hand.field(fields[f]).scalarValue();
      // Fields may share one check box handle, so a handle already collected is not added twice.
      if (std::find(a.dishand.begin(), a.dishand.end(), h) == a.dishand.end())
        a.dishand.push_back(h);
    }
  }
  return a;
}

// The automatic choices (resm 1, rendm 1) add no argument. With resm 3 and resolutie 300 it adds
// "-r300"; with rendm 3 it picks index 1, "-zbuffer".
ValueList get_options_general(const Value& opt, ValueList pr_args) {
  const double resm = opt.field("resm").scalarValue();
  if (resm == 2) pr_args.emplace_back("-r0");
  if (resm == 3) pr_args.emplace_back(rt::format("-r%d", opt.field("resolutie").scalarValue()));
  static const char* const renderers[] = {"-painters", "-zbuffer", "-opengl"};
  const double rendm = opt.field("rendm").scalarValue();
  if (rendm >= 2 && rendm <= 4) pr_args.emplace_back(renderers[static_cast<int>(rendm) - 2]);
  if (opt.field("gui").scalarValue() == 1) pr_args.emplace_back("-noui");
  return pr_args;
}

// The options pass through setopt first, so one that was stored as 1 for another device class does
// not reach the print call.
ValueList print_args(const Value& C, const Value& opt, gfx::Handle hfig) {
  const double dev = get_dev_indx(C, opt);
  const Value o = setopt(C, opt, dev).opt;
  ValueList args{Value(hfig),
                 Value("-d" + C.field("devices").cell(static_cast<std::size_t>(dev)).toString())};
  for (const char* f : {"adobecset", "loose", "tiff", "append", "cmyk"})
    if (o.field(f).isTrue(std::string("print option ") + f))
      args.emplace_back(std::string("-") + f);
  return get_options_general(o, std::move(args));
}

// Both properties are read before either is set, so restore_ holds the figure's own values.
PreparedFigure::PreparedFigure(gfx::Handle hfig, const Value& opt) : fig_(hfig) {
  restore_ = Value::record({{"InvertHardcopy", gfx::get(hfig, "InvertHardcopy")},
                            {"PaperPositionMode", gfx::get(hfig, "PaperPositionMode")}});
  gfx::set(hfig, "InvertHardcopy", Value(opt.field("invert").isTrue() ? "on" : "off"));
  gfx::set(hfig, "PaperPositionMode", Value(opt.field("ppmode").isTrue() ? "auto" : "manual"));
}

// The figure may be gone by now; then there is nothing to put back.
PreparedFigure::~PreparedFigure() {
  if (!gfx::ishandle(fig_)) return;
  gfx::set(fig_, "InvertHardcopy", restore_.field("InvertHardcopy"));
  gfx::set(fig_, "PaperPositionMode", restore_.field("PaperPositionMode"));
}

namespace {
// Reads the settings as they stand in the open dialog, not those in the settings file.
Value storedOpt(gfx::Handle dialog) {
  return gfx::getappdata(dialog, "undodata").field("data").field("opt");
}
}  // namespace

// The arguments are built before the file is asked for, so an empty device list raises its error
// before a file dialog appears.
void print_cmd(const Value& obj) {
  const gfx::Handle dialog = gfx::figureOf(obj.scalarValue());
  const Value opt = storedOpt(dialog);
  const gfx::Handle hfig = gfx::getappdata(dialog, "printwindow").scalarValue();
  const Value C = cnst();
  ValueList args = print_args(C, opt, hfig);
  const double dev = get_dev_indx(C, opt);
  std::string ext = C.field("extensions").cell(static_cast<std::size_t>(dev)).toString();
  if (ext.empty()) ext = "*";
  const FileChoice f = putfile(ext, "Print to file", false, "", kPrintDir);
  // Cancelling leaves the figure untouched, because it is prepared only after this point.
  if (!f.chosen) return;
  args.emplace_back(f.path());
  // Must stay a named object: a temporary would put the properties back before mexprint runs.
  const PreparedFigure prepared(hfig, setopt(C, opt, dev).opt);
  mexprint(args);
}

// Takes the device argument and figure from the caller and skips get_dev_indx and setopt, so it
// works without any listed device and passes none of the five class options.
void copyclip(const Value& obj, const std::string& device, gfx::Handle hfig) {
  const gfx::Handle dialog = gfx::figureOf(obj.scalarValue());
  const Value opt = storedOpt(dialog);
  const ValueList args = get_options_general(opt, {Value(hfig), Value(device)});
  const PreparedFigure prepared(hfig, opt);
  mexprint(args);
}

}  // namespace pelmora::print2file_detail
