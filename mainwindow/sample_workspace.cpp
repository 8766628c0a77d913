/*
 * Builds a ready workspace record from a study area folder: the network is imported and assigned,
 * then placed with empty simulation input and the antenna table in a fresh ud record.
 * writesampleworkspace saves that record under the name "ud".
 */
#include "mainwindow/sample_workspace.h"

#include <vector>

#include "mainwindow/workspace.h"
#include "network/importdata.h"
#include "network/netconst.h"
#include "network/pelvooption.h"
#include "probesim/assign_network.h"
#include "probesim/records.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "runtime/matfile.h"
#include "runtime/textscan.h"

namespace pelmora {

using rt::Value;

Value readstudyareaantennas(const std::string& file) {
  // textread gives one value per column; appending them whole yields the column-by-column order
  // the six-column matrix is filled in.
  const rt::ValueList c =
      rt::textread(file, "%f %f %f %f %f %f", rt::TextReadOptions{1, "\\t", "", 0});
  std::vector<double> all;
  for (const Value& v : c) {
    const std::vector<double> x = v.toDoubles();
    all.insert(all.end(), x.begin(), x.end());
  }
  return Value::matrix(c.empty() ? 0 : c[0].numel(), 6, all);
}

// A constant, so the stamp does not depend on when the sample is made.
double sampleWorkspaceStamp() {
  return rt::datenum(2026, 1, 1);
}

Value makesampleworkspace(const std::string& folder) {
  const std::string ctr = folder + "/pipeline.ctr";
  const Value Option = pelvooption(ctr);
  const ImportResult r = importdata(Option, folder);
  if (r.rc != 1) throw rt::Error("Cannot import the study area from " + ctr);
  Value net = emptynetwork();
  // Imported fields overwrite the empty network's defaults; fields the import lacks keep them.
  // Option must be in place before assignNetwork gets the record.
  for (const std::string& f : r.S.fieldNames()) net.setField(f, r.S.field(f));
  net.setField("Option", Option);
  net = assignNetwork(net);

  Value ud = emptyud(sampleWorkspaceStamp());
  ud.setField("network", net);
  ud.setField("siminput", emptysiminput());
  ud.setField("antennadata", readstudyareaantennas(folder + "/antennas.txt"));
  // No background map comes with the sample.
  ud.setField("dxf_config", Value());
  return ud;
}

void writesampleworkspace(const std::string& folder, const std::string& wrkfile) {
  rt::saveMat(wrkfile, {{"ud", makesampleworkspace(folder)}});
}

}  // namespace pelmora
