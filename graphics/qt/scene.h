// Painting of a figure's scene with QPainter: the figure background, its axes in creation
// order with their children (lower ZData first, creation order among equals, texts above the
// rest; a clipped text is shown only when it lies wholly inside the plot box), and the
// objects drawn in "xor" erase mode on an overlay of their own. The same code paints the
// window, images, PDF, SVG and PostScript.
//
// Coordinates: the painter works in figure pixels with y downward (Qt's way); model
// positions (y upward from the lower-left) are flipped with the figure's pixel height.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <optional>
#include <string>

#include "graphics/object.h"

namespace gfx::qt {

// An RGB triple of the model as a colour; nullopt for "none" or an unusable value.
std::optional<QColor> modelColor(const Value& v);

// What to paint: everything (pictures and prints), the scene without the "xor" objects (the
// window's cached layer) or only those objects (the window's overlay).
enum class Layer { All, Scene, Overlay };

struct SceneOptions {
  std::optional<QColor> background;  // replaces the figure's Color (white hardcopies)
  Layer layer = Layer::All;
  bool antialias = true;
};

// The figure's pixel size (its Position in pixels).
QSize figurePixelSize(Handle fig);

// Paints the figure background (not on the overlay layer) and every axes.
void paintFigure(QPainter& p, Handle fig, const SceneOptions& options = {});
// Paints one axes of the layer: background, box, ticks and children; figHeight flips y.
void paintAxes(QPainter& p, Handle ax, double figHeight, const SceneOptions& options = {});
// Whether the object is drawn on the overlay (EraseMode "xor").
bool onOverlay(Handle h);

// A font for a model font name, size in pixels, weight and angle: "MS Sans Serif" and
// "Helvetica" become the platform's sans family, "FixedWidth" and "Courier" a fixed one.
QFont modelFont(const std::string& name, double sizePixels, bool bold, bool italic);
// Font size property in pixels (FontSize with FontUnits).
double fontPixels(const Object& o);

// TeX subset laid out into runs (\rightarrow, \leftarrow, \_, \\, _ and ^ with a char or a
// {group}); lines of runs.
struct TexRun {
  QString text;
  int shift = 0;  // -1 subscript, +1 superscript, 0 on the baseline
};
std::vector<std::vector<TexRun>> texLayout(const std::string& text, bool tex);

// The colour of row k (0-based, clamped) of a figure's colour map.
QColor colormapColor(Handle fig, double index0);

}  // namespace gfx::qt
