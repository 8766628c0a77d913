// The print dialog "Print menu": prints a figure to a printer file, exports it to a graphics
// file or copies it to the clipboard. Its settings (`opt`) live in an undo store on the dialog
// and in the file "print2file.stt" between sessions; the device lists come from the print
// device table.
//
// The settings record `opt` has the fields filetype (1 print to file, 2 export, 3 clipboard),
// pd, gf (rows of the driver and format lists), adobecset, loose, tiff, append, cmyk, invert,
// ppmode (0/1), resm (1 auto, 2 screen, 3 resolutie), resolutie (0..1200 dpi), rendm (1 auto,
// 2 painters, 3 zbuffer, 4 opengl) and gui (1 hide the controls, 2 show them).
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// print2file() and print2file(obj, event): the current figure; print2file(hfig): that figure;
// print2file(obj, event, hfig): the third. Deletes an earlier dialog (which saves its settings),
// opens the modal dialog and returns its handle at once.
gfx::Handle print2file(const rt::ValueList& args = {});

namespace print2file_detail {

inline constexpr const char* kSettingsFile = "print2file.stt";
inline constexpr double kPrintDir = 4465;

// The dialog constants: the window part (modes, resolutie, renderer, guishow, minmarges,
// FRAMECOLOR, GLOBALLISTCOLOR and the control property sets) and the device part (devices,
// extensions, class2number, ClassLabels, labels, header, f_pr, f_xp) built from the device table
// each time.
rt::Value cnst();

// The built-in settings.
rt::Value defaultopt();
// The stored settings over the defaults, checked: a field that is no finite number takes its
// default (pd and gf take 1), whole numbers are brought into their ranges and pd and gf into
// the rows of their lists. A file that cannot be read, or lacks `opt`, prints its error and
// gives the defaults.
struct Settings {
  rt::Value opt, defopt;
};
Settings initopt(const rt::Value& C);
// Brings pd and gf into [1, rows of their list] (a non-number becomes 1).
rt::Value clipLists(const rt::Value& C, rt::Value opt);
// Writes `opt` as the variable of the settings file, replacing it in one step.
void writeopt(const rt::Value& opt);

// The selected device (1-based row of the device table).
double get_dev_indx(const rt::Value& C, const rt::Value& opt);
// The options the device's class does not take set to 0, and the check boxes (of the handle
// record `hand`, when given) to disable.
struct Adjusted {
  rt::Value opt;
  std::vector<gfx::Handle> dishand;
};
Adjusted setopt(const rt::Value& C, const rt::Value& opt, double dev, const rt::Value& hand = {});
// Appends the resolution, renderer and interface arguments.
rt::ValueList get_options_general(const rt::Value& opt, rt::ValueList pr_args = {});
// The print arguments up to the file name: figure, "-d" device, PostScript options, general.
rt::ValueList print_args(const rt::Value& C, const rt::Value& opt, gfx::Handle hfig);

// Sets InvertHardcopy and PaperPositionMode of a figure for printing and puts both back when it
// goes out of scope, whatever happens in between.
class PreparedFigure {
 public:
  PreparedFigure(gfx::Handle hfig, const rt::Value& opt);
  ~PreparedFigure();
  PreparedFigure(const PreparedFigure&) = delete;
  PreparedFigure& operator=(const PreparedFigure&) = delete;
  const rt::Value& restore_opt() const { return restore_; }

 private:
  gfx::Handle fig_;
  rt::Value restore_;
};

// The dialog's callbacks; `obj` is the control (or the dialog) that runs them.
void paint_all(const rt::Value& data);
void update_db(const rt::Value& obj, const std::string& field, const rt::Value* val = nullptr);
void update_parse(const rt::Value& obj, const std::string& field);
void reset_db(const rt::Value& obj);
void print_cmd(const rt::Value& obj);
void copyclip(const rt::Value& obj, const std::string& device, gfx::Handle hfig);
void print2file_exit(const rt::Value& obj, gfx::Handle hfig);

}  // namespace print2file_detail

}  // namespace pelmora
