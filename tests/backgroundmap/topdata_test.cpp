/*
 * Pins down the records that hold a background map: a top record with displays, each display with
 * layers, each layer with its drawing properties. The constructors take their texts from the table
 * NLstrings returns, and check_topdata must accept what they build. Field order is compared as
 * well as content.
 */
#include "backgroundmap/map/topdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using pelmora::NLstrings;
using rt::Value;

TEST(TopdataRecords, ConstructorsGiveTheFieldsInOrderWithTheirDefaults) {
  const Value D = NLstrings();
  const Value t = pelmora::emptytopdata(D);
  EXPECT_EQ(t.fieldNames(), (std::vector<std::string>{"display", "z", "filename"}));
  // The display array is empty but already carries its field names, so that a display record can
  // be appended to it.
  EXPECT_EQ(t.field("display").numel(), 0u);
  EXPECT_EQ(t.field("display").fieldNames(), (std::vector<std::string>{"layer", "area", "label"}));
  EXPECT_EQ(t.field("z").scalarValue(), 0);
  EXPECT_EQ(t.field("filename").toString(), "");
  const Value d = pelmora::emptydisplay(D);
  EXPECT_EQ(d.field("area").scalarValue(), 130000);
  EXPECT_EQ(d.field("label").toString(), "topografie laag");
  EXPECT_EQ(d.field("layer").fieldNames(),
            (std::vector<std::string>{"z", "label", "fname", "dxfdata", "props"}));
  const Value l = pelmora::emptylayer(D, 4, false);
  EXPECT_EQ(l.field("z").scalarValue(), 4);
  EXPECT_EQ(l.field("label").toString(), "Nieuwe kaartlaag");
  EXPECT_EQ(l.field("fname").toString(), "Nog geen file geselecteerd");
  EXPECT_TRUE(l.field("dxfdata").isEmpty());
  const Value p = l.field("props");
  EXPECT_EQ(p.fieldNames(),
            (std::vector<std::string>{"FaceColor", "LineStyle", "EdgeColor", "LineWidth", "Marker",
                                      "MarkerSize", "MarkerEdgeColor"}));
  EXPECT_EQ(p.field("FaceColor").toString(), "blue");
  EXPECT_EQ(p.field("LineStyle").toString(), "-");
  EXPECT_EQ(p.field("EdgeColor").toString(), "black");
  EXPECT_EQ(p.field("LineWidth").scalarValue(), 1);
  EXPECT_EQ(p.field("Marker").toString(), "none");
  EXPECT_EQ(p.field("MarkerSize").scalarValue(), 6);
  EXPECT_EQ(p.field("MarkerEdgeColor").toString(), "auto");
  // The last argument selects the texts for "no layer selected" instead of those for a new layer.
  const Value blank = pelmora::emptylayer(D, 0, true);
  EXPECT_EQ(blank.field("label").toString(), "Geen layer geselecteerd");
  EXPECT_EQ(blank.field("fname").toString(), "n.v.t.");
}

TEST(TopdataRecords, TheTextTableHoldsTheWindowsTexts) {
  const Value D = NLstrings();
  EXPECT_EQ(D.field("confirmq").toString(),
            "Er is een geconverteerde versie van deze file aanwezig, wilt u deze gebruiken?");
  EXPECT_EQ(D.field("confirm").toString(), "Geconverteerde file reeds aanwezig");
  EXPECT_EQ(D.field("yesread").toString(), "Bestaande file gebruiken");
  EXPECT_EQ(D.field("noread").toString(), "File opnieuw converteren");
  EXPECT_EQ(D.field("import_dxf").toString(), "Importeren DXF file");
}

// A new layer has no geometry until a file is chosen, so the check has to let an empty dxfdata
// pass.
TEST(TopdataRecords, TheCheckAcceptsWhatTheConstructorsMakeAndANewLayerWithoutGeometry) {
  const Value D = NLstrings();
  Value t = pelmora::emptytopdata(D);
  Value disp = pelmora::emptydisplay(D);
  disp.setField("layer", pelmora::emptylayer(D, 1, false));
  t.setField("display", disp);
  EXPECT_NO_THROW(pelmora::check_topdata(t, "x.top"));
  // Empty arrays of another class become the appendable empty arrays.
  t.setField("display", Value());
  // The check returns the record to use: the plain empty value put in display comes back as an
  // empty array with the three fields layer, area and label.
  EXPECT_EQ(pelmora::check_topdata(t, "x.top").field("display").fieldNames().size(), 3u);
  EXPECT_THROW(pelmora::check_topdata(Value(1), "x.top"), rt::Error);
  // The same record passed just above, so the added field alone causes this error.
  t.setField("rank", Value(std::nan("")));
  EXPECT_THROW(pelmora::check_topdata(t, "x.top"), rt::Error);
}

}  // namespace
