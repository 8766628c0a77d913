// The records of the workspace: the main window record (`currentfilename`, `ud`: the undo
// store over the workspace record), the workspace record itself and the contour record, with
// the take-over of the autosave file that a run which did not end normally leaves behind.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// The main window record given the constants record: a new, committed workspace ("Untitled.wrk"
// in the remembered workspace directory), or, when the autosave file exists, the workspace it
// holds ("Recovered.mrf", uncommitted) after the warning "Previous session was not properly
// saved". An autosave file that cannot be read is renamed aside (never deleted), the user is
// told both names, and a new workspace is started.
rt::Value emptyu(const rt::Value& C);
// Whether main window record `u` holds the workspace emptyu took over from the autosave file
// (its file name is the recovered workspace's).
bool recoveredRecord(const rt::Value& u, const rt::Value& C);
// An empty workspace record whose `timeofchange` is `stamp`.
rt::Value emptyud(double stamp);
// The template record of a kind; only "contour" exists (`linedata`, `name`, `ID`).
rt::Value emptystruct(const std::string& kind);

// A workspace record as stored, upgraded to the present shape: trips without `tripID` are
// numbered 1..n in list order, a missing `dxf_config` becomes "nl.top" and a missing `locked` 0.
rt::Value validate(rt::Value ud);
// A stored workspace record upgraded and completed: laid over `emptyud(stamp)`, so that every
// field the record lacks gets its default.
rt::Value completeworkspace(const rt::Value& ud, double stamp);

}  // namespace pelmora
