/*
 * Runs a small simulation, saves its result together with the input record to a MAT file, and
 * compares what is loaded with what was saved. The comparison covers the order of the variables
 * and fields, the values, and the class and size of every trip field.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kit/scratch.h"
#include "probesim/records.h"
#include "probesim/tripsim.h"
#include "runtime/matfile.h"
#include "runtime/random.h"
#include "testdata/assigned_network.h"
#include "testdata/gfx_session.h"

namespace {

using rt::Value;

TEST(SimResultFileTest, ResultRoundTripsWithFieldsOrderAndClasses) {
  gfxkit::Session session;
  rt::resetRandomGenerators();
  const Value r = pelmora::maketrips(assignedkit::grid3x3(), pelmora::emptysiminput());
  ASSERT_FALSE(r.isEmpty());
  const testkit::ScratchFolder dir("simresult");
  const std::string path = dir.path("simresult.mat");
  rt::saveMat(path, {{"simresult", r}, {"siminput", pelmora::emptysiminput()}});
  const rt::NamedValues back = rt::loadMat(path);
  ASSERT_EQ(back.size(), 2u);
  // Loaded variables are read by position, so this relies on the file keeping the order in which
  // they were saved.
  const Value& s = back[0].second;
  EXPECT_EQ(s.fieldNames(), r.fieldNames());
  EXPECT_TRUE(rt::isequal(s, r));
  const Value t = s.field("teletrips"), t0 = r.field("teletrips");
  EXPECT_EQ(t.fieldNames(), pelmora::teletripFields());
  EXPECT_EQ(t.dims(), t0.dims());
  // An empty field still has a class and dimensions, as xy_match does before any matching, and
  // these must survive the file too.
  for (std::size_t k = 1; k <= t.numel(); ++k)
    for (const auto& f : pelmora::teletripFields()) {
      EXPECT_EQ(t.field(f, k).classId(), t0.field(f, k).classId()) << f;
      EXPECT_EQ(t.field(f, k).dims(), t0.field(f, k).dims()) << f;
    }
  EXPECT_EQ(back[1].second.fieldNames(), pelmora::siminputFields());
  EXPECT_EQ(back[1].second.field("detectmethod").toString(), "point_based");
}

}  // namespace
