#!/usr/bin/env python3
"""Writes the drawings of the sample study area's background map as small ASCII DXF files.

Usage: scripts/make_sample_map.py <output folder>

Two drawings over the study area of tests/data/pipeline (x 100000..107000 m, y 400000..407000 m):
  studyarea_water.dxf   a lake (polygon layer SHP_PO_water), a river and a canal (SHP_LI_water)
  studyarea_groen.dxf   three woods and a park (polygon layer SHP_PO_groen)
Every polyline is written as POLYLINE / VERTEX / SEQEND, the form the background-map import
reads. scripts/make_sample_workspace converts them through the setup window into
samples/studyarea.top; the shapes are drawn here from a few numbers, so the files are the same
on every run.
"""
import math
import os
import sys


def polyline(layer, points):
    out = ["0", "POLYLINE", "8", layer, "66", "1"]
    for x, y in points:
        out += ["0", "VERTEX", "8", layer, "10", "%.1f" % x, "20", "%.1f" % y, "30", "0.0"]
    out += ["0", "SEQEND"]
    return out


def drawing(polylines):
    out = ["0", "SECTION", "2", "ENTITIES"]
    for layer, points in polylines:
        out += polyline(layer, points)
    out += ["0", "ENDSEC", "0", "EOF"]
    return "\n".join(out) + "\n"


def blob(cx, cy, rx, ry, n, wobble, phase):
    """A closed, slightly irregular oval of n points (the first point repeated at the end)."""
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        f = 1 + wobble * math.sin(3 * a + phase)
        pts.append((round(cx + rx * f * math.cos(a)), round(cy + ry * f * math.sin(a))))
    return pts + [pts[0]]


def meander(x0, y0, x1, y1, step, amplitude, waves):
    """A line from (x0, y0) to (x1, y1) that swings sideways `waves` times."""
    length = math.hypot(x1 - x0, y1 - y0)
    n = max(3, int(length // step) + 1)
    nx, ny = -(y1 - y0) / length, (x1 - x0) / length
    pts = []
    for i in range(n):
        t = i / (n - 1)
        s = amplitude * math.sin(waves * 2 * math.pi * t)
        pts.append((round(x0 + t * (x1 - x0) + s * nx), round(y0 + t * (y1 - y0) + s * ny)))
    return pts


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    water = [
        ("SHP_PO_water", blob(105300, 405600, 700, 420, 24, 0.12, 0.5)),
        ("SHP_PO_water", blob(100900, 406300, 260, 180, 12, 0.10, 1.5)),
        ("SHP_LI_water", meander(99500, 401300, 107500, 402900, 250, 260, 3)),
        ("SHP_LI_water", [(102600, 399500), (102650, 401500), (102700, 403500),
                          (102750, 405500), (102800, 407500)]),
    ]
    groen = [
        ("SHP_PO_groen", blob(101200, 403900, 650, 500, 20, 0.18, 0.0)),
        ("SHP_PO_groen", blob(104200, 400700, 900, 380, 20, 0.15, 2.0)),
        ("SHP_PO_groen", blob(106300, 404200, 350, 600, 16, 0.20, 1.0)),
        ("SHP_PO_groen", [(103300, 405900), (104100, 405900), (104100, 406500),
                          (103300, 406500), (103300, 405900)]),
    ]
    for name, lines in (("studyarea_water.dxf", water), ("studyarea_groen.dxf", groen)):
        with open(os.path.join(folder, name), "w", newline="\n") as f:
            f.write(drawing(lines))


if __name__ == "__main__":
    main()
