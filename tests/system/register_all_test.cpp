#include "system/register_all.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/registry.h"

namespace {

using pelmora::LayerRegistration;
using rt::Registry;

void clearRegistry() {
  for (const std::string& n : Registry::names()) Registry::remove(n);
}

std::set<std::string> registeredNames() {
  const std::vector<std::string> n = Registry::names();
  return {n.begin(), n.end()};
}

TEST(RegisterAll, ResolvesEveryNameTheLayersCall) {
  clearRegistry();
  pelmora::registerAll();
  for (const LayerRegistration& layer : pelmora::registeredLayers()) {
    SCOPED_TRACE(std::string(layer.layer));
    for (const rt::NameUse& use : layer.namesCalled)
      if (!use.optional) {
        EXPECT_TRUE(Registry::has(use.name)) << use.name;
      }
  }
}

// Registry::add replaces an entry silently, so two layers that register one name would leave
// whichever came last: every layer must add names of its own.
TEST(RegisterAll, EveryLayerRegistersNamesOfItsOwn) {
  std::set<std::string> seen;
  for (const LayerRegistration& layer : pelmora::registeredLayers()) {
    SCOPED_TRACE(std::string(layer.layer));
    clearRegistry();
    layer.registerNames();
    const std::set<std::string> names = registeredNames();
    std::vector<std::string> shared;
    std::set_intersection(names.begin(), names.end(), seen.begin(), seen.end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << "already registered by a lower layer: " << shared.front();
    seen.insert(names.begin(), names.end());
  }
  clearRegistry();
  pelmora::registerAll();
  EXPECT_EQ(registeredNames(), seen);
}

// A callback called by name without the extra it is bound with (a command string "WGB_open;")
// ends with the message, before the function runs and without reading past its arguments.
TEST(RegisterAll, ACallbackCalledWithoutItsExtraRaisesBeforeItRuns) {
  clearRegistry();
  pelmora::registerAll();
  for (const char* name : {"WGB_open", "WGB_new", "WGBlock", "toggleopt", "NW_scale", "NW_expflows",
                           "SIM_hist", "GSM_open", "execbatch", "indicator"}) {
    SCOPED_TRACE(name);
    try {
      Registry::feval(name, {rt::Value(), rt::Value()});
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_STREQ(e.what(), "Not enough input arguments.");
    }
  }
}

}  // namespace
