// The model made visible: one top-level Qt widget per figure, its controls as Qt widgets, its
// uimenus as a menu bar, its axes painted on a canvas beneath the controls. The windows follow
// the model through ModelListener (changes are gathered and applied on the next pass of the
// event loop, at drawnow, or when syncWindows() is called); what the user does goes back
// through the model's event entry points.
//
// model_listener.cpp implements installation, the listener and the look-ups of widgets;
// figure_window.cpp implements the geometry conversions and the windows themselves
// (figure_window.h).
//
// Geometry: model positions are [left bottom width height] with y upward. A figure's Position
// is its client area (below the menu bar) on a screen whose lower-left pixel is (1, 1); a
// control's Position is relative to the figure's lower-left corner (0, 0).
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QRect>
#include <QWidget>
#include <string>

#include "graphics/geometry.h"
#include "graphics/object.h"

namespace gfx::qt {

// Installs the realisation into the model (listener, Qt font metrics, Qt event loop and clock,
// Qt dialogs, the printer, the "icon" function) and sets the root's ScreenSize and
// ScreenPixelsPerInch from the primary screen. A QApplication must exist.
void install();
// Removes what install() put in place and closes every window (the model keeps its objects).
void uninstall();
bool installed();

// Applies every pending model change to the windows now.
void syncWindows();

// Widgets of the realisation (nullptr when the object has none).
QWidget* figureWindow(Handle fig);
QWidget* figureCanvas(Handle fig);
QWidget* controlWidget(Handle control);
QMenuBar* figureMenuBar(Handle fig);
QAction* menuAction(Handle item);
// How many times the canvas of a figure repainted the cached scene of an axes (for tests of
// the overlay: moving an "xor" object leaves the count unchanged).
int sceneRepaints(Handle fig);

// The one place where model and Qt geometry meet.
QRect figureRectToQt(const Rect& modelPosition, double screenHeight);
Rect figureRectFromQt(const QRect& qtRect, double screenHeight);
QRect controlRectToQt(const Rect& modelPosition, double figureHeight);

// Sets a figure window's icon from an icon file; raises when the file cannot be read.
void setFigureIcon(Handle fig, const std::string& file);

}  // namespace gfx::qt
