#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/error_text.h"
#include "kit/scratch.h"
#include "runtime/matfile.h"
#include "vokutils/files.h"

namespace {

using testkit::errorOf;

namespace fs = std::filesystem;
using pelmora::load_cmp;
using rt::Value;

class LoadCmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wrk_ = (dir_ / "f.wrk").string();
    rt::saveMat(wrk_, {{"ud", Value::record({{"locked", Value(1)}})},
                       {"batchcommand", Value::record({{"gentrips", Value(4)}})}});
  }
  testkit::ScratchFolder scratch_{"load"};
  const fs::path dir_ = scratch_.dir();
  std::string wrk_;
};

TEST_F(LoadCmpTest, VariablesOfAMatFileUnderAnyExtensionComeInTheOrderOfTheNames) {
  EXPECT_EQ(load_cmp(wrk_, "ud").field("locked").scalarValue(), 1);
  rt::ValueList two = load_cmp(wrk_, {"batchcommand", "ud"}, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].field("gentrips").scalarValue(), 4);
  EXPECT_EQ(two[1].field("locked").scalarValue(), 1);
  // Names beyond the results asked for are not looked at.
  EXPECT_EQ(load_cmp(wrk_, {"ud", "x"}, 1).size(), 1u);
  EXPECT_TRUE(load_cmp(wrk_, {"x"}, 0).empty());
}

TEST_F(LoadCmpTest, MissingVariablesAndUnreadableFilesRaise) {
  EXPECT_EQ(errorOf([&] {
              load_cmp(wrk_, {"ud", "x"}, 2);
            }),
            "Variabele x niet aanwezig in file " + wrk_);
  const std::string bad = (dir_ / "bad.wrk").string();
  std::ofstream(bad, std::ios::binary) << "not a MAT-file at all";
  EXPECT_THROW(load_cmp(bad, "ud"), rt::Error);
  EXPECT_THROW(load_cmp((dir_ / "none.wrk").string(), {"ud"}, 0), rt::Error);
}

}  // namespace
