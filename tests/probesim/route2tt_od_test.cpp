/*
 * Checks route2tt_od against route2tt, which serves as the reference for both values and error
 * messages. Random networks are built from a fixed seed, and each is evaluated three ways: by
 * route2tt, by route2tt_od from the tables, and by route2tt_od from a network that
 * route2tt_prepare built without the link times. The results must agree exactly, not within a
 * tolerance. Faulty inputs are then passed to both functions, and the texts of their errors are
 * compared.
 */
#include "probesim/route2tt_od.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "probesim/origintree.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

using rt::Value;

// A random layered network: links only go to higher layers, so that every order by layer is a
// link order of a tree.
struct Case {
  // The tables are stored column by column: for m links and O origins, weights and order are m by
  // O, with one column per origin, and tt is m by 1.
  Value nds, lnks, origs, destis, weights, order, tt;
};

// Sizes range over 6 to 25 nodes and 1 to 4 origins. Each node but the first gets two incoming
// links, so m = 2(n - 1) lies between 10 and 48.
Case makeCase(std::mt19937& gen, rt::ClassId orderClass) {
  const std::size_t n = 6 + gen() % 20, O = 1 + gen() % 4;
  std::vector<double> nds(3 * n, 0.0);
  for (std::size_t v = 0; v < n; ++v) nds[v] = double(v + 1);
  std::vector<std::pair<int, int>> ab;
  // The from-node is drawn below v, which rules out cycles. Both links may get the same from-node;
  // for v = 1 they must, which gives two parallel links from node 1 to node 2.
  for (std::size_t v = 1; v < n; ++v)
    for (int k = 0; k < 2; ++k) ab.push_back({int(gen() % v), int(v)});
  const std::size_t m = ab.size();
  std::vector<double> lnks(8 * m, 0.0), w(m * O), tt(m), order(m * O);
  for (std::size_t l = 0; l < m; ++l) {
    lnks[l] = double(l + 1);
    lnks[m + l] = ab[l].first + 1;
    lnks[2 * m + l] = ab[l].second + 1;
    tt[l] = double(gen() % 100) / 8;
  }
  for (std::size_t o = 0; o < O; ++o)
    for (std::size_t l = 0; l < m; ++l) {
      // At least a third of the weights are expected to be zero, so links without flow occur
      // often. The weights into a node need not sum to 1.
      w[o * m + l] = gen() % 3 == 0 ? 0.0 : double(gen() % 9) / 8;
      order[o * m + l] = double(l + 1);  // links were made in ascending to-node order
    }
  Value ord = Value::matrix(m, O, order);
  // Link rows go up to 48, so the narrower integer classes hold them without loss.
  if (orderClass != rt::ClassId::Double) ord = ord.as(orderClass);
  std::vector<double> origs(O), destis;
  // All origins are node 1, so the columns of one case differ by their weights alone.
  for (std::size_t o = 0; o < O; ++o) origs[o] = 1;
  // Destinations may repeat and may be the origin node itself, so these cases are covered too.
  for (std::size_t d = 0; d < 5; ++d) destis.push_back(double(1 + gen() % n));
  return {Value::matrix(n, 3, nds),
          Value::matrix(m, 8, lnks),
          Value::row(origs),
          Value::col(destis),
          Value::matrix(m, O, w),
          ord,
          Value::col(tt)};
}

// The destinations' values, from the tables or from the network prepared once, equal route2tt's
// first result bit for bit, for every stored class of the link orders.
TEST(Route2ttOdTest, EqualsTheFirstResultOfRoute2tt) {
  std::mt19937 gen(3);
  for (rt::ClassId c : {rt::ClassId::UInt16, rt::ClassId::UInt32, rt::ClassId::Double})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(round);
      const Case k = makeCase(gen, c);
      const Value full =
          pelmora::route2tt(k.origs, k.nds, k.lnks, k.destis, k.weights, k.order, k.tt).odtravtms;
      const Value od =
          pelmora::route2tt_od(k.origs, k.nds, k.lnks, k.destis, k.weights, k.order, k.tt);
      EXPECT_EQ(od.rows(), full.rows());
      EXPECT_EQ(od.cols(), full.cols());
      EXPECT_EQ(od.toDoubles(), full.toDoubles());
      // The link times are left out here and given at evaluation, so one prepared network can
      // serve several sets of times.
      const pelmora::Route2ttNetwork net =
          pelmora::route2tt_prepare(k.origs, k.nds, k.lnks, k.destis, k.weights, k.order);
      const Value prepared = pelmora::route2tt_od(net, k.tt);
      EXPECT_EQ(prepared.rows(), full.rows());
      EXPECT_EQ(prepared.cols(), full.cols());
      EXPECT_EQ(prepared.toDoubles(), full.toDoubles());
    }
}

// Bad link orders and link values raise route2tt's own messages.
TEST(Route2ttOdTest, RaisesRoute2ttsMessages) {
  std::mt19937 gen(9);
  const Case k = makeCase(gen, rt::ClassId::Double);
  // Returns the error text, or a fixed text if nothing was thrown. An exception of another type
  // passes through and fails the test.
  auto message = [&](auto f) {
    try {
      f();
    } catch (const rt::Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  std::vector<double> bad = k.order.toDoubles();
  // Link orders hold row numbers counted from 1, so 0 refers to no link. It sits in the middle of
  // the table, behind valid entries.
  bad[bad.size() / 2] = 0;
  const Value badOrder = Value::matrix(k.order.rows(), k.order.cols(), bad);
  // Two times are too few for any generated case, which has at least 10 links.
  const Value shortTimes = Value::col({1, 2});
  for (const auto& [order, tt] : {std::pair{badOrder, k.tt}, std::pair{k.order, shortTimes}}) {
    const std::string want =
        message([&] { pelmora::route2tt(k.origs, k.nds, k.lnks, k.destis, k.weights, order, tt); });
    // Without this check two calls that both succeed would return the same text and pass the
    // comparison.
    EXPECT_NE(want, "no error");
    EXPECT_EQ(message([&] {
                pelmora::route2tt_od(k.origs, k.nds, k.lnks, k.destis, k.weights, order, tt);
              }),
              want);
  }
}

}  // namespace
