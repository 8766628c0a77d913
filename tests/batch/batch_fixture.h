// Small job files for the batch tests: a temporary directory (the kit's scratch folder), a
// workspace record with just the fields the stages are handed, job files written with given stage
// codes, and byte reads for "this file was not written" checks.
//
//   batchkit::TempDir dir;
//   const std::string job = dir.file("a.bjb");
//   batchkit::writeJobFile(job, {1, 0, 4});
//   EXPECT_EQ(batchkit::codes(job), (std::array<int, 3>{1, 0, 4}));
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/jobfile.h"
#include "kit/scratch.h"
#include "runtime/value.h"

namespace batchkit {

using rt::Value;

// The kit's scratch folder, with the names these tests use: path() the folder, file(name) a
// file in it.
class TempDir : public testkit::ScratchFolder {
 public:
  TempDir() : ScratchFolder("batch") {}
  std::string file(const std::string& name) const { return ScratchFolder::path(name); }
  const std::filesystem::path& path() const { return dir(); }
};

// A workspace record with a two-node, one-link network; `tag` marks it.
inline Value workspace(double tag = 1) {
  Value lnks = Value::zeros(1, 11);
  lnks.setNumAt0(0, 1);
  lnks.setNumAt0(1, 1);
  lnks.setNumAt0(2, 2);
  lnks.setNumAt0(3, 1.5);
  const Value network = Value::record({{"nds", Value::matrix({{1, 0, 0}, {2, 1000, 0}})},
                                       {"lnks", lnks},
                                       {"origs", Value(1)},
                                       {"destis", Value(2)},
                                       {"simresult", Value()},
                                       {"networkdens", Value()},
                                       {"tag", Value(tag)}});
  return Value::record({{"timeofchange", Value(0)},
                        {"locked", Value(1)},
                        {"network", network},
                        {"siminput", Value::record({{"detectmethod", Value("point_based")}})},
                        {"cntr", Value()},
                        {"dxf_config", Value("nl.top")},
                        {"antennadata", Value()}});
}

inline void writeJobFile(const std::string& file, std::array<int, 3> c, double time = 731900.5,
                         const Value& ud = workspace()) {
  pelmora::writeJob(file, ud, pelmora::makeBatchcommand(c[0], c[1], c[2], time));
}

inline std::array<int, 3> codes(const std::string& file) {
  const Value bc = pelmora::readJob(file).batchcommand;
  return {pelmora::stageCode(bc, "gentrips"), pelmora::stageCode(bc, "matchtrips"),
          pelmora::stageCode(bc, "esttime")};
}

inline std::string bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace batchkit
