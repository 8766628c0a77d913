/*
 * Writes a settings file, has it read by initopt or by opening the dialog, and checks which values
 * come out. Stored values win over defaults, list rows outside their list are corrected, and a
 * file that cannot be used gives the defaults and a console message. The file must be written
 * before the call, and its relative name relies on the working folder of the fixture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "plotting/print_fixture.h"
#include "runtime/matfile.h"

namespace {

using pelmora::print2file;
using namespace pelmora::print2file_detail;
using printkit::PrintFixture;
using rt::Value;

class PrintDialogSettingsTest : public PrintFixture {};

TEST_F(PrintDialogSettingsTest, StoredListRowsAreBroughtIntoTheLists) {
  const Value C = cnst();
  const double gfRows = static_cast<double>(C.field("f_xp").numel());
  struct Case {
    Value pd, gf;
    double pdExpected, gfExpected;
  };
  // A row past the end becomes the last one, so 9 becomes 3 in the printer list; zero, negative,
  // text and NaN become row 1, and valid rows stay.
  for (const Case& k : {Case{Value(9), Value(99), 3, gfRows}, Case{Value(0), Value(-3), 1, 1},
                        Case{Value("x"), Value(NAN), 1, 1}, Case{Value(2), Value(4), 2, 4}}) {
    Value o = defaultopt();
    o.setField("pd", k.pd);
    o.setField("gf", k.gf);
    rt::saveMat(kSettingsFile, {{"opt", o}});
    const Settings s = initopt(C);
    EXPECT_EQ(s.opt.field("pd").scalarValue(), k.pdExpected);
    EXPECT_EQ(s.opt.field("gf").scalarValue(), k.gfExpected);
  }
}

TEST_F(PrintDialogSettingsTest, StoredValuesOverDefaults) {
  rt::saveMat(
      kSettingsFile,
      {{"opt",
        Value::record({{"filetype", Value(1)}, {"resm", Value(7)}, {"rendm", Value("opengl")}})}});
  // Row 7 of resm is cut to 3 and the text in rendm becomes row 1. The field tiff was not stored,
  // so it keeps its default, and defopt stays unaffected by the file.
  const Settings s = initopt(cnst());
  EXPECT_EQ(s.opt.field("filetype").scalarValue(), 1);
  EXPECT_EQ(s.opt.field("resm").scalarValue(), 3);
  EXPECT_EQ(s.opt.field("rendm").scalarValue(), 1);
  EXPECT_EQ(s.opt.field("tiff").scalarValue(), 1);
  EXPECT_EQ(s.defopt.field("filetype").scalarValue(), 2);
}

TEST_F(PrintDialogSettingsTest, UnusableFilesGiveTheDefaultsAndTheDialogStillSaves) {
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  for (const Case& k :
       {Case{"without opt",
             [] {
               rt::saveMat(kSettingsFile, {{"other", Value(1)}});
             }},
        Case{"opt no record",
             [] {
               rt::saveMat(kSettingsFile, {{"opt", Value(3)}});
             }},
        Case{"junk", [] { std::ofstream(kSettingsFile) << "MATLAB 5.0 junk junk"; }},
        Case{"empty", [] { std::ofstream(kSettingsFile, std::ios::trunc); }}}) {
    SCOPED_TRACE(k.what);
    k.write();
    // Cleared in each round, so that the lines found afterwards come from opening the dialog on
    // this file.
    s_.clearConsole();
    const gfx::Handle d = print2file({Value(target())});
    EXPECT_FALSE(s_.lines().empty());
    const Value defaults = defaultopt();
    for (const std::string& f : defaults.fieldNames())
      EXPECT_EQ(opt(d).field(f).scalarValue(), defaults.field(f).scalarValue()) << f;
    gfx::selectRows(handle(d, "gf"), {2});
    // Deleting the dialog saves its settings and so replaces the unusable file; initopt then reads
    // row 2 back.
    gfx::deleteObject(d);
    EXPECT_EQ(initopt(cnst()).opt.field("gf").scalarValue(), 2);
  }
  rt::saveMat(kSettingsFile, {{"other", Value(1)}});
  s_.clearConsole();
  initopt(cnst());
  EXPECT_EQ(s_.lines().at(0), "Variabele opt niet aanwezig in file print2file.stt");
}

}  // namespace
