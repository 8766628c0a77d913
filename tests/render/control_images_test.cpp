// Every picture of the screenshot program compared with its stored control image
// (tests/render/control): a window whose panels moved, overlap or lost their texts fails, and
// leaves its picture and a difference image (differing pixels in red) in the build folder's
// render-failures. After a deliberate change, `scripts/screenshots --update NAME...` writes the
// new control images.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <string>

#include "graphics_qt/qt_fixture.h"
#include "render/scenes/pictures.h"

namespace {

class ControlImages : public ::testing::TestWithParam<scenes::Entry> {
 protected:
  void SetUp() override { qtkit::app(); }
};

TEST_P(ControlImages, ThePictureMatchesItsControlImage) {
  const std::string differs = scenes::platformDifference();
  ASSERT_TRUE(differs.empty()) << "pictures would differ from the control images: " << differs;
  const std::vector<scenes::Picture> pictures = scenes::render(GetParam());
  ASSERT_FALSE(pictures.empty());
  for (const scenes::Picture& p : pictures) {
    SCOPED_TRACE(p.file);
    const std::string control = std::string(PELMORA_RENDER_CONTROL) + "/" + p.file + ".png";
    const QImage expected(QString::fromStdString(control));
    const scenes::Comparison c = scenes::compare(p.image, expected);
    if (c.matches()) continue;
    const QString failures = PELMORA_RENDER_FAILURES;
    QDir().mkpath(failures);
    const QString stem = failures + "/" + QString::fromStdString(p.file);
    p.image.save(stem + ".png", "PNG");
    c.difference.save(stem + "-difference.png", "PNG");
    if (expected.isNull())
      ADD_FAILURE() << "no control image " << control << "; the picture is in "
                    << stem.toStdString() << ".png (scripts/screenshots --update "
                    << GetParam().scene << " writes it)";
    else if (!c.sameSize)
      ADD_FAILURE() << "the picture is " << p.image.width() << " by " << p.image.height()
                    << " pixels, its control image " << expected.width() << " by "
                    << expected.height() << "; see " << stem.toStdString() << ".png";
    else
      ADD_FAILURE() << c.differing << " pixels differ from " << control << " (at most " << c.allowed
                    << " may); see " << stem.toStdString() << "-difference.png";
  }
}

std::string entryName(const ::testing::TestParamInfo<scenes::Entry>& info) {
  std::string n = info.param.stem();
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(EveryScene, ControlImages, ::testing::ValuesIn(scenes::controlSet()),
                         entryName);

}  // namespace
