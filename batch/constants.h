// The constants record the batch windows are styled with, and small helpers for building their
// controls from its property sets.
#pragma once

#include "runtime/value.h"

namespace pelmora::batch_util {

// The global `ApplicConstantes` when it holds a record; otherwise the one `probeconstant` builds.
rt::Value constants();
// The record `probeconstant` builds (it also keeps it in `ApplicConstantes`).
rt::Value buildConstants();
// A property set (a record of names and values) as creation pairs, followed by `more`.
rt::ValueList props(const rt::Value& set, rt::ValueList more);
// A number field of the constants record, `fallback` when it is absent.
double number(const rt::Value& C, const char* name, double fallback);
// DEFAULTDIR.<name>, `fallback` when absent.
double defaultdir(const rt::Value& C, const char* name, double fallback);

}  // namespace pelmora::batch_util
