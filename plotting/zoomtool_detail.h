// Shared by the zoom tool's actions and its mouse gestures; not for other callers.
#pragma once

#include <utility>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora::zoomdetail {

// The view before an action, for the exit steps to compare against.
struct Entry {
  gfx::Handle ax = 0;
  rt::Value zm;
  rt::Value before;  // 1 by 4
};

rt::Value limitsRow(gfx::Handle ax);
// Raises "zoomtool: axes %s carry no zoom tool" without a record.
Entry entryaction(gfx::Handle ax);
void exitaction(Entry& e);
// Runs a stored command: a text as a statement (blank: nothing), a reference or a cell
// {f, extras...} as f(source, event, extras...).
void runCommand(const rt::Value& c, const rt::Value& source = {}, const rt::Value& event = {});
bool hasCommand(const rt::Value& zm, const char* name);
bool fixedAspect(const rt::Value& zm);

// The two lines of the fixed-aspect box (in "xor" erase mode), and their drawing for the
// dragged corner at the axes' current point: line 1 the box of height/width `ratio` at z
// 9999, line 2 the rectangle from (sx, sy).
std::pair<gfx::Handle, gfx::Handle> boxLines(gfx::Handle ax, const rt::Value& colour);
void drawBoxLines(gfx::Handle ax, double sx, double sy, double ratio, gfx::Handle l1,
                  gfx::Handle l2);

void back(gfx::Handle ax);
void maximise(gfx::Handle ax);
void setLimits(gfx::Handle ax, const rt::Value& xlim, const rt::Value& ylim);

}  // namespace pelmora::zoomdetail
