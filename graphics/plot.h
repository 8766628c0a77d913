// High-level plotting into axes: labels, lines from data and line style strings, and bars.
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"

namespace gfx {

// title([ax,] text, pairs...), xlabel(...), ylabel(...): set the axes' label text object and
// return it.
Handle title(const ValueList& args);
Handle xlabel(const ValueList& args);
Handle ylabel(const ValueList& args);

// plot([ax,] y) / plot([ax,] x, y[, style], x2, y2[, style2] ..., pairs...): one line per column
// of y. The axes' contents are replaced unless NextPlot is "add" (visible children are deleted
// and automatic limits restored). Colours follow ColorOrder unless the style names one.
std::vector<Handle> plot(const ValueList& args);

// A line style string such as "r--o": colour, line style and marker.
struct LineSpec {
  Value color;  // empty when not given
  std::string lineStyle, marker;
};
LineSpec parseLineSpec(const std::string& style);  // raises for what is no line style
bool isLineSpec(const std::string& style);

// hist(y, bins): counts of y in bins given as a number (equal bins over the data range) or as
// centres. Values beyond the outer centres count in the outer bins; NaN is not counted.
void histCounts(const Value& y, const Value& bins, std::vector<double>& counts,
                std::vector<double>& centers);
// Draws counts as bars (one patch, one column of XData/YData per bar) in axes, as hist does
// without outputs; returns the patch.
Handle histBars(Handle ax, const std::vector<double>& centers, const std::vector<double>& counts);

}  // namespace gfx
