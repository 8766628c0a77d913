#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "vokutils/getoptions.h"

namespace {

using pelmora::getoptions;
using rt::Value;

TEST(GetOptionsTextKeys, TextKeysKeepDigitsAndInnerBlanks) {
  const testkit::ScratchFolder dir("textkeys");
  const std::string f = dir.write("options.ctr",
                                  "LINKS   2010 links.txt  % comment\n"
                                  "nodes my  nodes.txt\n"
                                  "zones\n"
                                  "maxiter 2010links\n"
                                  "matrix 12 13\n");
  const Value S = getoptions(f, {"links", "nodes", "zones", "maxiter", "matrix"}, std::nullopt, 0,
                             {"Links", "nodes", "zones"});
  EXPECT_EQ(S.field("links").toString(), "2010 links.txt");
  EXPECT_EQ(S.field("nodes").toString(), "my  nodes.txt");
  EXPECT_TRUE(S.field("zones").isChar());
  EXPECT_TRUE(S.field("zones").isEmpty());
  // Keys outside the text list keep the numeric rule.
  EXPECT_EQ(S.field("maxiter").scalarValue(), 2010);
  EXPECT_TRUE(isequal(S.field("matrix"), Value::col({12, 13})));
}

TEST(GetOptionsTextKeys, CaseSensitiveTextKeys) {
  const testkit::ScratchFolder dir("textkeys");
  const std::string f = dir.write("options.ctr", "Links a b.txt\nlinks c d.txt\n");
  const Value S = getoptions(f, {"Links", "links"}, std::nullopt, 1, {"Links"});
  EXPECT_EQ(S.field("Links").toString(), "a b.txt");
  EXPECT_EQ(S.field("links").toString(), "cd.txt");
}

}  // namespace
