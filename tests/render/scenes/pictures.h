// Pictures of the scenes as the screenshot program writes them and the render checks compare
// them with the stored control images (tests/render/control/<stem>.png).
//
// The control set is every scene at its own window size, and the scenes of sizedScenes() again
// with their first window resized. Control images hold their colours on a palette of 256 (the
// 40 commonest colours of the picture exactly, the others to within 25 levels a channel), which
// keeps the whole set at a few hundred kilobytes; a picture
// matches its control image when at most a few pixels differ by more than the tolerance from
// every pixel around them in the control, so that antialiasing that moves an edge by a pixel
// passes and a panel moved by a few pixels does not.
#pragma once

#include <QImage>
#include <ostream>
#include <string>
#include <vector>

namespace scenes {

// One picture of the control set: a scene, resized when w and h are given.
struct Entry {
  std::string scene;
  int w = 0, h = 0;
  // The file name without ".png": the scene's name, with "-WxH" for a resized one.
  std::string stem() const;
};
// Names the entry in test reports.
void PrintTo(const Entry& e, std::ostream* os);

// The resizable scenes pictured again at other window sizes: the main window small and large.
const std::vector<Entry>& sizedScenes();
// Every scene at its own size, then sizedScenes().
std::vector<Entry> controlSet();

struct Picture {
  std::string file;  // stem, stem-2, stem-3, ... for the scene's further windows
  QImage image;
};

// Builds the entry's scene on a fresh model with the Qt realisation installed (a QApplication
// on the offscreen platform must exist), resizes its first window when the entry has a size,
// as a person dragging its corner would, and pictures every window it returns, menu bar and
// native controls included. Raises when the scene fails or its window cannot be resized.
std::vector<Picture> render(const Entry& entry);

// What the offscreen platform must offer for pictures to be the same everywhere: its screen
// (windows sized from the screen depend on it) and the packaged fonts. Empty when it does;
// otherwise what differs.
std::string platformDifference();

// The picture as a control image stores it: on its palette of 256 colours.
QImage controlForm(const QImage& picture);

// How a picture compares with its control image.
struct Comparison {
  bool sameSize = false;
  int differing = 0;  // pixels that no pixel around them in the control matches
  int allowed = 0;    // how many may differ
  QImage difference;  // the picture dimmed, differing pixels in red
  bool matches() const { return sameSize && differing <= allowed; }
};
// Per channel, a picture's pixel matches a control pixel that lies within this many levels.
constexpr int kChannelTolerance = 64;
Comparison compare(const QImage& picture, const QImage& control);

}  // namespace scenes
