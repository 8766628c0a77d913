#include "network/pelvooption.h"

#include <cmath>
#include <utility>
#include <vector>

#include "runtime/format.h"
#include "runtime/strings.h"
#include "vokutils/getoptions.h"

namespace pelmora {

namespace {

// `fname` with a dot and `ext` appended unless it already ends in them (any letter case).
std::string extensie(std::string_view fname, std::string_view ext) {
  const std::string tail = "." + std::string(ext);
  if (fname.size() >= tail.size() &&
      rt::strcmpi(fname.substr(fname.size() - tail.size()), std::string_view(tail)))
    return std::string(fname);
  return std::string(fname) + tail;
}

struct Key {
  const char* name;
  rt::Value value;
};

// The 61 keys in their fixed order with their defaults.
std::vector<Key> defaults() {
  return {{"importnet", 1},
          {"pelvo", 1},
          {"pelvoexport", 1},
          {"tolva", 1},
          {"tolvaexport", 1},
          {"inputpelvo", "inputpelvo.bin"},
          {"outputpelvo", "outputpelvo.bin"},
          {"outputtolva", "outputtolva.bin"},
          {"logfile", "mylog.txt"},
          {"separator_in", "tab"},
          {"headerlines", 1},
          {"separator_out", "comma"},
          {"zones", "zones.txt"},
          {"matrix", "matrix.txt"},
          {"nodes", "nodes.txt"},
          {"links", "links.txt"},
          {"feeders", "feeders.txt"},
          {"speedflow", "speedflow.txt"},
          {"xmin", -999999999999.0},
          {"xmax", 9999999999999.0},
          {"ymin", -999999999999.0},
          {"ymax", 9999999999999.0},
          {"method", "affine"},
          {"maxiter", 200},
          {"mindg", 0.001},
          {"maxdim", 10},
          {"maxreport", 0},
          {"research", 0},
          {"maxboomiter", 200},
          {"linkresult", "linkresult.txt"},
          {"odresult", "odresult.txt"},
          {"linktype2roadtype", "ltwt.txt"},
          {"probweather", "weerktsp.txt"},
          {"probaccident", "ongktsp.txt"},
          {"impactaccident", "ongitsp.txt"},
          {"probevent", "evenktsp.txt"},
          {"probroadwork", "werkktsp.txt"},
          {"probseason", "seizkt.txt"},
          {"mcmethod", "affine"},
          {"mcmaxiter", 5},
          {"mcmindg", 0.1},
          {"mcmaxdim", 4},
          {"randomseed", "fixed"},
          {"repetitions", 50},
          {"fpfraction", 0},
          {"applyseason", 1},
          {"applyevent", 1},
          {"applyweather", 1},
          {"applyaccident", 1},
          {"applyroadwork", 1},
          {"capfactor", 1},
          {"speedfactor", 1},
          {"kkb", 0.1},
          {"nkk", 10},
          {"gkb", 0.5},
          {"ngk", 3},
          {"mclinkresult", "mclink.txt"},
          {"mcueodresult", "mcueod.txt"},
          {"mcfpodresult", "mcfpod.txt"},
          {"mclinklog", rt::Value::str("")},
          {"verbose", 0}};
}

std::string textOf(const rt::Value& v) {
  if (v.isChar()) return v.isEmpty() ? std::string() : v.toString();
  // A number where a word is expected: shown as the run-time would print it.
  return v.isEmpty() ? std::string() : rt::num2str(v).toString();
}

bool isZeroOrOne(const rt::Value& v) {
  if (!v.isNumeric() || !v.isScalar()) return false;
  const double d = v.scalarValue();
  return d == 0 || d == 1;
}

}  // namespace

std::string getsepar(std::string_view sepstr) {
  const std::string w = rt::lower(sepstr);
  if (w == "tab") return "\\t";
  if (w == "comma") return ",";
  if (w == "space") return "\\b\\t";
  rt::raise("Illegal separator specified: %s", std::string(sepstr));
}

rt::Value pelvooption(std::string_view controlfile) {
  const std::string fname = extensie(controlfile, "ctr");
  std::vector<std::pair<std::string, rt::Value>> fields;
  std::vector<std::string> keys, textkeys;
  for (Key& k : defaults()) {
    keys.emplace_back(k.name);
    // Keys whose default is text hold file names and words: their values stay as written.
    if (k.value.isChar()) textkeys.emplace_back(k.name);
    fields.emplace_back(k.name, std::move(k.value));
  }
  rt::Value Option = getoptions(fname, keys, rt::Value::record(fields), 0, textkeys);

  Option.setField("sep_in", rt::Value(getsepar(textOf(Option.field("separator_in")))));
  Option.setField("sep_out", rt::Value(getsepar(textOf(Option.field("separator_out")))));

  const rt::Value& h = Option.field("headerlines");
  bool badHeader = !h.isNumeric();
  if (!badHeader)
    for (double d : h.toDoubles()) badHeader = badHeader || d < 0;
  if (badHeader) throw rt::Error("Illegal value for headerlines parameter");
  if (!isZeroOrOne(Option.field("fpfraction"))) throw rt::Error("fpfraction should be 0 or 1");
  // The bounds of the study area are numbers ("xmin west" is no bound).
  for (const char* k : {"xmin", "xmax", "ymin", "ymax"}) {
    const rt::Value& b = Option.field(k);
    bool bad = !b.isNumeric() || b.isEmpty();
    if (!bad)
      for (double d : b.toDoubles()) bad = bad || std::isnan(d);
    if (bad) rt::raise("Illegal value for %s parameter in file %s", k, fname);
  }

  for (const char* k : {"method", "mcmethod", "randomseed"})
    Option.setField(k, rt::Value(rt::lower(textOf(Option.field(k)))));
  return Option;
}

}  // namespace pelmora
