/*
 * Builds a modal dialog with three check boxes and a button that writes a job file. preparejob
 * makes the figure, lets define_frame1 create the boxes and passes their handles to define_frame2,
 * which binds them into the button's callback together with the workspace record, the constants
 * and the name. savejob therefore works on the record bound when the dialog was built, but reads
 * the ticks at the moment of the press.
 */
#include "batch/preparejob.h"

#include <filesystem>

#include "batch/constants.h"
#include "batch/jobfile.h"
#include "graphics/callbacks.h"
#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "runtime/console.h"
#include "runtime/dates.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/arrange.h"
#include "vokutils/filedialogs.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/suspend.h"

namespace pelmora {

using batch_util::props;
using rt::Value;
using rt::ValueList;

namespace preparejob_dialog {

// Creates the boxes ticked, so that leaving them alone schedules all three stages. savejob pairs
// handles and stage codes by index, so the order of the labels must stay that of the arguments of
// makeBatchcommand.
std::vector<gfx::Handle> define_frame1(const Value& C, gfx::Handle h_parent) {
  const gfx::Handle fig = gfx::figureOf(h_parent);
  const gfx::Handle f =
      vokcreateframe(h_parent, {Value("title"), Value("Batchjob commands"), Value("minmarges"),
                                Value::row({10, 10, 10, 10}), Value("lineprops"), voklineprops()});
  const char* const labels[] = {"Generate probe data", "Map-match probe data",
                                "Estimate speed and flow                 "};
  std::vector<gfx::Handle> h_opt;
  for (int k = 0; k < 3; ++k) {
    const gfx::Handle h =
        gfx::uicontrol(props(C.field("CHECKPROPS"), {Value("Parent"), Value(fig), Value("String"),
                                                     Value(labels[k]), Value("Value"), Value(1)}));
    voklinkobj(h, f, {Value("row"), Value(k + 1), Value("col"), Value(1)});
    h_opt.push_back(h);
  }
  vokarrange(f, {Value("VMARGE"), Value(3)});
  return h_opt;
}

void define_frame2(const Value& C, gfx::Handle h_parent, const Value& udnew,
                   const std::vector<gfx::Handle>& h_opt, const std::string& name) {
  const gfx::Handle fig = gfx::figureOf(h_parent);
  const gfx::Handle f = vokcreateframe(
      h_parent, {Value("minmarges"), Value::row({10, 10, 10, 0}), Value("border"), Value(0)});
  ValueList hs;
  for (gfx::Handle h : h_opt) hs.emplace_back(h);
  const Value cb = gfx::callback(
      "savejob", savejob, {udnew, Value::row(std::span<const double>(h_opt)), C, Value(name)});
  const gfx::Handle hb = gfx::uicontrol(
      props(C.field("PUSHPROPS"), {Value("Parent"), Value(fig), Value("String"),
                                   Value("Prepare job file"), Value("Callback"), cb}));
  voklinkobj(
      hb, f,
      {Value("pixelpos"), Value::row({0, 0, 0, 0}), Value("normpos"), Value::row({0, 0, 1, 1})});
  // The button fills the frame through normpos, so the frame has to take its height from the
  // button: element 3, counted from 0, of the button's position.
  vokinnerpixelsize(f, Value::row({0, getuicpos(hb).numAt0(3)}));
}

void savejob(const Value& source, const Value&, const Value& ud,
             const std::vector<gfx::Handle>& h_opt, const Value& C, const std::string& name) {
  // A call without a source object acts on the current figure, which is then the one closed at the
  // end.
  const gfx::Handle fig =
      source.isEmpty() ? gfx::currentFigure() : gfx::figureOf(source.scalarValue());
  const double N = batch_util::defaultdir(C, "JOBFILE", 130);
  // Drops the folder and the last extension only: "data/run.v2.mat" proposes "run.v2.bjb".
  const std::string NAME = std::filesystem::path(name).stem().string();
  const FileChoice f = putfile("bjb", "Save jobfile", false, defaultpath(N) + NAME + ".bjb", N);
  if (f.chosen) {
    if (ud.isEmpty()) {
      const gfx::Handle box = gfx::warndlg({Value("ERROR: no data")});
      gfx::waitfor(box);
    } else {
      SuspendedWindows suspended;
      int codes[3] = {0, 0, 0};
      // A handle that is missing or no longer valid leaves its stage at 0 (skip). Ticks on the
      // first and third box give the codes 1, 0, 1, so a batch run takes up those two stages.
      for (std::size_t k = 0; k < 3 && k < h_opt.size(); ++k)
        codes[k] = gfx::ishandle(h_opt[k]) && gfx::get(h_opt[k], "Value").isTrue() ? 1 : 0;
      const Value bc = makeBatchcommand(codes[0], codes[1], codes[2], rt::now());
      Value job = ud;
      job.setField("locked", Value(1));
      const std::string full = f.path();
      // A failed write ends here with the windows given back and the dialog left open.
      writeJob(full, job, bc);
      suspended.restore();
      rt::Console::line(rt::format("Data saved in file %s", full));
    }
  }
  // Reached after a write, after the "no data" warning and after a cancelled file choice alike.
  // The handle is tested because the figure may have gone while the other dialogs were up.
  if (fig != 0 && gfx::ishandle(fig)) gfx::deleteObject(fig);
}

}  // namespace preparejob_dialog

gfx::Handle preparejob(const Value& udnew, const std::string& name) {
  const Value C = batch_util::constants();
  const gfx::Handle fig =
      gfx::figure({Value("Name"), Value("Prepare jobfile"), Value("NumberTitle"), Value("off"),
                   Value("MenuBar"), Value("none"), Value("Units"), Value("normalized"),
                   Value("WindowStyle"), Value("modal"), Value("ResizeFcn"), Value("vokresize"),
                   Value("Color"), C.field("FRAMECOLOR")});
  const gfx::Handle hmain = vokcreateframe(
      fig, {Value("splithor"), Value(0), Value("pixelsize"), Value::row({NAN, NAN})});
  const std::vector<gfx::Handle> h_opt = preparejob_dialog::define_frame1(C, hmain);
  preparejob_dialog::define_frame2(C, hmain, udnew, h_opt, name);
  vokshrink(hmain);
  return fig;
}

void registerPreparejob() {
  rt::Registry::add("preparejob", 2, 1, gfx::callable([](const Value& C, const std::string& name) {
                      return preparejob(C, name);
                    }));
}

}  // namespace pelmora
