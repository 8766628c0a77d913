// The fonts of the offscreen renders, pinned: fontconfig is given a configuration of its own
// that knows only the fonts of fonts-dejavu-core (scripts/packages.sh), so that the sans-serif
// and fixed-width faces and their rendering do not follow whatever other fonts the machine has.
// Call before the QApplication is made; an FONTCONFIG_FILE already set is left alone.
// Header-only.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

namespace testkit {

// Fontconfig aliases that send each generic name to one family.
inline std::string aliases(const std::string& family, std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names)
    out += std::string("  <alias binding=\"same\"><family>") + n + "</family><prefer><family>" +
           family + "</family></prefer></alias>\n";
  return out;
}

inline void pinFonts() {
  if (std::getenv("FONTCONFIG_FILE")) return;
  const std::string dir = "/tmp/pelmora_fonts_" + std::to_string(getuid());
  const std::string conf = dir + ".conf";
  // Written under a name of this process and renamed into place: test programs start many at
  // once, and none may read a half-written file.
  const std::string part = conf + "." + std::to_string(getpid());
  {
    std::ofstream f(part, std::ios::trunc);
    f << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
         "  <cachedir>"
      << dir << "-cache</cachedir>\n"
      << aliases("DejaVu Sans", {"sans-serif", "Sans Serif", "Sans"})
      << aliases("DejaVu Serif", {"serif", "Serif"})
      << aliases("DejaVu Sans Mono", {"monospace", "Monospace"}) << "</fontconfig>\n";
  }
  std::rename(part.c_str(), conf.c_str());
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

}  // namespace testkit
