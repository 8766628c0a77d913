// The DXF reader: polylines (POLYLINE / VERTEX / SEQEND entities of an ASCII drawing) on layers
// whose names begin with "SHP_PO" become polygons, on layers beginning with "SHP_LI" lines;
// everything else is passed over. The points are grouped by vertex count into int32 matrices
// with a bounding box per polyline (the group records of backgroundmap/map/topdata.h).
//
// The file is read as (group code, value) pairs streamed through a fixed buffer: an entity
// starts at code 0, its layer is its code 8 and a vertex's coordinates are codes 10 and 20,
// whatever other codes an entity holds and in whatever order. Names are compared by their
// leading characters, case-sensitively: six for the layer prefixes, "POLYLINE" at the start of
// an entity name (so LWPOLYLINE is not read), "VERTEX" and "SEQEND".
//
// What a polyline contributes:
// - its own layer writes a separator into the point list of its kind; a polyline on any other
//   layer prints "NOT RECOGNIZED: <layer>" once and its vertices are passed over;
// - each vertex goes to the list of its own layer's kind;
// - polylines of two points or fewer are dropped when the lists are grouped;
// - a POLYLINE before the previous one's SEQEND starts a new polyline.
// A coordinate value that is not exactly one finite number whose nearest whole number (halves
// away from zero) fits in 32 bits ends the read with an error naming the line.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

struct Dxf2matResult {
  rt::Value dxfdata;  // multiline, multipatch; not to be used when ok is false
  bool ok = false;
};

// Converts the DXF file `infile` with a progress window titled by the text `import_dxf` of the
// text table D. A file that cannot be opened gives ok false at once, with nothing shown. Any
// failure while reading (a bad coordinate, the end of the file inside a point or before a
// polyline's layer, the progress window closed by the user) prints "ER IS EEN FOUT OPGETREDEN"
// and the error's text and gives ok false. Console lines while reading: "NOT RECOGNIZED: %s",
// "Number of patch points Np=%d" and "Number of line points Nl=%d" when a point makes the row
// count (separators included, plus one) a multiple of 1000, "No polylines on SHP_PO or SHP_LI
// layers found" when neither list received anything, and "INLEZEN VOLTOOID".
Dxf2matResult dxf2mat(const std::string& infile, const rt::Value& D);

// The group array of a point list: rows (x, y) in which rows with x NaN separate polylines.
// [] when no polyline has more than two points. Raises for a coordinate that does not round to
// a 32-bit integer.
rt::Value get_multipatch(const rt::Value& xy);
// One group: the polylines of L points starting at the 1-based rows `begins` of x and y.
rt::Value get_multipatch_level(const rt::Value& x, const rt::Value& y, double L,
                               const rt::Value& begins);

}  // namespace pelmora
