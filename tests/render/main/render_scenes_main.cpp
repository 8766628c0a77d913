// The screenshot program: builds named scenes on the offscreen platform and writes each
// figure's window (menu bar and native controls included) to OUTDIR/<scene>.png.
//
//   render_scenes OUTDIR              every scene
//   render_scenes OUTDIR name ...     the named scenes
//   render_scenes OUTDIR --size WxH name ...
//                                     the named scenes with the first window (which must be
//                                     resizable) resized to W by H pixels, written as
//                                     OUTDIR/<scene>-WxH.png
//   render_scenes --update CONTROLDIR [name ...]
//                                     writes the control images of the render checks for the
//                                     named scenes, or for the whole control set: each scene
//                                     and its resized pictures (a name may also be one
//                                     picture's file name, such as mainwindow-sample-1600x600)
//   render_scenes --list              the names
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kit/pinned_fonts.h"
#include "render/scenes/pictures.h"
#include "render/scenes/scene.h"

namespace {

// Writes the entry's pictures, in control form when `control`; 0 when all went well.
int write(const std::string& out, const scenes::Entry& e, bool control) {
  try {
    for (const scenes::Picture& p : scenes::render(e)) {
      const std::string file = out + "/" + p.file + ".png";
      const QImage img = control ? scenes::controlForm(p.image) : p.image;
      if (!img.save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
      }
      std::printf("%s\n", file.c_str());
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "scene %s: %s\n", e.scene.c_str(), ex.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: render_scenes OUTDIR [--size WxH] [scene ...] | --update CONTROLDIR "
                 "[scene ...] | --list\n");
    return 2;
  }
  if (std::string(argv[1]) == "--list") {
    for (const auto& [name, build] : scenes::all()) std::printf("%s\n", name.c_str());
    return 0;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::pinFonts();
  QApplication app(argc, argv);
  const bool update = std::string(argv[1]) == "--update";
  if (update && argc < 3) {
    std::fprintf(stderr, "--update needs the folder of the control images\n");
    return 2;
  }
  const std::string out = argv[update ? 2 : 1];
  QDir().mkpath(QString::fromStdString(out));
  std::vector<std::string> names;
  scenes::Entry sized;
  for (int i = update ? 3 : 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (!update && a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &sized.w, &sized.h) != 2 || sized.w <= 0 ||
          sized.h <= 0) {
        std::fprintf(stderr, "a size reads WxH, such as 800x560\n");
        return 2;
      }
      continue;
    }
    names.push_back(a);
  }
  int failed = 0;
  if (update) {
    // Control images come from the one platform the checks run on.
    const std::string differs = scenes::platformDifference();
    if (!differs.empty()) {
      std::fprintf(stderr, "not writing control images: %s\n", differs.c_str());
      return 1;
    }
    std::vector<bool> used(names.size(), false);
    for (const scenes::Entry& e : scenes::controlSet()) {
      bool wanted = names.empty();
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == e.scene || names[k] == e.stem()) wanted = used[k] = true;
      if (wanted) failed |= write(out, e, true);
    }
    for (std::size_t k = 0; k < names.size(); ++k)
      if (!used[k]) {
        std::fprintf(stderr, "no scene or picture named %s (--list shows them)\n",
                     names[k].c_str());
        failed = 1;
      }
    return failed;
  }
  if (names.empty())
    for (const auto& [name, build] : scenes::all()) names.push_back(name);
  for (const std::string& name : names) {
    if (!scenes::all().count(name)) {
      std::fprintf(stderr, "no scene named %s (--list shows them)\n", name.c_str());
      failed = 1;
      continue;
    }
    failed |= write(out, {name, sized.w, sized.h}, false);
  }
  return failed;
}
