#include "batch/constants.h"

#include "runtime/globals.h"
#include "runtime/registry.h"

namespace pelmora::batch_util {

using rt::Value;

namespace {

Value plainConstants() {
  const Value frame = Value::row({0.8314, 0.8157, 0.7843});
  return Value::record(
      {{"FRAMECOLOR", frame},
       {"BSIZE", Value(23)},
       {"LMARGE", Value(10)},
       {"RMARGE", Value(10)},
       {"TMARGE", Value(15)},
       {"BMARGE", Value(6)},
       {"VMARGE", Value(10)},
       {"TEXTPROPS", Value::record({{"Style", Value("text")},
                                    {"BackgroundColor", frame},
                                    {"HorizontalAlignment", Value("left")}})},
       {"LISTPROPS", Value::record({{"Style", Value("listbox")},
                                    {"FontName", Value("fixedwidth")},
                                    {"HorizontalAlignment", Value("left")},
                                    {"BackgroundColor", Value::row({1, 1, 1})}})},
       {"PUSHPROPS", Value::record({{"Style", Value("pushbutton")},
                                    {"BackgroundColor", Value::row({0.8314, 0.8157, 0.7843})}})},
       {"CHECKPROPS", Value::record({{"Style", Value("checkbox")}, {"BackgroundColor", frame}})},
       {"DEFAULTDIR", Value::record({{"WORKSPACE", Value(127)},
                                     {"ASCII", Value(128)},
                                     {"ANTENNA", Value(129)},
                                     {"JOBFILE", Value(130)},
                                     {"JOBLIST", Value(131)}})}});
}

}  // namespace

Value constants() {
  const Value g = rt::Globals::get("ApplicConstantes");
  if (g.isStruct() && g.numel() == 1) return g;
  if (rt::Registry::has("probeconstant")) return rt::Registry::feval("probeconstant", {}, 1).at(0);
  return plainConstants();
}

Value buildConstants() {
  if (rt::Registry::has("probeconstant")) return rt::Registry::feval("probeconstant", {}, 1).at(0);
  return constants();
}

rt::ValueList props(const Value& set, rt::ValueList more) {
  rt::ValueList args;
  if (set.isStruct() && set.numel() == 1)
    for (const std::string& n : set.fieldNames()) {
      args.emplace_back(n);
      args.push_back(set.field(n));
    }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

double number(const Value& C, const char* name, double fallback) {
  if (!C.isStruct() || !C.isField(name)) return fallback;
  const Value& v = C.field(name);
  return v.isDenseNumberLike() && v.isScalar() ? v.numAt0(0) : fallback;
}

double defaultdir(const Value& C, const char* name, double fallback) {
  if (!C.isStruct() || !C.isField("DEFAULTDIR")) return fallback;
  return number(C.field("DEFAULTDIR"), name, fallback);
}

}  // namespace pelmora::batch_util
