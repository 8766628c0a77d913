/*
 * Registers the layers up to the background map and calls some functions through the registry, as
 * callers that know only a name do. The figures and dialogs need the session, so it is created
 * first.
 */
#include "backgroundmap/register.h"

#include <gtest/gtest.h>

#include "backgroundmap/setup_stub.h"
#include "runtime/registry.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"

namespace {

using rt::Value;

TEST(BackgroundmapRegistration, TheLayersNamesAreCallableByName) {
  gfxkit::Session s;
  testkit::registerLayersUpTo<testkit::Layer::Backgroundmap>();
  for (const char* name :
       {"load_top", "save_top", "dxm_import", "dxf_import", "copy2wgb", "getlayerind", "dxf2mat",
        "emptytopdata", "emptydisplay", "emptylayer", "dxfplot", "plot_kaart"})
    EXPECT_TRUE(rt::Registry::has(name)) << name;
  const Value l =
      rt::Registry::feval("emptylayer", {pelmora::NLstrings(), Value(0), Value(true)}, 1).at(0);
  EXPECT_EQ(l.field("label").toString(), "Geen layer geselecteerd");
  // The drawing as the zoom tool calls it after a change of view.
  const gfx::Handle ax = gfx::axes({Value("Parent"), Value(gfx::figure())});
  gfx::set(ax, "XLim", Value::row({-1000, 1000}));
  // The first two arguments stay empty, as for a callback; one layer must give one patch.
  rt::Registry::feval("dxfplot", {Value(), Value(), Value(ax), bgtest::configuration({1})});
  EXPECT_EQ(gfx::findByTag("toppatch", ax, true).size(), 1u);
  // A cancelled save by name gives 0.
  bgtest::SetupStub w;
  // The empty answer cancels the dialog, and the result 0 tells the caller that nothing was saved.
  s.answer(gfx::DialogKind::FileSave, Value());
  EXPECT_EQ(
      rt::Registry::feval("save_top", {Value(), Value(), Value(w.fig)}, 1).at(0).scalarValue(), 0);
}

}  // namespace
