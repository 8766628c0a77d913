#include "network/importdata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "network/area.h"
#include "network/checknet.h"
#include "network/netconst.h"
#include "network/table_view.h"
#include "runtime/format.h"
#include "vokutils/console_log.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/lists.h"

namespace pelmora {

namespace {

using rt::Value;

constexpr std::array<const char*, 6> kFileFields = {"zones",   "links",  "nodes",
                                                    "feeders", "matrix", "speedflow"};
// The order in which the files are tested for presence and read.
constexpr std::array<const char*, 6> kReadOrder = {"zones", "feeders", "nodes",
                                                   "links", "matrix",  "speedflow"};

std::string textField(const Value& rec, const char* name) {
  const Value& v = rec.field(name);
  return v.isChar() ? v.toString() : std::string();
}

std::vector<double> doubles(const Value& v) {
  if (v.isEmpty()) return {};
  return v.toDoubles();
}

// Reads one file with one format; the result holds one column per unsuppressed conversion.
rt::ValueList readTable(const Value& Option, const char* field, const char* format, int nout) {
  rt::ValueList cols =
      textread_cmp({Option.field(field), Value(format), Value("headerlines"),
                    Option.field("headerlines"), Value("whitespace"), Option.field("sep_in")},
                   nout);
  // An empty file gives empty columns of one width.
  for (Value& c : cols)
    if (c.isEmpty() && !c.isCell() && !c.isChar()) c = Value::zeros(0, 1);
  return cols;
}

Value namedColumns(const rt::ValueList& cols, std::initializer_list<const char*> names) {
  std::vector<std::pair<std::string, Value>> f;
  std::size_t k = 0;
  for (const char* n : names) f.emplace_back(n, cols.at(k++));
  return Value::record(f);
}

// Positions (1-based) of the entries of `t` that fail `ok`, one console line each.
void reportPositions(const std::vector<std::size_t>& pos) {
  for (std::size_t p : pos) dispdump(rt::sprintf("%d ", {Value(static_cast<double>(p))}));
}

// The positions of a file's records that a check refuses, and what they count: records, which
// are not the file's line numbers.
void reportRecords(const std::vector<std::size_t>& pos) {
  reportPositions(pos);
  dispdump(
      "(record numbers: data lines counted from 1 after the header lines, empty lines not "
      "counted)");
}

void checkFeederTimes(const Value& feeders, const char* field, const std::string& fname,
                      const char* message) {
  const std::vector<double> t = doubles(feeders.field(field));
  std::vector<std::size_t> bad;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!(t[i] > 0)) bad.push_back(i + 1);
  if (bad.empty()) return;
  dispdump(message);
  dispdump(rt::sprintf("Check the following lines in file: %s", {Value(fname)}));
  reportRecords(bad);
  throw rt::Error(message);
}

// The data lines (from 1 after the header lines) of a column whose value fails `ok`: written as
// the feeder check writes them, then raised as "<message> in file <name>, data line <first>".
template <class Ok>
void checkColumn(const Value& table, const char* field, const std::string& fname,
                 const char* message, Ok ok, const std::vector<double>* only = nullptr) {
  const std::vector<double> t = doubles(table.field(field));
  std::vector<std::size_t> bad;
  for (std::size_t i = 0; i < t.size(); ++i)
    if ((!only || (i < only->size() && (*only)[i] != 0)) && !ok(t[i])) bad.push_back(i + 1);
  if (bad.empty()) return;
  dispdump(message);
  dispdump(rt::sprintf("Check the following lines in file: %s", {Value(fname)}));
  reportRecords(bad);
  rt::raise("%s in file %s, data line %d", message, fname, double(bad[0]));
}

bool finiteNonNegative(double x) {
  return std::isfinite(x) && x >= 0;
}
bool notNaNNonNegative(double x) {
  return x >= 0;  // false for NaN
}

// The values no network can have, refused before anything is built.
void checkValues(const Value& Option, const Value& feeders, const Value& links,
                 const Value& speedflow) {
  const std::string fName = textField(Option, "feeders"), lName = textField(Option, "links"),
                    sName = textField(Option, "speedflow");
  checkColumn(feeders, "length", fName, "ERROR: invalid feeder length", finiteNonNegative);
  checkColumn(links, "length", lName, "ERROR: invalid link length", finiteNonNegative);
  checkColumn(links, "timeFW", lName, "ERROR: invalid link travel time", notNaNNonNegative);
  checkColumn(links, "capFW", lName, "ERROR: invalid link capacity", notNaNNonNegative);
  checkColumn(links, "lanesFW", lName, "ERROR: invalid number of lanes", notNaNNonNegative);
  // The backward columns count only where a link runs both ways.
  const std::vector<double> both = doubles(links.field("typeBW"));
  checkColumn(links, "timeBW", lName, "ERROR: invalid link travel time", notNaNNonNegative, &both);
  checkColumn(links, "capBW", lName, "ERROR: invalid link capacity", notNaNNonNegative, &both);
  checkColumn(links, "lanesBW", lName, "ERROR: invalid number of lanes", notNaNNonNegative, &both);
  checkColumn(speedflow, "speed", sName, "ERROR: invalid speed in the speed-flow table",
              [](double v) { return std::isfinite(v) && v > 0; });
  checkColumn(speedflow, "IC", sName, "ERROR: invalid intensity-capacity ratio", finiteNonNegative);
}

// The number of header lines must be a small whole number: it is a count of lines to skip.
void checkHeaderlines(const Value& Option) {
  const Value& h = Option.field("headerlines");
  const double n = h.isNumeric() && h.numel() == 1 ? h.scalarValue() : -1;
  if (!(n >= 0 && n <= 1e6 && n == std::floor(n)))
    throw rt::Error("Illegal value for headerlines parameter");
  // The assignment's parameters, written into the run header as numbers.
  for (const char* key : {"maxiter", "maxdim"}) {
    const Value& v = Option.field(key);
    const double x = v.isNumeric() && v.numel() == 1 ? v.scalarValue() : -1;
    if (!(x >= 0 && x <= 1e9 && x == std::floor(x)))
      rt::raise("Illegal value for %s parameter", key);
  }
  {
    const Value& v = Option.field("mindg");
    if (!v.isNumeric() || v.numel() != 1 || !(v.scalarValue() >= 0) ||
        !std::isfinite(v.scalarValue()))
      rt::raise("Illegal value for %s parameter", "mindg");
  }
  // The bounds of the study area must be numbers.
  for (const char* key : {"xmin", "xmax", "ymin", "ymax"}) {
    const Value& b = Option.field(key);
    if (!b.isNumeric() || b.numel() != 1 || std::isnan(b.scalarValue()))
      rt::raise("Illegal value for %s parameter", key);
  }
}

// Distinct values in ascending order.
std::vector<double> distinctSorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The error of a check of the matrix file, naming the file and its first offending data line.
[[noreturn]] void matrixError(const char* code, const std::string& fname, std::size_t line) {
  if (fname.empty()) throw rt::Error(code);
  rt::raise("%s in file %s, data line %d", code, fname, double(line));
}

void reportMissingZones(const std::vector<double>& ids, const std::vector<std::size_t>& pos,
                        const char* heading, const std::string& fname) {
  std::vector<double> missing;
  std::size_t first = 0;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (pos[i] == 0) {
      if (missing.empty()) first = i + 1;
      missing.push_back(ids[i]);
    }
  if (missing.empty()) return;
  dispdump(heading);
  for (double z : distinctSorted(std::move(missing))) dispdump(rt::sprintf("%d", {Value(z)}));
  matrixError("ERROR AS008", fname, first);
}

// A link table under construction, filled row by row into column-major storage.
class LinkTable {
 public:
  explicit LinkTable(std::size_t rows) : rows_(rows), v_(Value::zeros(rows, LNKCOLS)) {
    d_ = v_.mutableData<double>();
  }
  void put(std::size_t r, std::initializer_list<double> cols) {
    std::size_t c = 0;
    for (double x : cols) d_[(c++) * rows_ + r] = x;
  }
  // Column c by its name (1-based).
  double at(std::size_t r, std::size_t c) const { return d_[colStart(c, rows_) + r]; }
  double& ref(std::size_t r, std::size_t c) { return d_[colStart(c, rows_) + r]; }
  Value take() { return std::move(v_); }

 private:
  std::size_t rows_;
  Value v_;
  double* d_;
};

}  // namespace

namespace importdetail {

Value readdata(const Value& Option) {
  checkHeaderlines(Option);
  dispdump("read zones...");
  rt::ValueList z = readTable(Option, "zones", "%d %s %d %d %*c %*d", 3 + 1);
  z[1] = z[1].isCell() ? Value::charMatrix(z[1].cellTexts()) : Value::str("");
  const Value zones = namedColumns(z, {"zoneID", "name", "x", "y"});

  dispdump("read feeders...");
  const Value feeders = namedColumns(readTable(Option, "feeders", "%d %d %f %f %f", 5),
                                     {"zoneID", "nodeID", "length", "timeFW", "timeBW"});
  const std::string feedersName = textField(Option, "feeders");
  checkFeederTimes(feeders, "timeFW", feedersName, "ERROR: invalid access time");
  checkFeederTimes(feeders, "timeBW", feedersName, "ERROR: invalid egress time");

  dispdump("read nodes...");
  const Value nodes = namedColumns(readTable(Option, "nodes", "%d %d %d", 3), {"ID", "x", "y"});
  dispdump("read links...");
  // The five trailing words of a line must be there but are not kept.
  const Value links = namedColumns(
      readTable(Option, "links", "%d %d %f %d %d %d %f %d %d %d %d %f %d %*s %*s %*s %*s %*s", 13),
      {"ID1", "ID2", "length", "typeFW", "lanesFW", "capindFW", "timeFW", "capFW", "typeBW",
       "lanesBW", "capindBW", "timeBW", "capBW"});
  dispdump("read matrix...");
  const Value matrix =
      namedColumns(readTable(Option, "matrix", "%d %d %f", 3), {"zoneID1", "zoneID2", "trips"});
  dispdump("read speedflow...");
  const Value speedflow =
      namedColumns(readTable(Option, "speedflow", "%d %f %f", 3), {"classID", "IC", "speed"});
  checkValues(Option, feeders, links, speedflow);
  return Value::record({{"zones", zones},
                        {"feeders", feeders},
                        {"nodes", nodes},
                        {"links", links},
                        {"matrix", matrix},
                        {"speedflow", speedflow}});
}

Value netconvert(const Value& data, const std::string& matrixFile) {
  const NetConstants C = NetConstants::fromRecord(tolvaconstantes());
  const Value& zones = data.field("zones");
  const Value& feeders = data.field("feeders");
  const Value& nodes = data.field("nodes");
  const Value& links = data.field("links");
  const Value& matrix = data.field("matrix");
  const Value& sf = data.field("speedflow");

  dispdump("Create origins and destinations ...");
  const std::vector<double> zoneIds = doubles(zones.field("zoneID"));
  const std::size_t Z = zoneIds.size();
  const Value origs = Value::col(std::span<const double>(zoneIds));
  const Value destis = origs;

  const std::vector<double> o = doubles(matrix.field("zoneID1"));
  const std::vector<double> d = doubles(matrix.field("zoneID2"));
  const std::vector<double> trips = doubles(matrix.field("trips"));
  const std::vector<std::size_t> opos = is_in(o, zoneIds);
  const std::vector<std::size_t> dpos = is_in(d, zoneIds);
  reportMissingZones(
      o, opos,
      "ERROR AS008: the OD table refers to the following nonexistent origin zones:", matrixFile);
  reportMissingZones(
      d, dpos, "ERROR AS008: the OD table refers to the following nonexistent destination zones:",
      matrixFile);
  // A value that is not a number cannot be a trip count either.
  const auto bad =
      std::find_if(trips.begin(), trips.end(), [](double t) { return !finiteNonNegative(t); });
  if (bad != trips.end()) {
    dispdump("ERROR AS009: the OD table contains entries");
    matrixError("ERROR AS009", matrixFile, std::size_t(bad - trips.begin()) + 1);
  }

  dispdump("Process matrix ...");
  // One row per destination zone and one column per origin zone, whatever the file names.
  Value OD = Value::zeros(Z, Z);
  {
    double* od = OD.mutableData<double>();
    for (std::size_t k = 0; k < trips.size(); ++k) od[(opos[k] - 1) * Z + (dpos[k] - 1)] = trips[k];
  }
  const std::vector<double> sfClass = doubles(sf.field("classID"));
  const std::vector<double> sfIC = doubles(sf.field("IC"));
  const std::vector<double> sfSpeed = doubles(sf.field("speed"));
  Value speedflow = Value::zeros(sfClass.size(), SFSPEED);
  {
    double* s = speedflow.mutableData<double>();
    const std::size_t n = sfClass.size();
    for (std::size_t i = 0; i < n; ++i) {
      s[colStart(SFCLASS, n) + i] = sfClass[i];
      s[colStart(SFRATIO, n) + i] = sfIC[i] / 100;
      s[colStart(SFSPEED, n) + i] = sfSpeed[i];
    }
  }

  dispdump("Create nodes ...");
  const std::vector<double> zx = doubles(zones.field("x")), zy = doubles(zones.field("y"));
  const std::vector<double> nid = doubles(nodes.field("ID"));
  const std::vector<double> nx = doubles(nodes.field("x")), ny = doubles(nodes.field("y"));
  const std::size_t N = Z + nid.size();
  Value nds = Value::zeros(N, NDSY);
  {
    double* id = nds.mutableData<double>() + colStart(NDSID, N);
    double* x = nds.mutableData<double>() + colStart(NDSX, N);
    double* y = nds.mutableData<double>() + colStart(NDSY, N);
    for (std::size_t i = 0; i < Z; ++i) id[i] = zoneIds[i], x[i] = zx[i], y[i] = zy[i];
    for (std::size_t i = 0; i < nid.size(); ++i)
      id[Z + i] = nid[i], x[Z + i] = nx[i], y[Z + i] = ny[i];
  }

  dispdump("Create links ...");
  const std::vector<double> fz = doubles(feeders.field("zoneID"));
  const std::vector<double> fn = doubles(feeders.field("nodeID"));
  const std::vector<double> fl = doubles(feeders.field("length"));
  const std::vector<double> fa = doubles(feeders.field("timeFW"));
  const std::vector<double> fe = doubles(feeders.field("timeBW"));
  auto col = [&](const char* n) { return doubles(links.field(n)); };
  const std::vector<double> id1 = col("ID1"), id2 = col("ID2"), len = col("length");
  const std::vector<double> typeFW = col("typeFW"), lanesFW = col("lanesFW");
  const std::vector<double> capindFW = col("capindFW"), timeFW = col("timeFW");
  const std::vector<double> capFW = col("capFW"), typeBW = col("typeBW");
  const std::vector<double> lanesBW = col("lanesBW"), capindBW = col("capindBW");
  const std::vector<double> timeBW = col("timeBW"), capBW = col("capBW");
  const std::size_t F = fz.size(), R = id1.size();
  const std::size_t B = static_cast<std::size_t>(
      std::count_if(typeBW.begin(), typeBW.end(), [](double t) { return t != 0; }));
  const std::size_t L = 2 * F + R + B;
  LinkTable T(L);
  std::size_t r = 0;
  for (std::size_t i = 0; i < F; ++i, ++r)
    T.put(r, {double(r + 1), fz[i], fn[i], fl[i], 0, C.ACCESSEGRESS, fa[i], 0, C.ACCESS, 0,
              C.ACCESSEGRESS});
  for (std::size_t i = 0; i < F; ++i, ++r)
    T.put(r, {double(r + 1), fn[i], fz[i], fl[i], 0, C.ACCESSEGRESS, fe[i], 0, C.EGRESS, 0,
              C.ACCESSEGRESS});
  for (std::size_t i = 0; i < R; ++i, ++r)
    T.put(r, {double(r + 1), id1[i], id2[i], len[i], 0, capindFW[i], timeFW[i], capFW[i], C.FWLINK,
              lanesFW[i], typeFW[i]});
  for (std::size_t k = 0; k < r; ++k)
    if (T.at(k, LNKLEN) == 0) {
      dispdump("Some links have zero length, No speed data will be available for these links");
      break;
    }
  dispdump(rt::sprintf("Number of unidirectional links: %d", {Value(double(R - B))}));
  dispdump(rt::sprintf("Number of bidirectional links:  %d", {Value(double(B))}));
  for (std::size_t i = 0; i < R; ++i)
    if (typeBW[i] != 0) {
      T.put(r, {double(r + 1), id2[i], id1[i], len[i], 0, capindBW[i], timeBW[i], capBW[i],
                C.BWLINK, lanesBW[i], typeBW[i]});
      ++r;
    }

  // Classes without a curve: grouped by one stable sort of the road links by class.
  const std::vector<double> curveClasses = distinctSorted(sfClass);
  std::vector<std::size_t> byClass;
  byClass.reserve(L);
  for (std::size_t k = 0; k < L; ++k)
    if (T.at(k, LNKTYPE) != C.ACCESSEGRESS) byClass.push_back(k);
  std::stable_sort(byClass.begin(), byClass.end(), [&](std::size_t a, std::size_t b) {
    return T.at(a, LNKTYPE) < T.at(b, LNKTYPE);
  });
  bool invalid = false;
  for (std::size_t g = 0; g < byClass.size();) {
    const double cls = T.at(byClass[g], LNKTYPE);
    std::size_t e = g;
    while (e < byClass.size() && T.at(byClass[e], LNKTYPE) == cls) ++e;
    if (e == g) ++e;  // a class that is not a number forms a group of one
    if (!std::binary_search(curveClasses.begin(), curveClasses.end(), cls)) {
      std::vector<std::size_t> members(byClass.begin() + g, byClass.begin() + e);
      std::sort(members.begin(), members.end());
      for (std::size_t k : members) T.ref(k, LNKTYPE) = C.FIXTT;
      dispdump(rt::sprintf("For link type %d no speed-flow curve exists (%d links)",
                           {Value(cls), Value(double(members.size()))}));
      std::vector<std::size_t> zeroTime;
      for (std::size_t k : members)
        if (T.at(k, LNKTIME) == 0) zeroTime.push_back(static_cast<std::size_t>(T.at(k, LNKID)));
      if (!zeroTime.empty()) {
        dispdump("Within this speed flow class the following links have zero travel time:");
        reportPositions(zeroTime);
        invalid = true;
      }
    }
    g = e;
  }
  if (invalid) throw rt::Error("ERROR: invalid fixed travel time in links table");

  std::size_t infinite = 0;
  for (std::size_t k = 0; k < L; ++k)
    if (T.at(k, LNKCAP) == 0 && T.at(k, LNKTYPE) != C.ACCESSEGRESS) ++infinite;
  if (infinite > 0)
    dispdump(rt::sprintf("%d links found with infinite capacity (feeder links excluded)",
                         {Value(double(infinite))}));

  return Value::record({{"origs", origs},
                        {"destis", destis},
                        {"OD", OD},
                        {"speedflow", speedflow},
                        {"nds", nds},
                        {"lnks", T.take()}});
}

}  // namespace importdetail

ImportResult importdata(const Value& Option_, const std::string& pth) {
  Value Option = Option_;
  for (const char* f : kFileFields) {
    const std::string name = textField(Option, f);
    if (!name.empty()) Option.setField(f, Value(pathcomplete(pth, name)));
  }
  ImportResult res;

  dispdump("INPUT FILES");
  dispdump("===========");
  dispdump(rt::sprintf("Zones file         : %s", {Option.field("zones")}));
  dispdump(rt::sprintf("Feeders file       : %s", {Option.field("feeders")}));
  dispdump(rt::sprintf("Nodes file         : %s", {Option.field("nodes")}));
  dispdump(rt::sprintf("Links file         : %s", {Option.field("links")}));
  dispdump(rt::sprintf("Matrix file        : %s", {Option.field("matrix")}));
  dispdump(rt::sprintf("Speedflow file     : %s", {Option.field("speedflow")}));
  dispdump(" ");
  dispdump("PARAMETERS");
  dispdump("==========");
  dispdump(rt::sprintf("Max. Iterations    : %d", {Option.field("maxiter")}));
  dispdump(
      rt::sprintf("Min. Duality Gap   : %s%c", {rt::num2str(Option.field("mindg")), Value("%")}));
  dispdump(rt::sprintf("Max. search dim.   : %d", {Option.field("maxdim")}));
  dispdump(" ");
  dispdump("OUTPUT FILES");
  dispdump("============");
  dispdump(rt::sprintf("Link results       : %s", {Option.field("linkresult")}));
  dispdump(rt::sprintf("OD results         : %s", {Option.field("odresult")}));
  dispdump(rt::sprintf("Log file           : %s", {Option.field("logfile")}));
  const Value& research = Option.field("research");
  const bool saves = !research.isEmpty() && research.isNumeric() && research.scalarValue() != 0;
  dispdump(rt::sprintf("Intermediate saves : %s", {Value(saves ? "yes" : "no")}));
  dispdump(" ");

  for (const char* f : kReadOrder) {
    const std::string name = textField(Option, f);
    if (!name.empty() && exist_cmp(name, "file") == 0) {
      dispdump(rt::sprintf("File %s not found", {Value(name)}));
      return res;
    }
  }

  Value S = importdetail::netconvert(importdetail::readdata(Option), textField(Option, "matrix"));
  // A network without nodes or links would replace the workspace's network with nothing.
  if (S.field("nds").rows() == 0) {
    dispdump(rt::sprintf("No nodes found in files %s and %s",
                         {Option.field("zones"), Option.field("nodes")}));
    throw rt::Error("ERROR: the network has no nodes");
  }
  if (S.field("lnks").rows() == 0) {
    dispdump(rt::sprintf("No links found in files %s and %s",
                         {Option.field("feeders"), Option.field("links")}));
    throw rt::Error("ERROR: the network has no links");
  }
  // Without zones there is no trip to assign, without road links no road to assign it to.
  if (S.field("origs").numel() == 0) {
    dispdump(rt::sprintf("No zones found in file %s", {Option.field("zones")}));
    throw rt::Error("ERROR: the network has no zones");
  }
  {
    const NetConstants C = NetConstants::fromRecord(tolvaconstantes());
    const TableView lnks(S.field("lnks"), kLinkTable);
    const std::span<const double> kind = lnks.col(LNKKIND);
    if (std::none_of(kind.begin(), kind.end(),
                     [&](double k) { return k == C.FWLINK || k == C.BWLINK; })) {
      dispdump(rt::sprintf("No road links found in file %s", {Option.field("links")}));
      throw rt::Error("ERROR: the network has no road links");
    }
  }

  const NetCheck chk = checknet_tolva(S.field("nds"), S.field("lnks"), S.field("origs"),
                                      S.field("destis"), S.field("OD"));
  if (chk.errorcode != 0) {
    dispdump(real2str(S.field("lnks")));
    throw rt::Error("Error found in network, Link table has been dumped to logfile");
  }

  // Nodes that no link uses (zones without feeders among them).
  {
    const Value& nds = S.field("nds");
    const Value& lnks = S.field("lnks");
    const std::size_t N = nds.rows(), L = lnks.rows();
    std::vector<double> used;
    used.reserve(2 * L);
    const double* l = lnks.isEmpty() ? nullptr : lnks.data<double>();
    for (std::size_t k = 0; k < L; ++k)
      used.push_back(l[colStart(LNKFROM, L) + k]), used.push_back(l[colStart(LNKTO, L) + k]);
    used = distinctSorted(std::move(used));
    std::vector<std::size_t> keep;
    const double* p = N ? nds.data<double>() : nullptr;
    for (std::size_t i = 0; i < N; ++i)
      if (std::binary_search(used.begin(), used.end(), p[i])) keep.push_back(i);
    if (keep.size() < N) {
      dispdump(
          rt::sprintf("Deleting %d nodes that are never used", {Value(double(N - keep.size()))}));
      S.setField("nds", netdetail::takeRows(nds, keep));
    }
  }

  const LimitedNetwork cut = limit_nw(
      S.field("nds"), S.field("lnks"), S.field("origs"), S.field("destis"), S.field("OD"),
      Value::row({Option.field("xmin").scalarValue(), Option.field("xmax").scalarValue()}),
      Value::row({Option.field("ymin").scalarValue(), Option.field("ymax").scalarValue()}));
  S.setField("nds", cut.nds);
  S.setField("lnks", cut.lnks);
  S.setField("origs", cut.origs);
  S.setField("destis", cut.destis);
  S.setField("OD", cut.OD);
  res.rc = 1;
  res.S = std::move(S);
  return res;
}

}  // namespace pelmora
