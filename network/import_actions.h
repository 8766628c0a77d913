// The menu actions that put a new network into the workspace: the import from a control file
// and its text files, and the load of an outside assignment model's result file.
#pragma once

#include "runtime/value.h"

namespace pelmora {

// Callbacks of "Import network from ASCII" and "Import PELVO result file"; the arguments are
// ignored. Errors of the import are raised again after the windows are given back.
void nw_import(const rt::Value& source = rt::Value(), const rt::Value& event = rt::Value());
void nw_pelvo(const rt::Value& source = rt::Value(), const rt::Value& event = rt::Value());

// `OD` with the cells of trips from a zone to itself set to 0.
rt::Value ignore_intrazonal(rt::Value OD, const rt::Value& origs, const rt::Value& destis);

}  // namespace pelmora
