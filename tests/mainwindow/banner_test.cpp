/*
 * Calls each exetimestamp function by name through the registry and checks that the rows it prints
 * equal the rows it returns. The layers must be registered before the first lookup, and the build
 * stamp is fixed beforehand so that the third row is predictable.
 */
#include "mainwindow/shell/banner.h"

#include <gtest/gtest.h>

#include "mainwindow/register.h"
#include "runtime/console.h"
#include "runtime/registry.h"
#include "testdata/layers.h"

namespace {

TEST(Banner, EachApplicationPrintsAndReturnsItsThreeRows) {
  testkit::registerLayersUpTo<testkit::Layer::Mainwindow>();
  pelmora::setBuildStamp("06/12/2003 16:45");
  const struct {
    const char* fn;
    const char* app;
    const char* version;
  } cases[] = {
      {"exetimestamp_travone", "         Application : Travone", "             Version : 1.20"},
      {"exetimestamp_karvest_network_viewer", "         Application : Karvest network viewer",
       "             Version : 1.20"},
      {"exetimestamp_batchrun", "         Application : batchrun", "             Version : 1.10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fn);
    rt::ConsoleCapture console;
    const rt::Value out = rt::Registry::feval(c.fn, {}, 1).at(0);
    const std::vector<std::string> expected = {c.app, c.version,
                                               "      Exe time stamp : 06/12/2003 16:45"};
    // Passing the expected strings through charMatrix gives them the same row form as the output,
    // so unequal lengths need no special care.
    EXPECT_EQ(console.lines(), rt::Value::charMatrix(expected).charRows());
    EXPECT_EQ(out.charRows(), rt::Value::charMatrix(expected).charRows());
    EXPECT_EQ(out.rows(), 3u);
    // A call that asks for no outputs must still print its three rows.
    rt::ConsoleCapture again;
    rt::Registry::feval(c.fn, {}, 0);
    EXPECT_EQ(again.lines().size(), 3u);
  }
}

}  // namespace
