// The controls of a figure as Qt widgets: for each style one builder, which makes the widget and
// connects its signals to the model's entry points, and one sync, which shows the model's state
// of the control in the widget.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "graphics/object.h"

namespace gfx::qt {

// A control's widget and the style and line mode it was built for.
struct ControlView {
  std::string style;
  bool multiLine = false;
  QPointer<QWidget> widget;
};

// Builds the widget of control h on canvas when the view has none, then brings it in line with
// the model: position, enable state, colours, font and tooltip for every style, then what its
// style shows, then its visibility. While `applying` is true (the window writes the model into
// its widgets) the widgets' signals do not reach the model.
void syncControl(Handle h, ControlView& v, QWidget* canvas, const bool& applying);

}  // namespace gfx::qt
