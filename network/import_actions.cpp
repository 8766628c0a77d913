#include "network/import_actions.h"

#include <string>

#include "graphics/dialogs.h"
#include "network/assign_action.h"
#include "network/importdata.h"
#include "network/netconst.h"
#include "network/network_record.h"
#include "network/pelvooption.h"
#include "network/workspace_store.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/console_log.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/lists.h"
#include "vokutils/options.h"
#include "vokutils/suspend.h"
#include "vokutils/windows.h"

namespace pelmora {

namespace {

using rt::Value;

// A loaded network above this many bytes makes the undo list heavy.
constexpr double kLargeNetworkBytes = 10000000;

// Shows the whole new network in the main window's map and starts its zoom history there.
void reset_map() {
  const Value ax = gch(Value("KAART"), mainwindow_handle());
  rt::Registry::feval("zoomtool", {Value(3.1), Value("axes"), ax}, 0);
  rt::Registry::feval("zoomtool", {Value(4), Value("axes"), ax}, 0);
}

}  // namespace

Value ignore_intrazonal(Value OD, const Value& origs, const Value& destis) {
  const std::vector<double> o = origs.isEmpty() ? std::vector<double>{} : origs.toDoubles();
  const std::vector<double> d = destis.isEmpty() ? std::vector<double>{} : destis.toDoubles();
  const std::vector<std::size_t> pos = is_in(o, d);
  const std::size_t R = OD.rows();
  for (std::size_t c = 0; c < o.size(); ++c)
    if (pos[c] != 0 && pos[c] <= R && c < OD.cols()) OD.setNumAt0(c * R + pos[c] - 1, 0);
  return OD;
}

void nw_import(const Value&, const Value&) {
  dumpstr_clear();
  const FileChoice choice = getfile("ctr", "Choose a control file", false, "", 27);
  if (!choice.chosen || choice.fname.empty()) return;
  const std::string ctrfile = choice.pname + choice.fname;
  Value Option = pelvooption(ctrfile);
  Option.setField("inputpelvo", Value(""));

  ImportResult res;
  {
    SuspendedWindows suspended;
    res = importdata(Option, choice.pname);
    if (res.rc != 0) res.S = copystructure(res.S, emptynetwork());
    suspended.restore();
  }
  if (res.rc == 0) {
    dispdump("Invalid parameter or one or more files not found.");
    dispdump("ASCII import aborted.");
    dispdump(rt::sprintf("Please correct problem in %s and try again.", {Value(ctrfile)}));
    dispdump("Import aborted");
    return;
  }
  Value S = res.S;
  S.setField("Option", Option);
  S.setField("OD", ignore_intrazonal(S.field("OD"), S.field("origs"), S.field("destis")));
  store_network(S, "Import network from ASCII");
  reset_map();
}

void nw_pelvo(const Value&, const Value&) {
  dumpstr_clear();
  const FileChoice choice = getfile("bin", "Select a PELVO result file", false, "", 28);
  if (!choice.chosen || choice.fname.empty()) return;
  const std::string fname = choice.pname + choice.fname;
  Value S;
  {
    SuspendedWindows suspended;
    S = load_cmp(fname, "S");
    check_network_record(S, fname);
    S = copystructure(S, emptynetwork());
    suspended.restore();
  }
  store_network(S, "Import pelvo result file");

  const char* advice = "To avoid performance problems it is recommended to reset the undo list now";
  try {
    const double bytes = value_bytes(S);
    if (bytes > kLargeNetworkBytes)
      gfx::warndlg(
          {Value::cellCol({Value(rt::sprintf("The data that were just loaded take up %d bytes.",
                                             {Value(bytes)})),
                           Value(advice)}),
           Value("Import data")});
  } catch (const rt::Error&) {
    gfx::warndlg({Value(advice), Value("Import data")});
  }
  reset_map();
}

}  // namespace pelmora
