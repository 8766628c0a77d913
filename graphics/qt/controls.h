// The controls of a figure as Qt widgets: for each style one builder, which makes the widget and
// connects its signals to the model's entry points, and one sync, which shows the model's state
// of the control in the widget.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "graphics/geometry.h"
#include "graphics/object.h"

namespace gfx::qt {

// A control's widget and the style and line mode it was built for; for a list box, the
// ListboxTop last shown and the selection last shown (a list scrolls to its selected row when
// the selection changes, and to ListboxTop when that changes).
struct ControlView {
  std::string style;
  bool multiLine = false;
  QPointer<QWidget> widget;
  int shownTop = -1;
  std::vector<int> shownSelection;
};

// What the widgets need to show a control's text: the Extent that the realisation reports for
// a control whose `lines` lines of text measure `text`. Push and toggle buttons, check boxes and
// radio buttons get the height that the style draws them in (their size hint's height), list
// boxes the style's row height for every row and their frame, and a text on a background of its
// own (a legend's coloured label) the margins that keep its text off the edges.
Size2 controlNeeds(const Object& control, Size2 text, std::size_t lines);

// Builds the widget of control h on canvas when the view has none, then brings it in line with
// the model: position, enable state, colours, font and tooltip for every style, then what its
// style shows, then its visibility. While `applying` is true (the window writes the model into
// its widgets) the widgets' signals do not reach the model.
void syncControl(Handle h, ControlView& v, QWidget* canvas, const bool& applying);

}  // namespace gfx::qt
