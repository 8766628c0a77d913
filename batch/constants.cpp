/*
 * Fetches the constants record and reads property sets and numbers from it, falling back to the
 * caller's default where a number is unusable.
 */
#include "batch/constants.h"

#include "mainwindow/shell/constants.h"
#include "runtime/globals.h"

namespace pelmora::batch_util {

using rt::Value;

Value constants() {
  const Value g = rt::Globals::get("ApplicConstantes");
  if (g.isStruct() && g.numel() == 1) return g;
  return probeconstant();
}

Value buildConstants() {
  return probeconstant();
}

rt::ValueList props(const Value& set, rt::ValueList more) {
  rt::ValueList args;
  if (set.isStruct() && set.numel() == 1)
    for (const std::string& n : set.fieldNames()) {
      args.emplace_back(n);
      args.push_back(set.field(n));
    }
  // The caller's pairs come last, so for a name that occurs in both, the caller's value is the
  // later one.
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

double number(const Value& C, const char* name, double fallback) {
  if (!C.isStruct() || !C.isField(name)) return fallback;
  const Value& v = C.field(name);
  // An array or a value that is not numeric gives the fallback too, just like an absent field.
  return v.isDenseNumberLike() && v.isScalar() ? v.numAt0(0) : fallback;
}

double defaultdir(const Value& C, const char* name, double fallback) {
  if (!C.isStruct() || !C.isField("DEFAULTDIR")) return fallback;
  return number(C.field("DEFAULTDIR"), name, fallback);
}

}  // namespace pelmora::batch_util
