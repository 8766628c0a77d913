// The screenshot program: builds named scenes on the offscreen platform and writes each
// figure's window (menu bar and native controls included) to OUTDIR/<scene>.png.
//
//   render_scenes OUTDIR              every scene
//   render_scenes OUTDIR name ...     the named scenes
//   render_scenes OUTDIR --size WxH name ...
//                                     the named scenes with the first window (which must be
//                                     resizable) resized to W by H pixels, written as
//                                     OUTDIR/<scene>-WxH.png
//   render_scenes --list              the names
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/events.h"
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

struct WindowSize {
  int w = 0, h = 0;  // 0: the scene's own size
};

// Resizes a figure's client area to the size, keeping its lower-left corner, as a person
// dragging the window's corner would; the window's resize function lays it out anew.
void resize(gfx::Handle fig, const WindowSize& size) {
  if (gfx::get(fig, "Resize").toString() != "on")
    throw std::runtime_error("its window cannot be resized");
  gfx::resizeFigure(fig, size.w, size.h);
  settle();
}

int run(const std::string& out, const std::string& name, const scenes::Builder& build,
        const WindowSize& size) {
  gfx::resetModel();
  gfx::registerGraphicsFunctions();
  gfx::qt::install();
  int failed = 0;
  try {
    const std::vector<gfx::Handle> figs = build();
    settle();
    std::string stem = name;
    if (size.w > 0) {
      resize(figs.at(0), size);
      stem += "-" + std::to_string(size.w) + "x" + std::to_string(size.h);
    }
    for (std::size_t k = 0; k < figs.size(); ++k) {
      const std::string file =
          out + "/" + stem + (k == 0 ? "" : "-" + std::to_string(k + 1)) + ".png";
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
  WindowSize size;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &size.w, &size.h) != 2 || size.w <= 0 || size.h <= 0) {
        std::fprintf(stderr, "a size reads WxH, such as 800x560\n");
        return 2;
      }
      continue;
    }
    names.push_back(a);
  }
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
    failed |= run(out, name, it->second, size);
  }
  return failed;
}
