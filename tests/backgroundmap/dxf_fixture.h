// Drawings for the DXF reader tests, and a line-by-line reader kept as the reference.
//
//   dxftest::Drawing d;                       // each group code on its own line, value next
//   d.polyline("SHP_PO_water", {{0, 0}, {10, 0}, {10, 10}});
//   d.lwpolyline("SHP_LI_x", {{0, 0}, {1, 1}});
//   std::string text = d.text();              // "\n" line ends; d.text("\r\n") for CR LF
//   dxftest::Reference ref = dxftest::referenceRead(path);  // ok, dxfdata, console lines
//
// The reference reader follows the fixed line counts of the drawings' usual layout (two lines
// to the layer after "POLYLINE", five after a vertex's layer, seven skipped after a polyline on
// another layer) and so agrees with dxf2mat exactly on drawings written in that layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/scratch.h"
#include "runtime/value.h"

namespace dxftest {

using Pt = std::pair<double, double>;

// A scratch directory for one test, removed at the end; dir() ends in "/".
class TempDir : public testkit::ScratchFolder {
 public:
  explicit TempDir(const std::string& tag) : ScratchFolder(tag) {}
  std::string dir() const { return ScratchFolder::dir().string() + "/"; }
};

inline std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

class Drawing {
 public:
  // `extra`: codes 5, 330, 100, 62 and 70 inserted into every entity, as newer writers do.
  explicit Drawing(bool extra = false) : extra_(extra) {
    pair(0, "SECTION");
    pair(2, "HEADER");
    pair(9, "$ACADVER");
    pair(1, "AC1009");
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "TABLES");
    pair(0, "LAYER");
    pair(2, "SHP_PO_water");
    pair(70, "0");
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "ENTITIES");
  }
  void pair(int code, const std::string& value) {
    lines_.push_back(std::to_string(code));
    lines_.push_back(value);
  }
  void entity(const std::string& name, const std::string& layer) {
    pair(0, name);
    if (extra_) {
      pair(5, "1F");
      pair(330, "1A");
      pair(100, "AcDbEntity");
    }
    pair(8, layer);
    if (extra_) pair(62, "7");
  }
  // A polyline whose vertices lie on `vertexLayer` (its own layer when empty).
  void polyline(const std::string& layer, const std::vector<Pt>& pts,
                const std::string& vertexLayer = "") {
    entity("POLYLINE", layer);
    pair(66, "1");
    if (extra_) pair(70, "1");
    pair(10, "0.0");
    pair(20, "0.0");
    pair(30, "0.0");
    for (const Pt& p : pts) {
      entity("VERTEX", vertexLayer.empty() ? layer : vertexLayer);
      pair(10, num(p.first));
      pair(20, num(p.second));
      pair(30, "0.0");
      if (extra_) pair(70, "32");
    }
    entity("SEQEND", layer);
  }
  void lwpolyline(const std::string& layer, const std::vector<Pt>& pts) {
    entity("LWPOLYLINE", layer);
    pair(90, std::to_string(pts.size()));
    for (const Pt& p : pts) {
      pair(10, num(p.first));
      pair(20, num(p.second));
    }
  }
  void lineEntity(const std::string& layer) {
    entity("LINE", layer);
    pair(10, "1.0");
    pair(20, "2.0");
    pair(11, "3.0");
    pair(21, "4.0");
  }
  std::string text(const std::string& eol = "\n") const {
    std::string s;
    for (const std::string& l : lines_) s += l + eol;
    s += "0" + eol + "ENDSEC" + eol + "0" + eol + "EOF" + eol;
    return s;
  }
  std::vector<std::string>& lines() { return lines_; }

 private:
  bool extra_;
  std::vector<std::string> lines_;
};

// The reference reader's result; `console` holds its console lines.
struct Reference {
  bool ok = false;
  rt::Value dxfdata;
  std::vector<std::string> console;
};

inline rt::Value referenceGroups(const std::vector<Pt>& xy) {
  if (xy.empty()) return rt::Value();
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // first row, length
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= xy.size(); ++i)
    if (i == xy.size() || std::isnan(xy[i].first)) {
      runs.push_back({begin, i - begin});
      begin = i + 1;
    }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::erase_if(runs, [](const auto& r) { return r.second <= 2; });
  if (runs.empty()) return rt::Value();
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> lengths;
  for (const auto& r : runs) {
    if (lengths.empty() || lengths.back() != r.second) {
      lengths.push_back(r.second);
      groups.emplace_back();
    }
    groups.back().push_back(r.first);
  }
  const std::vector<std::string> names = {"xdata", "ydata", "minx", "maxx", "miny", "maxy"};
  rt::Value out = rt::Value::structArray(rt::Dims(1, groups.size()), names);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t L = lengths[g], n = groups[g].size();
    rt::Value x = rt::Value::zeros(rt::ClassId::Int32, rt::Dims(L, n));
    rt::Value y = x, mnx = rt::Value::zeros(rt::ClassId::Int32, rt::Dims(1, n));
    rt::Value mxx = mnx, mny = mnx, mxy = mnx;
    for (std::size_t j = 0; j < n; ++j) {
      double a = 1e300, b = -1e300, c = 1e300, d = -1e300;
      for (std::size_t i = 0; i < L; ++i) {
        const double xi = std::round(xy[groups[g][j] + i].first);
        const double yi = std::round(xy[groups[g][j] + i].second);
        x.setNumAt0(j * L + i, xi);
        y.setNumAt0(j * L + i, yi);
        a = std::min(a, xi);
        b = std::max(b, xi);
        c = std::min(c, yi);
        d = std::max(d, yi);
      }
      mnx.setNumAt0(j, a);
      mxx.setNumAt0(j, b);
      mny.setNumAt0(j, c);
      mxy.setNumAt0(j, d);
    }
    out.setField("xdata", x, g + 1);
    out.setField("ydata", y, g + 1);
    out.setField("minx", mnx, g + 1);
    out.setField("maxx", mxx, g + 1);
    out.setField("miny", mny, g + 1);
    out.setField("maxy", mxy, g + 1);
  }
  return out;
}

inline Reference referenceRead(const std::string& file) {
  Reference r;
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> L;
  for (std::string s; std::getline(in, s);) L.push_back(s);  // a trailing "\r" stays
  const auto clean = [](std::string s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Pt> patches, lines;
  bool drawline = false;
  std::size_t i = 0;
  const auto fail = [&] {
    r.console.push_back("ER IS EEN FOUT OPGETREDEN");
    r.ok = false;
    return r;
  };
  while (i < L.size()) {
    const std::string line = L[i++];
    if (!drawline) {
      if (line.size() > 7 && line.compare(0, 8, "POLYLINE") == 0) {
        if (i + 1 >= L.size()) return fail();
        const std::string layer = L[i + 1];
        i += 2;
        drawline = true;
        if (layer.compare(0, 6, "SHP_PO") == 0) {
          patches.push_back({nan, nan});
        } else if (layer.compare(0, 6, "SHP_LI") == 0) {
          lines.push_back({nan, nan});
        } else {
          r.console.push_back("NOT RECOGNIZED: " + clean(layer));
          i += 7;
        }
      }
    } else if (line.size() > 5) {
      const std::string p = line.substr(0, 6);
      if (p == "SHP_PO" || p == "SHP_LI") {
        if (i + 3 >= L.size()) return fail();
        const double x = std::strtod(L[i + 1].c_str(), nullptr);
        const double y = std::strtod(L[i + 3].c_str(), nullptr);
        i += 5;
        auto& list = p == "SHP_PO" ? patches : lines;
        list.push_back({x, y});
        if ((list.size() + 1) % 1000 == 0)
          r.console.push_back(std::string(p == "SHP_PO" ? "Number of patch points Np="
                                                        : "Number of line points Nl=") +
                              std::to_string(list.size() + 1));
      } else if (p == "VERTEX") {
        ++i;
      } else if (p == "SEQEND") {
        drawline = false;
      }
    }
  }
  r.dxfdata = rt::Value::structArray(rt::Dims(1, 1), {"multiline", "multipatch"});
  r.dxfdata.setField("multiline", referenceGroups(lines));
  r.dxfdata.setField("multipatch", referenceGroups(patches));
  // A kind with polylines but no group fails as a whole.
  if ((!lines.empty() && r.dxfdata.field("multiline").isEmpty()) ||
      (!patches.empty() && r.dxfdata.field("multipatch").isEmpty()))
    return fail();
  if (lines.empty() && patches.empty())
    r.console.push_back("No polylines on SHP_PO or SHP_LI layers found");
  r.console.push_back("INLEZEN VOLTOOID");
  r.ok = true;
  return r;
}

// A drawing in the usual layout with polylines of 0 to `maxPoints` points on recognised and
// other layers, lightweight polylines and lines, from a fixed linear congruential stream.
inline Drawing generated(unsigned seed, std::size_t polylines, std::size_t maxPoints = 200) {
  Drawing d;
  unsigned s = seed;
  const auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return (s >> 8) & 0xFFFFFF;
  };
  const char* layers[] = {"SHP_PO_water", "SHP_LI_roads", "SHP_POxyz", "SHP_LI", "0",
                          "shp_po_x",     "Buildings"};
  for (std::size_t k = 0; k < polylines; ++k) {
    const unsigned kind = next() % 20;
    const std::string layer = layers[kind < 8    ? 0
                                     : kind < 14 ? 1
                                     : kind < 15 ? 2
                                     : kind < 16 ? 3
                                     : kind < 17 ? 4
                                     : kind < 18 ? 5
                                                 : 6];
    std::size_t n = next() % 10 == 0 ? next() % 3 : 3 + next() % (maxPoints - 2);
    std::vector<Pt> pts;
    double x = double(next() % 300000), y = double(300000 + next() % 300000);
    for (std::size_t i = 0; i < n; ++i) {
      pts.push_back({x, y});
      x += double(next() % 2001) / 4.0 - 250;
      y += double(next() % 2001) / 8.0 - 125;
    }
    if (next() % 25 == 0)
      d.lwpolyline(layer, pts);
    else if (next() % 30 == 0)
      d.lineEntity(layer);
    else
      d.polyline(layer, pts, next() % 40 == 0 ? "SHP_LI_cross" : "");
  }
  return d;
}

}  // namespace dxftest
