// Export through the print dialog with the toolkit's printer: a PNG at the figure's pixel
// size, its background by "Gebruik witte achtegrondkleur", its controls by the GUI choice; and
// the dialog's own look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <filesystem>
#include <memory>

#include "graphics/dialogs.h"
#include "graphics/events.h"
#include "graphics/qt/render.h"
#include "graphics_qt/qt_fixture.h"
#include "kit/scratch.h"
#include "plotting/print2file.h"
#include "plotting/register.h"
#include "render/scenes/scene.h"
#include "testdata/layers.h"

namespace {

using gfx::Handle;
using rt::Value;
namespace p2f = pelmora::print2file_detail;

// The button face (drawn with the style's shading).
bool reddish(QColor c) {
  return c.red() > 200 && c.green() < 170 && c.blue() < 170;
}

class PrintDialogRender : public qtkit::QtTest {
 protected:
  void SetUp() override {
    qtkit::QtTest::SetUp();
    before_ = std::filesystem::current_path();
    folder_ = std::make_unique<testkit::WorkingFolder>("print_render");
    dir_ = folder_->dir();
    dialogs_ = std::make_shared<gfx::ScriptedDialogs>();
    gfx::setDialogProvider(dialogs_);
    testkit::registerLayersUpTo<testkit::Layer::Plotting>();
  }
  void TearDown() override {
    gfx::setDialogProvider(nullptr);
    folder_.reset();
    qtkit::QtTest::TearDown();
  }
  // A 320 x 240 figure in dark blue with white axes in its middle and a red button at its
  // lower left.
  Handle target() {
    const Handle fig =
        gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                     Value::row({50, 50, 320, 240}), Value("Color"), Value::row({0, 0, 0.5})});
    gfx::axes({Value("Parent"), Value(fig), Value("Color"), Value::row({1, 1, 1}),
               Value("Position"), Value::row({0.3, 0.3, 0.5, 0.5})});
    gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("pushbutton"),
                    Value("Units"), Value("pixels"), Value("Position"), Value::row({5, 5, 60, 40}),
                    Value("BackgroundColor"), Value::row({1, 0, 0}), Value("String"), Value("")});
    return fig;
  }
  static Handle hand(Handle dlg, const char* key) {
    return gfx::getappdata(dlg, "handles").field(key).scalarValue();
  }
  QImage exportPng(Handle fig, bool invert, bool showGui, const std::string& name) {
    const Handle d = pelmora::print2file({Value(fig)});
    const Value C = p2f::cnst();
    const std::vector<double> rows = C.field("f_xp").toDoubles();
    double png = 0;
    for (std::size_t k = 0; k < rows.size(); ++k)
      if (C.field("devices").cell(static_cast<std::size_t>(rows[k])).toString() == "png")
        png = double(k + 1);
    EXPECT_GT(png, 0);
    gfx::selectRows(hand(d, "gf"), {png});
    gfx::selectRows(hand(d, "resm"), {2});
    // A click turns the box over first.
    gfx::set(hand(d, "invert"), "Value", Value(invert ? 0 : 1));
    gfx::click(hand(d, "invert"));
    gfx::selectRows(hand(d, "gui"), {showGui ? 2.0 : 1.0});
    const std::string file = (dir_ / name).string();
    dialogs_->push(gfx::DialogKind::FileSave, Value(file));
    gfx::click(hand(d, "printbut"));
    gfx::deleteObject(d);
    QImage img(QString::fromStdString(file + ".png"));
    QDir().mkpath(QString::fromStdString((before_ / "screenshots").string()));
    img.save(QString::fromStdString((before_ / "screenshots" / (name + "-check.png")).string()));
    return img;
  }

  std::filesystem::path before_;  // the screenshots go beside the test's own folder
  std::unique_ptr<testkit::WorkingFolder> folder_;
  std::filesystem::path dir_;
  std::shared_ptr<gfx::ScriptedDialogs> dialogs_;
};

TEST_F(PrintDialogRender, ExportAtScreenResolution) {
  const Handle fig = target();
  const QImage white = exportPng(fig, true, false, "export-white");
  ASSERT_FALSE(white.isNull());
  EXPECT_EQ(white.width(), 320);
  EXPECT_EQ(white.height(), 240);
  // Beside the axes: white with the white background on, the figure's colour with it off.
  EXPECT_TRUE(qtkit::near(white.pixelColor(300, 20), QColor(255, 255, 255)));
  const QImage own = exportPng(fig, false, false, "export-own");
  EXPECT_TRUE(qtkit::near(own.pixelColor(300, 20), QColor(0, 0, 128)));
  // The button only with the interface shown.
  EXPECT_FALSE(reddish(own.pixelColor(30, 220)));
  const QImage gui = exportPng(fig, false, true, "export-gui");
  EXPECT_TRUE(reddish(gui.pixelColor(30, 220)));
  // The figure keeps its print settings.
  EXPECT_EQ(gfx::get(fig, "InvertHardcopy").toString(), "on");
}

TEST_F(PrintDialogRender, DialogControlsDoNotOverlap) {
  const auto figs = scenes::all().at("print-dialog")();
  qtkit::settle();
  const Handle d = figs.at(0);
  const QImage img = gfx::qt::renderFigure(d);
  img.save("screenshots/print-dialog-check.png");
  std::vector<std::vector<double>> boxes;
  for (Handle h : gfx::allChildren(d))
    if (gfx::typeOf(h) == gfx::Type::UIControl && gfx::get(h, "Visible").toString() == "on" &&
        gfx::get(h, "Style").toString() != "frame")
      boxes.push_back(gfx::get(h, "Position").toDoubles());
  const auto pos = gfx::get(d, "Position").toDoubles();
  for (std::size_t a = 0; a < boxes.size(); ++a) {
    EXPECT_GE(boxes[a][0], 0);
    EXPECT_LE(boxes[a][0] + boxes[a][2], pos[2] + 0.5);
    EXPECT_LE(boxes[a][1] + boxes[a][3], pos[3] + 0.5);
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      const bool apart = boxes[a][0] + boxes[a][2] <= boxes[b][0] + 0.5 ||
                         boxes[b][0] + boxes[b][2] <= boxes[a][0] + 0.5 ||
                         boxes[a][1] + boxes[a][3] <= boxes[b][1] + 0.5 ||
                         boxes[b][1] + boxes[b][3] <= boxes[a][1] + 0.5;
      EXPECT_TRUE(apart) << a << " " << b;
    }
  }
}

}  // namespace
