/*
 * Builds a named scene on a reset graphics model, turns its figures into images, and reduces and
 * compares such images with stored controls. In render(), Installed clears what earlier scenes
 * left behind, the scene's builder runs, pending events are handled, and picture() takes each
 * figure while the model still exists. compare() passes the new picture through controlForm()
 * first, so that it carries the same colour rounding as a control stored in that form.
 * platformDifference() tells whether screen and fonts allow such a comparison at all.
 */
#include "render/scenes/pictures.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include "graphics/events.h"
#include "graphics/geometry.h"
#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics/register.h"
#include "render/scenes/scene.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "testdata/layers.h"

namespace scenes {

namespace {

// The offscreen platform's one screen, and the fonts of fonts-dejavu-core as the system's
// sans-serif and fixed-width fonts (testkit::pinFonts).
constexpr int kScreenW = 800, kScreenH = 800, kScreenDpi = 96;
const char* const kSansFamily = "DejaVu Sans";
const char* const kFixedFamily = "DejaVu Sans Mono";

// Handling one event can post further ones, such as a layout after a resize, so the queue is
// drained several times before the windows are synchronised.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  gfx::qt::syncWindows();
}

// A figure with a window is shown and settled before the grab, so that pending layout is done; one
// without a window is drawn by renderFigure() instead.
QImage picture(gfx::Handle fig) {
  if (QWidget* w = gfx::qt::figureWindow(fig)) {
    w->show();
    settle();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  return gfx::qt::renderFigure(fig);
}

// Puts the realisation away and clears the model, whether the scene succeeded or not.
// The functions that scenes register, the globals (the constants records) and the decoration
// sizes that a main window measures at start-up outlive the model: each scene starts from the
// program's own functions, no globals and the default sizes, as in a process of its own.
const std::vector<std::string>& startupNames() {
  // Filled on the first call and never refreshed, so names registered later do not enter the list.
  static const std::vector<std::string> names = rt::Registry::names();
  return names;
}
// Taken as the program starts, before any test or scene registers more.
[[maybe_unused]] const bool kStartupNamesTaken = !startupNames().empty() || true;

struct Installed {
  Installed() {
    const std::set<std::string> keep(startupNames().begin(), startupNames().end());
    for (const std::string& n : rt::Registry::names())
      if (!keep.count(n)) rt::Registry::remove(n);
    rt::Globals::clearAll();
    gfx::setDecorationSizes(gfx::DecorationSizes{});
    gfx::resetModel();
    // Only the layers up to Graphics are registered here; a scene that needs higher ones registers
    // them in its builder.
    testkit::registerLayersUpTo<testkit::Layer::Graphics>();
    gfx::qt::install();
  }
  ~Installed() {
    gfx::qt::uninstall();
    gfx::resetModel();
    settle();
  }
};

}  // namespace

// Only w decides whether a size is added: w = 1600 and h = 600 give "mainwindow-sample-1600x600",
// w = 0 gives the bare scene name.
std::string Entry::stem() const {
  return w > 0 ? scene + "-" + std::to_string(w) + "x" + std::to_string(h) : scene;
}

void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.stem();
}

const std::vector<Entry>& sizedScenes() {
  static const std::vector<Entry> sized = {{"mainwindow-linkprops", 720, 480},
                                           {"mainwindow-sample", 1600, 600}};
  return sized;
}

std::vector<Entry> controlSet() {
  std::vector<Entry> set;
  // The entries keep w and h at 0, which render() takes as the scene's own size; the map yields
  // them in order of name.
  for (const auto& [name, build] : all()) set.push_back({name});
  set.insert(set.end(), sizedScenes().begin(), sizedScenes().end());
  return set;
}

std::vector<Picture> render(const Entry& e) {
  const auto it = all().find(e.scene);
  if (it == all().end()) throw std::runtime_error("no scene named " + e.scene);
  // Must stay alive until every picture is taken, because its destructor resets the model that the
  // handles in figs belong to.
  Installed installed;
  const std::vector<gfx::Handle> figs = it->second();
  settle();
  if (e.w > 0) {
    if (figs.empty() || gfx::get(figs.front(), "Resize").toString() != "on")
      throw std::runtime_error("the window of " + e.scene + " cannot be resized");
    gfx::resizeFigure(figs.front(), e.w, e.h);
    settle();
  }
  std::vector<Picture> out;
  // The first window keeps the plain stem and the second, k = 1, gets "-2".
  for (std::size_t k = 0; k < figs.size(); ++k)
    out.push_back({e.stem() + (k == 0 ? "" : "-" + std::to_string(k + 1)), picture(figs[k])});
  return out;
}

std::string platformDifference() {
  std::string d;
  const QScreen* s = QGuiApplication::primaryScreen();
  if (QGuiApplication::platformName() != "offscreen")
    d += "the platform is " + QGuiApplication::platformName().toStdString() + ", not offscreen; ";
  if (!s || s->geometry().size() != QSize(kScreenW, kScreenH) ||
      std::lround(s->logicalDotsPerInch()) != kScreenDpi)
    d += "the screen is not 800 by 800 pixels at 96 pixels per inch; ";
  const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
  const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
  if (sans != kSansFamily || fixed != kFixedFamily)
    d += "the fonts are " + sans.toStdString() + " and " + fixed.toStdString() +
         ", not those of fonts-dejavu-core (scripts/packages.sh); ";
  // Each message ends in "; ", so cutting two characters leaves a clean end whichever of them came
  // last.
  if (!d.empty()) d.resize(d.size() - 2);
  return d;
}

// The table holds 6 * 6 * 6 = 216 cube colours followed by up to 40 exact ones, which fills the
// 256 entries of an 8-bit index. A picture with fewer than 40 colours gets a shorter table and is
// kept exactly.
QImage controlForm(const QImage& img) {
  const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  // The palette: the 40 commonest colours exactly (backgrounds, frames, texts), and every
  // other colour on the cube of channel levels 0, 51, ..., 255.
  std::map<QRgb, int> counts;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) ++counts[line[x] | 0xff000000u];
  }
  std::vector<std::pair<int, QRgb>> byCount;
  // Negated counts make the ascending sort put the commonest colour first; equal counts fall back
  // to the colour value, so the same picture always gives the same table.
  for (const auto& [c, n] : counts) byCount.push_back({-n, c});
  std::sort(byCount.begin(), byCount.end());
  QList<QRgb> table;
  // The loop order fixes the index of a cube colour at 36 * r + 6 * g + b, which the pixel loop
  // below relies on.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) table.push_back(qRgb(51 * r, 51 * g, 51 * b));
  std::map<QRgb, int> exact;
  for (std::size_t k = 0; k < byCount.size() && table.size() < 256; ++k) {
    exact[byCount[k].second] = int(table.size());
    table.push_back(byCount[k].second);
  }
  QImage out(rgb.size(), QImage::Format_Indexed8);
  out.setColorTable(table);
  // Rounds a channel to the nearest of the six levels: 25 gives 0, 26 gives 1 and 255 gives 5.
  const auto level = [](int c) { return (c + 25) / 51; };
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* line = out.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = in[x] | 0xff000000u;
      const auto it = exact.find(c);
      line[x] =
          uchar(it != exact.end() ? it->second
                                  : 36 * level(qRed(c)) + 6 * level(qGreen(c)) + level(qBlue(c)));
    }
  }
  return out;
}

Comparison compare(const QImage& picture, const QImage& control) {
  Comparison c;
  const QImage a = controlForm(picture).convertToFormat(QImage::Format_RGB32);
  const QImage b = control.convertToFormat(QImage::Format_RGB32);
  // Set before the size check, so that a picture of the wrong size still comes back for viewing,
  // with sameSize false.
  c.difference = a;
  if (a.size() != b.size()) return c;
  c.sameSize = true;
  // A few stray pixels pass (a caret, a rounding); a moved panel changes thousands.
  c.allowed = 40;
  const auto near = [](QRgb p, QRgb q) {
    return std::abs(qRed(p) - qRed(q)) <= kChannelTolerance &&
           std::abs(qGreen(p) - qGreen(q)) <= kChannelTolerance &&
           std::abs(qBlue(p) - qBlue(q)) <= kChannelTolerance;
  };
  for (int y = 0; y < a.height(); ++y) {
    auto* diff = reinterpret_cast<QRgb*>(c.difference.scanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      bool matched = false;
      // Looks for a match among the pixel itself and its eight neighbours in the control, stopping
      // at the first; positions outside the image are skipped, so a corner has four candidates.
      for (int dy = -1; dy <= 1 && !matched; ++dy)
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int u = x + dx, v = y + dy;
          matched = u >= 0 && v >= 0 && u < b.width() && v < b.height() && near(p, b.pixel(u, v));
        }
      // Maps grey 0 to 255 onto 170 to 255, pale enough for the red pixels to stand out.
      const int grey = qGray(p) / 3 + 170;
      diff[x] = matched ? qRgb(grey, grey, grey) : qRgb(255, 0, 0);
      c.differing += !matched;
    }
  }
  return c;
}

}  // namespace scenes
