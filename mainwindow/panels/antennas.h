// The antenna displays of the main window: the antenna check box, the antenna list and the ring
// and sector list of the first selected antenna, the antennas with their rings and sector
// boundaries on the map (tag "antenna"), and the selected ring sector with the candidate points
// of the network that fall into it (tag "ant_indic").
//
// The antenna panel's controls are found by tag in the main window: the check box
// "antennashow", the multi-selection list "listantenna" and the single-selection list
// "sectorantenna", whose user data holds one row [antenna, ring, sector] per line.
#pragma once

#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "runtime/value.h"

namespace pelmora {

// The check box shows the GUI option `antennashow`.
void showAntennaButton(RefreshContext& c);
// The antenna list (row number and the six columns of the table, whole numbers) and the ring and
// sector list of the first selected antenna ("TID=%2d SECTOR=%2d", ring-major), selections kept
// valid.
void showAntennaLists(RefreshContext& c);
// Deletes the antenna objects and, when `antennashow` is 1, draws the antennas on the map
// (drawAntennaMap).
void drawAntennas(RefreshContext& c);
// Draws what the map axes `hax` show of the antennas of `antennadata` (tag "antenna"): the
// marker of each antenna in view, with the box label "GSM LOC: %d", as a line object of its
// own (beyond 2,000 antennas in view, too many to tell apart, all markers as one line object
// without labels: zooming in brings them back); the rings and the sector boundaries (for antennas
// of more than one sector) that reach into the view as two polylines broken by NaN (width 0.5 and
// 2, hit test off), each ring a polygon whose chords stay within one pixel of the circle. Axes
// whose limits follow their data, and tables of up to 2,000 antennas, show every antenna; beyond,
// the cost grows with what is in view, not with the table.
void drawAntennaMap(gfx::Handle hax, const rt::Value& antennadata);
// Draws the antennas again for the view of the map axes `hax` of the main window, from its
// workspace and GUI options: the zoom tool's move action calls it after every change of view.
void redrawAntennasInView(gfx::Handle hax);
// Deletes the sector overlay and, when `antennashow` is 1 and a ring sector is selected, draws its
// outline, the antenna's marker and the candidate points of the network whose nearest antenna,
// ring and sector are the selected ones.
void drawAntennaSector(RefreshContext& c);

// The candidate points (rows x, y) of the network record `network` in ring `t`, sector `s` of
// antenna row `a` (1-based) of `antennadata`: points every `maxgap` metres along the links that
// touch the square around the ring's outer circle (500,000 at most), kept when their nearest
// antenna, ring and sector are (a, t, s). An n x 2 matrix, 0 x 2 when none.
rt::Value ringSectorPoints(const rt::Value& network, const rt::Value& antennadata, double a,
                           double t, double s, double maxgap);

// Block "antenna": the lists, and the antennas on the map unless the network drawing of the same
// refresh draws them again ("antenna:map" is drawAntennas).
void antennaBlock(RefreshContext& c);
// Block "antennaselect": the sector overlay, unless the network drawing of the same refresh
// draws it again ("antennaselect:map" is drawAntennaSector).
void antennaSelectBlock(RefreshContext& c);

}  // namespace pelmora
