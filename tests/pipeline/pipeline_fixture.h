// The study area of the end-to-end pipeline test (tests/data/pipeline, written by
// scripts/make_pipeline_fixture.py) and the steps that turn it into an assigned network, plus
// the golden-file helpers.
//
// Golden files hold what our own code produced. They are rewritten, never compared, when the
// environment variable PELMORA_WRITE_GOLDEN is set (scripts/regen_pipeline_golden).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "network/importdata.h"
#include "network/netconst.h"
#include "network/odcost.h"
#include "network/pelvooption.h"
#include "network/ttcompute.h"
#include "network/ue_convex.h"
#include "probesim/assign_network.h"
#include "probesim/calibration.h"
#include "probesim/origintree.h"
#include "runtime/format.h"
#include "runtime/textscan.h"
#include "runtime/value.h"

namespace pipeline {

using rt::Value;

inline std::string dataDir() {
  return std::string(PELMORA_TEST_DATA) + "/pipeline";
}
inline std::string goldenDir() {
  return dataDir() + "/golden";
}
inline bool writingGolden() {
  return std::getenv("PELMORA_WRITE_GOLDEN") != nullptr;
}

// ---- the import --------------------------------------------------------------------------------

// The network record imported from the control file and its six text files, with the options
// record beside it, as the text-import action stores it.
inline Value importNetwork(const std::string& controlfile) {
  const Value Option = pelmora::pelvooption(controlfile);
  const pelmora::ImportResult r =
      pelmora::importdata(Option, controlfile.substr(0, controlfile.rfind('/')));
  if (r.rc != 1) return Value();
  Value net = pelmora::emptynetwork();
  for (const std::string& f : r.S.fieldNames()) net.setField(f, r.S.field(f));
  net.setField("Option", Option);
  return net;
}

// ---- golden files ------------------------------------------------------------------------------

// A golden text file: one line per entry, "name v1 v2 ...", numbers in %.17g.
class GoldenText {
 public:
  void add(const std::string& name, const std::vector<double>& values) {
    std::string line = name;
    for (double v : values) line += " " + rt::sprintf("%.17g", {Value(v)});
    lines_.push_back(line);
  }
  void add(const std::string& name, const Value& v) { add(name, v.toDoubles()); }
  // Writes the file (regeneration) or compares with it: names, counts and integers exactly,
  // other numbers within 1e-9 relative.
  void check(const std::string& file) const {
    const std::string path = goldenDir() + "/" + file;
    if (writingGolden()) {
      std::ofstream out(path, std::ios::binary);
      for (const std::string& l : lines_) out << l << "\n";
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "golden file " << path << " missing";
    std::vector<std::string> golden;
    for (std::string l; std::getline(in, l);) golden.push_back(l);
    ASSERT_EQ(golden.size(), lines_.size()) << file;
    for (std::size_t i = 0; i < golden.size(); ++i) compareLine(file, golden[i], lines_[i]);
  }

 private:
  static void compareLine(const std::string& file, const std::string& want,
                          const std::string& got) {
    std::istringstream a(want), b(got);
    std::string na, nb;
    a >> na;
    b >> nb;
    ASSERT_EQ(na, nb) << file;
    std::vector<double> va, vb;
    for (std::string t; a >> t;) va.push_back(rt::str2double(t));
    for (std::string t; b >> t;) vb.push_back(rt::str2double(t));
    ASSERT_EQ(va.size(), vb.size()) << file << ": " << na;
    for (std::size_t k = 0; k < va.size(); ++k) {
      const double x = va[k], y = vb[k];
      if (std::isnan(x) && std::isnan(y)) continue;
      if (x == std::round(x) && std::abs(x) < 1e15) {
        EXPECT_EQ(x, y) << file << ": " << na << " entry " << k + 1;
      } else {
        EXPECT_LE(std::abs(x - y), 1e-9 * std::max(std::abs(x), std::abs(y)))
            << file << ": " << na << " entry " << k + 1 << " " << x << " vs " << y;
      }
    }
  }
  std::vector<std::string> lines_;
};

// A text of lines written or compared exactly.
inline void checkGoldenLines(const std::string& file, const std::vector<std::string>& lines) {
  const std::string path = goldenDir() + "/" + file;
  if (writingGolden()) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "golden file " << path << " missing";
  std::vector<std::string> golden;
  for (std::string l; std::getline(in, l);) golden.push_back(l);
  EXPECT_EQ(golden, lines) << file;
}

}  // namespace pipeline
