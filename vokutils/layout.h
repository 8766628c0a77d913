// The layout pass: sorting a window's frames into one table with their computed sizes, splitting
// every shown frame's rectangle among its shown child frames (with scrolling), and placing the
// frames, their borders, titles and close buttons and the objects linked to them.
//
// A pass starts from scratch: it reads every frame's settings again and sets every position,
// visibility and enabled state again. A window changes its layout by changing the application
// data of its frames and linked objects and calling vokresize.
//
// Implemented in vokutils/layout.cpp and vokutils/framesort.cpp (the frame table in layout order
// and the pixel sizes).
#pragma once

#include <optional>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// One record of the sorted frame table.
struct FrameRecord {
  rt::Value entries;  // 1x1 record of the frame's settings in storage order (pixelsize resolved)
  double level = 1;
  std::size_t parentindex = 0;  // 1-based position of the parent in the table, 0 for a tree top
  gfx::Handle handle = 0;
  std::vector<double> inborderpos, outborderpos;  // [x y w h], empty until the pass fills them
  bool activenode = false;
  std::optional<double> enablednode;  // absent for a frame whose own `active` is 0

  // Settings read from `entries`.
  double number(const char* name, double fallback = 0) const;
  std::vector<double> numbers(const char* name) const;
  std::vector<gfx::Handle> handles(const char* name) const;
  // Component k (0 width, 1 height); 0 when the entry is malformed.
  double pixelsize(int k) const;
  double normsize(int k) const;
};

struct FrameTable {
  std::vector<FrameRecord> frames;
  std::vector<double> parentindices;
};

// The table as a struct array (the fields of the settings, then level, parentindex, handle,
// inborderpos, outborderpos, activenode, enablednode); [] for an empty table.
rt::Value frameDataValue(const std::vector<FrameRecord>& frames);

// Sorts the layout frames of a window (the current one when hfig is 0): parents before children,
// siblings by ascending rank (ties keep the listing order), with shown and enabled states down the
// tree and NaN pixel sizes computed from the active child frames. Stores the table on the window
// as `FrameData`.
FrameTable voksortframes(gfx::Handle hfig = 0);

// The computed pixel size [width height] of a layout frame; [0 0] when it is not a layout frame
// of its window.
rt::Value vokpixelsize(gfx::Handle hframe);

// Lays out a window (the current one when hfig is 0). Does nothing for a window without frames.
void vokresize(gfx::Handle hfig = 0);

// Resizes the window of a tree-top frame to the frame's computed size, keeping the window's
// centre, and lays it out again.
void vokshrink(gfx::Handle hframe);

// Sizes and positions of children along one dimension: the length left after the fixed sizes is
// shared in proportion to the shares, or, without shares, spread as gaps (half a gap before the
// first child, whole gaps between, half after the last).
void BepaalPositie(const std::vector<double>& relsizes, const std::vector<double>& pixsizes,
                   double L, double W, std::vector<double>& framepos,
                   std::vector<double>& framesizes);

// Splits the inner rectangle of a shown frame among its shown children (their records in table
// order), driving the frame's scroll bar for a stack; fills the children's rectangles.
void SplitFrame(std::vector<FrameRecord*>& children, const FrameRecord& parent);

// The placement step for one record of the table (with its rectangles computed).
void PlotFrame(FrameRecord frame, const std::vector<FrameRecord>& frames);

struct Edges {
  double xmin, xmax, ymin, ymax;
};
Edges objectedges(const std::vector<double>& pos);

}  // namespace pelmora
