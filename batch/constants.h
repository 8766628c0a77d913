// The constants record the batch windows are styled with, and small helpers for building their
// controls from its property sets.
#pragma once

#include "runtime/value.h"

namespace pelmora::batch_util {

// The global `ApplicConstantes` when it holds a record; otherwise the one `probeconstant`
// builds when the program provides it; otherwise a record of plain values with the same fields.
rt::Value constants();
// The record `probeconstant` builds (it also keeps it in `ApplicConstantes`) when the program
// provides it, else as constants().
rt::Value buildConstants();
// A property set (a record of names and values) as creation pairs, followed by `more`.
rt::ValueList props(const rt::Value& set, rt::ValueList more);
// A number field of the constants record, `fallback` when it is absent.
double number(const rt::Value& C, const char* name, double fallback);
// DEFAULTDIR.<name>, `fallback` when absent.
double defaultdir(const rt::Value& C, const char* name, double fallback);

}  // namespace pelmora::batch_util
