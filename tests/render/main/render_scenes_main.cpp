// The screenshot program: builds named scenes on the offscreen platform and writes each
// figure's window (menu bar and native controls included) to OUTDIR/<scene>.png.
//
//   render_scenes OUTDIR              every scene
//   render_scenes OUTDIR name ...     the named scenes
//   render_scenes --list              the names
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/render.h"
#include "graphics/register.h"
#include "render/scenes/scene.h"

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  gfx::qt::syncWindows();
}

QImage picture(gfx::Handle fig) {
  if (QWidget* w = gfx::qt::figureWindow(fig)) {
    w->show();
    settle();
    return w->grab().toImage();
  }
  return gfx::qt::renderFigure(fig);
}

int run(const std::string& out, const std::string& name, const scenes::Builder& build) {
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  gfx::qt::install();
  int failed = 0;
  try {
    const std::vector<gfx::Handle> figs = build();
    settle();
    for (std::size_t k = 0; k < figs.size(); ++k) {
      const std::string file =
          out + "/" + name + (k == 0 ? "" : "-" + std::to_string(k + 1)) + ".png";
      if (!picture(figs[k]).save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        failed = 1;
      } else {
        std::printf("%s\n", file.c_str());
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scene %s: %s\n", name.c_str(), e.what());
    failed = 1;
  }
  gfx::qt::uninstall();
  gfx::resetModel();
  settle();
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_scenes OUTDIR [scene ...] | --list\n");
    return 2;
  }
  if (std::string(argv[1]) == "--list") {
    for (const auto& [name, build] : scenes::all()) std::printf("%s\n", name.c_str());
    return 0;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string out = argv[1];
  QDir().mkpath(QString::fromStdString(out));
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
  if (names.empty())
    for (const auto& [name, build] : scenes::all()) names.push_back(name);
  int failed = 0;
  for (const std::string& name : names) {
    const auto it = scenes::all().find(name);
    if (it == scenes::all().end()) {
      std::fprintf(stderr, "no scene named %s (--list shows them)\n", name.c_str());
      failed = 1;
      continue;
    }
    failed |= run(out, name, it->second);
  }
  return failed;
}
