/*
 * Builds and repairs the records a main window holds. emptyu is the entry: it returns either a
 * fresh workspace or the contents of a leftover autosave file, each wrapped in an undo store.
 * Stored records pass through validate and are then laid over the empty record, so older shapes
 * gain the fields they lack. The global `timeofcommit` is set along the way and decides whether
 * the result counts as saved.
 */
#include "mainwindow/workspace/workspace.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "graphics/dialogs.h"
#include "graphics/waiting.h"
#include "network/netconst.h"
#include "probesim/records.h"
#include "probesim/workspace_record.h"
#include "runtime/console.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "vokutils/aside.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/options.h"
#include "vokutils/undo.h"

namespace pelmora {

namespace {

using rt::Value;
namespace fs = std::filesystem;

const char* const kWarnTitle = "Recover workspace";

std::string separator() {
  return std::string(1, fs::path::preferred_separator);
}

std::string workspaceDir(const Value& C) {
  return defaultpath(C.field("DEFAULTDIR").field("WORKSPACE").scalarValue());
}

// This name is also the mark by which recoveredRecord knows a recovered workspace. Both sides must
// build it here, and saving under another name ends the match.
std::string recoveredName(const Value& C) {
  return workspaceDir(C) + "Recovered.mrf";
}

// The undo store of a main window record over a workspace record.
Value workspaceStore(const Value& data, const std::string& backupfile, const Value& C) {
  return vokundoobj(
      data, {Value("backupfile"), Value(backupfile), Value("backupinterval"), C.field("backupint"),
             Value("displayfunction"), rt::functionRef("probeshow")});
}

Value mainRecord(const std::string& currentfilename, const Value& ud) {
  return Value::record({{"currentfilename", Value(currentfilename)}, {"ud", ud}});
}

// A new workspace counts as saved: its time of change is the commit time.
Value newWorkspace(const Value& C, const std::string& autosavePath) {
  const double stamp = rt::now();
  rt::Globals::set("timeofcommit", Value(stamp));
  return mainRecord(workspaceDir(C) + "Untitled.wrk",
                    workspaceStore(emptyud(stamp), autosavePath, C));
}

// Blocks until the user closes the warning, so that two warnings in a row appear one after the
// other.
void warnAndWait(const std::string& text) {
  const gfx::Handle h = gfx::warndlg({Value(text), Value(kWarnTitle)});
  gfx::waitfor(h);
}

}  // namespace

Value emptyud(double stamp) {
  return Value::record({{"timeofchange", Value(stamp)},
                        {"locked", Value(0)},
                        {"network", emptynetwork()},
                        {"siminput", emptysiminput()},
                        {"cntr", Value()},
                        {"dxf_config", Value("nl.top")},
                        {"antennadata", Value()}});
}

Value emptystruct(const std::string& kind) {
  if (kind != "contour") throw rt::Error("emptystruct: unknown kind of record '" + kind + "'");
  // The ID is a random whole number from 0 to 1e15; it is not compared with existing IDs.
  return Value::record(
      {{"linedata", Value()}, {"name", Value("")}, {"ID", Value(std::round(1e15 * rt::rand()))}});
}

Value validate(Value ud) {
  // Anything other than a single record is returned untouched, so callers that need a workspace
  // check the shape themselves.
  if (!ud.isStruct() || ud.numel() != 1) return ud;
  if (ud.isField("network") && ud.field("network").isStruct() && ud.field("network").numel() >= 1 &&
      ud.field("network").isField("simresult")) {
    Value network = ud.field("network");
    Value simresult = network.field("simresult");
    if (simresult.isStruct() && simresult.numel() >= 1 && simresult.isField("teletrips")) {
      Value trips = simresult.field("teletrips");
      if (trips.isStruct() && !trips.isField("tripID")) {
        // Three trips get 1, 2 and 3. An empty list never enters the loop, so the next line adds
        // the bare field to give it the same shape.
        for (std::size_t k = 1; k <= trips.numel(); ++k) trips.setField("tripID", Value(k), k);
        if (trips.numel() == 0) trips.addField("tripID");
        // The numbered list is put back level by level, from trips to simresult to network to the
        // workspace; leaving out one step would lose the numbers.
        simresult.setField("teletrips", trips);
        network.setField("simresult", simresult);
        ud.setField("network", network);
      }
    }
  }
  if (!ud.isField("dxf_config")) ud.setField("dxf_config", Value("nl.top"));
  if (!ud.isField("locked")) ud.setField("locked", Value(0));
  return ud;
}

Value completeworkspace(const Value& ud, double stamp) {
  return copystructure(validate(ud), emptyud(stamp));
}

bool recoveredRecord(const Value& u, const Value& C) {
  return u.isStruct() && u.isField("currentfilename") &&
         u.field("currentfilename").toString() == recoveredName(C);
}

Value emptyu(const Value& C) {
  const std::string autosave = C.field("autosave").toString();
  const std::string autosavePath = fs::current_path().string() + separator() + autosave;
  if (exist_cmp(autosavePath) != 2) return newWorkspace(C, autosavePath);

  warnAndWait("Previous session was not properly saved");
  // Commit time 0 is older than a real time of change, so recovered work counts as unsaved. If the
  // take-over fails, newWorkspace sets the time again.
  rt::Globals::set("timeofcommit", Value(0));
  const std::string currentfilename = recoveredName(C);
  Value data;
  try {
    data = load_cmp(autosave, "data");
    // A failed load, a wrong shape and an error from checkworkspace all end in the handler below,
    // before a store is built on the data.
    if (!data.isStruct() || data.numel() != 1)
      throw rt::Error("Variable data in file " + autosave + " is not a workspace record.");
    checkworkspace(data, "Autosave file", autosave);
  } catch (const std::exception&) {
    // An autosave that cannot be taken over is kept for the user under another name, so that
    // the next start does not stumble over it again.
    rt::Console::line(rt::errorMessage(std::current_exception()));
    // The rename comes before newWorkspace, whose store uses this same path for its backups, and
    // before the warning, which quotes the new name.
    const std::string aside = renameAside(autosavePath);
    warnAndWait("The autosave file " + autosave + " could not be read. It has been renamed to " +
                aside + "; a new workspace is started.");
    return newWorkspace(C, autosavePath);
  }
  // The present time serves only a record without its own `timeofchange`; a stored one is kept.
  return mainRecord(currentfilename,
                    workspaceStore(completeworkspace(data, rt::now()), autosave, C));
}

}  // namespace pelmora
