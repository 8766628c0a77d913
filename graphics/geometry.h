// Units, positions, axes mapping, automatic limits and text extents.
//
// Positions are [left bottom width height] with y upward from the lower-left corner of the
// parent (figures: of the screen). Conversions between units keep the object where it is:
//   pixels      1 pixel
//   normalized  the parent's width / height in pixels (zero-based: x / width)
//   points      ScreenPixelsPerInch / 72 pixels
//   inches      ScreenPixelsPerInch pixels;  centimeters  ScreenPixelsPerInch / 2.54 pixels
//   characters  the font metrics' character cell (default 5 by 13 pixels)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/object.h"

namespace gfx {

struct Size2 {
  double w = 0, h = 0;
};

// Measures texts. The display layer installs the toolkit's metrics; the default is a fixed
// approximation so that tests are deterministic: with em = the font size in pixels (points
// times ScreenPixelsPerInch / 72), every character is 0.6 em wide and every line 1.2 em high;
// a character cell ("characters" units) is 5 by 13 pixels.
class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual Size2 textSize(const std::vector<std::u16string>& lines, const std::string& fontName,
                         double sizePixels, bool bold) = 0;
  virtual Size2 characterCell() = 0;
  // What the control needs to show `lines` lines of text measuring `text`: its Extent. The
  // approximation (and any style the toolkit draws without chrome) is the text itself; a
  // toolkit reports the height its buttons, check boxes and list rows need.
  virtual Size2 controlSize(const Object& control, Size2 text, std::size_t lines) {
    (void)control, (void)lines;
    return text;
  }
};

class ApproximateFontMetrics : public FontMetrics {
 public:
  Size2 textSize(const std::vector<std::u16string>& lines, const std::string& fontName,
                 double sizePixels, bool bold) override;
  Size2 characterCell() override { return {5, 13}; }
};

FontMetrics& fontMetrics();
void setFontMetrics(std::shared_ptr<FontMetrics> m);  // nullptr restores the approximation

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// The window system's frame around a figure's client area (its Position), in pixels: borders,
// title bar and, when present, the menu bar and the toolbar above the client area.
struct Decorations {
  double left = 0, right = 0, bottom = 0, top = 0;
};

// Where decorations come from. The display layer measures its real windows; the default is a
// fixed set of sizes (below) so that placement computed headless is deterministic.
class WindowFrames {
 public:
  virtual ~WindowFrames() = default;
  virtual Decorations decorations(Handle fig) = 0;
};

// The sizes of the fixed approximation: one border width for the left, right and bottom edges,
// the title bar with the top border, and what a menu bar and a toolbar add above the client area.
struct DecorationSizes {
  double border = 4, title = 23, menu = 20, toolbar = 27;
};
void setDecorationSizes(const DecorationSizes& s);
DecorationSizes decorationSizes();

WindowFrames& windowFrames();
void setWindowFrames(std::shared_ptr<WindowFrames> f);  // nullptr restores the approximation

// Whether a figure shows a menu bar (MenuBar "figure", or menus of its own) and a toolbar
// (ToolBar "figure", or "auto" with the standard menu bar and no controls).
bool figureHasMenuBar(Handle fig);
bool figureHasToolBar(Handle fig);
// The fixed approximation's decorations of a figure as its bars are set.
Decorations fixedDecorations(Handle fig);
// A figure's outer rectangle, decorations included, in pixels.
Rect outerPixelPosition(Handle fig);

// Pixels per unit along x and y for a unit name inside a parent of the given pixel size.
Size2 unitScale(const std::string& units, Size2 parentPixels);
// Converts a 4-element position between units within a parent of the given pixel size.
Value convertPosition(const Value& pos, const std::string& from, const std::string& to,
                      Size2 parentPixels);
// Size in pixels of what an object's Position is relative to (screen, figure, ...).
Size2 parentPixelSize(Handle h);
// An object's Position in pixels relative to its parent.
Rect pixelPosition(Handle h);

// The plot box of axes in figure pixels and the limits it shows.
struct AxesMap {
  Rect box;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  // limits (log10 of them for log scales)
  bool logX = false, logY = false;
  bool revX = false, revY = false;
  double toPixelX(double x) const;
  double toPixelY(double y) const;
  double toDataX(double px) const;
  double toDataY(double py) const;
};
AxesMap axesMap(Handle ax);

// Limits as XLim/YLim read in automatic mode: the visible children's data range rounded
// outward to a tick step of 1, 2 or 5 times a power of ten ([0 1] when there are no data).
Value autoLimits(Handle ax, char axis);
Value autoTicks(const Value& lim, bool log);

// Text extents: the lines a text shows after TeX interpretation, and Extent properties.
std::u16string texToPlain(std::string_view tex);
Value textExtent(const Object& o);
Value controlExtent(const Object& o);
// A text object's anchor point in figure pixels.
bool textAnchorPixels(const Object& o, double& px, double& py);

}  // namespace gfx
