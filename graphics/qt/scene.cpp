#include "graphics/qt/scene.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/geometry.h"
#include "graphics/model_state.h"

namespace gfx::qt {

using namespace gfx::detail;

namespace {

double screenPpi() {
  const double ppi = raw(*object(0), "ScreenPixelsPerInch").numAt0(0);
  return ppi > 0 ? ppi : 96;
}

double pointsToPixels(double pt) {
  return pt * screenPpi() / 72.0;
}

bool isLabelText(const Object& ax, Handle h) {
  for (const char* w : {"Title", "XLabel", "YLabel"}) {
    const Value& v = raw(ax, w);
    if (v.numel() == 1 && v.numAt0(0) == h) return true;
  }
  return false;
}

// Data to painter coordinates of one axes, with a fast path for linear scales.
struct Mapper {
  AxesMap m;
  double figH = 0;
  double ax = 1, bx = 0, ay = 1, by = 0;
  explicit Mapper(Handle axes, double h) : m(axesMap(axes)), figH(h) {
    if (!m.logX) {
      const double f = m.box.w / (m.x1 - m.x0);
      ax = m.revX ? -f : f;
      bx = m.revX ? m.box.x + m.box.w + m.x0 * f : m.box.x - m.x0 * f;
    }
    if (!m.logY) {
      const double f = m.box.h / (m.y1 - m.y0);
      // painter y = figH - pixelY
      ay = m.revY ? f : -f;
      by = m.revY ? figH - (m.box.y + m.box.h) - m.y0 * f : figH - m.box.y + m.y0 * f;
    }
  }
  double x(double v) const { return m.logX ? m.toPixelX(v) : ax * v + bx; }
  double y(double v) const { return m.logY ? figH - m.toPixelY(v) : ay * v + by; }
  QPointF pt(double vx, double vy) const { return {x(vx), y(vy)}; }
  QRectF box() const { return {m.box.x, figH - m.box.y - m.box.h, m.box.w, m.box.h}; }
};

std::vector<double> doubles(const Value& v) {
  if (!v.isDenseNumberLike() || v.isChar()) return {};
  if (v.isDouble()) return {v.data<double>(), v.data<double>() + v.numel()};
  return v.toDoubles();
}

Qt::PenStyle penStyle(const std::string& s) {
  if (s == "--") return Qt::DashLine;
  if (s == ":") return Qt::DotLine;
  if (s == "-.") return Qt::DashDotLine;
  if (s == "none") return Qt::NoPen;
  return Qt::SolidLine;
}

QPen modelPen(const QColor& c, double lineWidthPoints, const std::string& style) {
  QPen pen(c);
  pen.setWidthF(std::max(1.0, pointsToPixels(lineWidthPoints)));
  pen.setStyle(penStyle(style));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void drawMarker(QPainter& p, const std::string& mk, const QPointF& c, double s) {
  const double r = s / 2;
  if (mk == ".") {
    p.drawEllipse(c, std::max(1.0, r / 3), std::max(1.0, r / 3));
  } else if (mk == "o") {
    p.drawEllipse(c, r, r);
  } else if (mk == "x") {
    p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
    p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
  } else if (mk == "+") {
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  } else if (mk == "*") {
    drawMarker(p, "+", c, s);
    drawMarker(p, "x", c, s * 0.75);
  } else if (mk == "s" || mk == "square") {
    p.drawRect(QRectF(c.x() - r, c.y() - r, s, s));
  } else {
    QPolygonF poly;
    auto star = [&](int points, double inner) {
      for (int i = 0; i < 2 * points; ++i) {
        const double a = -M_PI / 2 + i * M_PI / points;
        const double rr = i % 2 ? r * inner : r;
        poly << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
      }
    };
    if (mk == "d" || mk == "diamond") {
      poly << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y()) << QPointF(c.x(), c.y() + r)
           << QPointF(c.x() - r, c.y());
    } else if (mk == "^") {
      poly << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y() + r)
           << QPointF(c.x() - r, c.y() + r);
    } else if (mk == "v") {
      poly << QPointF(c.x(), c.y() + r) << QPointF(c.x() + r, c.y() - r)
           << QPointF(c.x() - r, c.y() - r);
    } else if (mk == "<") {
      poly << QPointF(c.x() - r, c.y()) << QPointF(c.x() + r, c.y() - r)
           << QPointF(c.x() + r, c.y() + r);
    } else if (mk == ">") {
      poly << QPointF(c.x() + r, c.y()) << QPointF(c.x() - r, c.y() - r)
           << QPointF(c.x() - r, c.y() + r);
    } else if (mk == "p" || mk == "pentagram") {
      star(5, 0.4);
    } else if (mk == "h" || mk == "hexagram") {
      star(6, 0.55);
    } else {
      return;
    }
    p.drawPolygon(poly);
  }
}

// Many markers of one look on an unscaled painter: the marker is painted once into a small
// image and stamped at every point, which costs a blit instead of a rasterised shape each.
// Returns false when the painter's transform or composition asks for the shapes themselves.
// `view` is the painter's clip rectangle, or its whole window when it does not clip.
bool stampMarkers(QPainter& p, const std::string& mk, const std::vector<QPointF>& pts,
                  const std::vector<unsigned char>& ok, const QRectF& cull, const QRectF& view,
                  double size) {
  if (p.transform().type() > QTransform::TxTranslate ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const double pad = p.pen().style() == Qt::NoPen ? 2 : p.pen().widthF() + 2;
  // The stamp holds what the marker covers: a point marker is a third of its size across.
  const double extent = mk == "." ? 2 * std::max(1.0, size / 6) : size;
  const int side = int(std::ceil(extent + 2 * pad)) | 1;  // odd: the centre is a pixel centre
  QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
  stamp.fill(Qt::transparent);
  {
    QPainter sp(&stamp);
    sp.setRenderHints(p.renderHints());
    sp.setPen(p.pen());
    sp.setBrush(p.brush());
    drawMarker(sp, mk, QPointF(side / 2.0, side / 2.0), size);
  }
  // Only the stamp's inked pixels are blended: a transparent pixel leaves what lies beneath
  // as it is, and most of a small marker's square is transparent.
  int top = side, bottom = -1, left = side, right = -1;
  for (int y = 0; y < side; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(stamp.constScanLine(y));
    for (int x = 0; x < side; ++x)
      if (row[x] != 0) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  }
  if (bottom < 0) return true;
  const QImage ink = stamp.copy(left, top, right - left + 1, bottom - top + 1);
  const int dx = left - side / 2, dy = top - side / 2;
  // A stamp of opaque and transparent pixels only (no antialiasing) drawn over an image with
  // SourceOver puts its opaque pixels in place of what lies beneath and leaves the rest: where
  // it lies wholly inside the clip, those pixels are written straight into the image. A margin
  // of one pixel inside the clip's edges leaves the stamps that touch them to the painter,
  // whichever way it rounds those edges.
  QImage* target = p.device() && p.device()->devType() == QInternal::Image
                       ? static_cast<QImage*>(p.device())
                       : nullptr;
  if (target &&
      (target->format() != QImage::Format_ARGB32_Premultiplied || target->devicePixelRatio() != 1 ||
       p.transform().type() != QTransform::TxNone || p.opacity() != 1))
    target = nullptr;
  // The opaque pixels as runs along the rows: where they start in the stamp, how many.
  struct Run {
    int x, y, n;
    const QRgb* src;
    qsizetype at;  // bytes from the stamp's top left corner in the image
  };
  std::vector<Run> runs;
  for (int y = 0; target && y < ink.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
    for (int x = 0; x < ink.width(); ++x) {
      if (qAlpha(row[x]) == 255) {
        if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().n == x)
          ++runs.back().n;
        else
          runs.push_back({x, y, 1, row + x, 0});
      } else if (row[x] != 0) {
        target = nullptr;
      }
    }
  }
  int safeLeft = 0, safeTop = 0, safeRight = -1, safeBottom = -1;
  uchar* bits = nullptr;
  qsizetype bpl = 0;
  if (target) {
    const QRect safe =
        QRect(QPoint(int(std::ceil(view.left())) + 1, int(std::ceil(view.top())) + 1),
              QPoint(int(std::floor(view.right())) - 2, int(std::floor(view.bottom())) - 2)) &
        target->rect();
    // The stamps' top left corners that keep the whole stamp inside.
    safeLeft = safe.left(), safeTop = safe.top();
    safeRight = safe.right() - ink.width() + 1, safeBottom = safe.bottom() - ink.height() + 1;
    // The painter paints into these very bytes (constBits does not detach).
    bits = const_cast<uchar*>(target->constBits());
    bpl = target->bytesPerLine();
    for (Run& r : runs) r.at = r.y * bpl + 4 * qsizetype(r.x);
  }
  // QRectF::contains: a rectangle without width or height holds no point.
  const QRectF c = cull.normalized();
  if (c.width() == 0 || c.height() == 0) return true;
  const double cl = c.left(), cr = c.right(), ct = c.top(), cb = c.bottom();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (!ok[i]) continue;
    const double x = pts[i].x(), y = pts[i].y();
    if (!(x >= cl && x <= cr && y >= ct && y <= cb)) continue;
    const int ax = int(std::floor(x)) + dx, ay = int(std::floor(y)) + dy;
    if (bits && ax >= safeLeft && ax <= safeRight && ay >= safeTop && ay <= safeBottom) {
      uchar* corner = bits + ay * bpl + 4 * qsizetype(ax);
      for (const Run& r : runs) {
        auto* d = reinterpret_cast<QRgb*>(corner + r.at);
        for (int k = 0; k < r.n; ++k) d[k] = r.src[k];
      }
    } else {
      p.drawImage(QPoint(ax, ay), ink);
    }
  }
  return true;
}

// Face or edge colour of a patch column: RGB, or "flat"/"interp" through CData.
std::optional<QColor> patchColor(const Object& o, const Value& colour, std::size_t column,
                                 Handle ax) {
  if (!colour.isChar()) return modelColor(colour);
  const std::string s = colour.toString();
  if (s != "flat" && s != "interp") return std::nullopt;
  Value cd = raw(o, "CData");
  if (cd.isEmpty()) cd = raw(o, "FaceVertexCData");
  if (cd.isEmpty()) return QColor(Qt::black);
  if (cd.numel() >= 3 && (cd.numel() % 3) == 0 && cd.ndims() == 3) {
    const std::size_t n = cd.numel() / 3;
    const std::size_t i = std::min(column, n - 1);
    return QColor::fromRgbF(std::clamp(cd.numAt0(i), 0.0, 1.0),
                            std::clamp(cd.numAt0(n + i), 0.0, 1.0),
                            std::clamp(cd.numAt0(2 * n + i), 0.0, 1.0));
  }
  const double c = cd.numAt0(std::min(column, cd.numel() - 1));
  const Handle fig = figureOf(o.handle);
  const double nmap = double(raw(*object(fig), "Colormap").rows());
  if (rawText(o, "CDataMapping") == "direct") return colormapColor(fig, c - 1);
  const Value clim = get(ax, "CLim");
  const double lo = clim.numAt0(0), hi = clim.numAt0(1);
  const double f = hi > lo ? (c - lo) / (hi - lo) : 0;
  return colormapColor(fig, std::floor(f * nmap));
}

// White beside dark colours, black beside light ones.
QColor contrasting(const QColor& c) {
  const double luminance = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
  return luminance < 0.5 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// `outline`: the line is edged in the contrasting colour (the "xor" objects: rubber bands and
// dragged outlines, which must show over whatever lies beneath them).
void drawLineObject(QPainter& p, const Object& o, const Mapper& mp, const QRectF& view,
                    bool outline) {
  // Double data are read in place: a network's link line holds millions of coordinates.
  const Value& xv = raw(o, "XData");
  const Value& yv = raw(o, "YData");
  std::vector<double> xcopy, ycopy;
  if (!xv.isDouble()) xcopy = doubles(xv);
  if (!yv.isDouble()) ycopy = doubles(yv);
  const double* xd = xv.isDouble() ? xv.data<double>() : xcopy.data();
  const double* yd = yv.isDouble() ? yv.data<double>() : ycopy.data();
  const std::size_t n = std::min(xv.isDouble() ? xv.numel() : xcopy.size(),
                                 yv.isDouble() ? yv.numel() : ycopy.size());
  const auto color = modelColor(raw(o, "Color")).value_or(Qt::black);
  const std::string style = rawText(o, "LineStyle");
  const double lw = raw(o, "LineWidth").numAt0(0);
  std::vector<QPointF> pts(n);
  std::vector<unsigned char> ok(n);
  for (std::size_t i = 0; i < n; ++i) {
    ok[i] = std::isfinite(xd[i]) && std::isfinite(yd[i]);
    if (ok[i]) pts[i] = mp.pt(xd[i], yd[i]);
  }
  // The stroke of the points with a pen: solid lines as one batch of visible segments, dash
  // patterns along each unbroken piece.
  std::vector<QLineF> segs;
  auto stroke = [&](const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF cull = view.adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF());
    if (pen.style() == Qt::SolidLine) {
      // NaN breaks and segments outside the view drop out.
      segs.clear();
      segs.reserve(std::min<std::size_t>(n, 1 << 20));
      const double left = cull.left(), right = cull.right(), top = cull.top(),
                   bottom = cull.bottom();
      int prevCode = 0;
      double length = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!ok[i]) continue;
        const QPointF& q = pts[i];
        const int code = (q.x() < left ? 1 : 0) | (q.x() > right ? 2 : 0) | (q.y() < top ? 4 : 0) |
                         (q.y() > bottom ? 8 : 0);
        if (i > 0 && ok[i - 1] && (code & prevCode) == 0) {
          const QPointF& o = pts[i - 1];
          segs.emplace_back(o, q);
          length += std::fabs(q.x() - o.x()) + std::fabs(q.y() - o.y());
        }
        prevCode = code;
      }
      // A dense batch (many segments, each only a few pen widths long on screen) is drawn one
      // pixel wide: wide strokes would merge into a blot there, and the one-pixel path of the
      // raster engine is several times faster than the outline of wide lines.
      constexpr std::size_t kDenseFrom = 20000;
      if (segs.size() >= kDenseFrom && pen.widthF() > 1 &&
          length / double(segs.size()) < 4 * pen.widthF()) {
        QPen thin = pen;
        thin.setWidthF(1);
        p.setPen(thin);
      }
      p.drawLines(segs.data(), int(segs.size()));
    } else {
      QPolygonF run;
      auto flush = [&] {
        // A horizontal or vertical piece has an empty bounding box, which intersects nothing:
        // widen it by the pen before the test.
        const QRectF box =
            run.boundingRect().adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF());
        if (run.size() > 1 && box.intersects(cull)) p.drawPolyline(run);
        run.clear();
      };
      for (std::size_t i = 0; i < n; ++i) {
        if (!ok[i]) {
          flush();
          continue;
        }
        run << pts[i];
      }
      flush();
    }
  };
  if (style != "none" && n > 1) {
    const QPen pen = modelPen(color, lw, style);
    // An outline in the contrasting grey first (solid, one pixel wider on each side), so that
    // the line shows on any background, black on a black map included.
    if (outline) {
      QPen halo(contrasting(color), pen.widthF() + 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
      stroke(halo);
    }
    stroke(pen);
  }
  const std::string mk = rawText(o, "Marker");
  if (mk != "none") {
    const Value& ec = raw(o, "MarkerEdgeColor");
    const Value& fc = raw(o, "MarkerFaceColor");
    std::optional<QColor> edge = ec.isChar() ? (ec.toString() == "auto" || ec.toString() == "flat"
                                                    ? std::optional<QColor>(color)
                                                    : std::nullopt)
                                             : modelColor(ec);
    std::optional<QColor> face;
    if (fc.isChar()) {
      const std::string f = fc.toString();
      if (f == "auto") face = modelColor(raw(*object(o.parent), "Color"));
      if (f == "flat") face = color;
    } else {
      face = modelColor(fc);
    }
    const double size = pointsToPixels(raw(o, "MarkerSize").numAt0(0));
    p.setPen(edge ? modelPen(*edge, lw, "-") : QPen(Qt::NoPen));
    p.setBrush(face ? QBrush(*face) : (mk == "." && edge ? QBrush(*edge) : QBrush(Qt::NoBrush)));
    const QRectF cull = view.adjusted(-size, -size, size, size);
    constexpr std::size_t kStampFrom = 1000;
    if (n < kStampFrom || !stampMarkers(p, mk, pts, ok, cull, view, size))
      for (std::size_t i = 0; i < n; ++i)
        if (ok[i] && cull.contains(pts[i])) drawMarker(p, mk, pts[i], size);
  }
}

void drawPatch(QPainter& p, const Object& o, const Mapper& mp, Handle ax) {
  const Value& xv = raw(o, "XData");
  const Value& yv = raw(o, "YData");
  if (xv.isEmpty() || xv.numel() != yv.numel()) return;
  const std::vector<double> xd = doubles(xv), yd = doubles(yv);
  const bool vec = xv.rows() == 1 || xv.cols() == 1;
  const std::size_t rows = vec ? xv.numel() : xv.rows();
  const std::size_t cols = vec ? 1 : xv.cols();
  const double lw = raw(o, "LineWidth").numAt0(0);
  const std::string style = rawText(o, "LineStyle");
  for (std::size_t c = 0; c < cols; ++c) {
    QPolygonF poly;
    for (std::size_t r = 0; r < rows; ++r) {
      const double x = xd[c * rows + r], y = yd[c * rows + r];
      if (std::isfinite(x) && std::isfinite(y)) poly << mp.pt(x, y);
    }
    if (poly.size() < 2) continue;
    const auto face = patchColor(o, raw(o, "FaceColor"), c, ax);
    const auto edge = patchColor(o, raw(o, "EdgeColor"), c, ax);
    p.setBrush(face ? QBrush(*face) : QBrush(Qt::NoBrush));
    p.setPen(edge && style != "none" ? modelPen(*edge, lw, style) : QPen(Qt::NoPen));
    p.drawPolygon(poly);
  }
}

void drawRectangle(QPainter& p, const Object& o, const Mapper& mp) {
  const Value& pos = raw(o, "Position");
  if (pos.numel() != 4) return;
  const QPointF a = mp.pt(pos.numAt0(0), pos.numAt0(1));
  const QPointF b = mp.pt(pos.numAt0(0) + pos.numAt0(2), pos.numAt0(1) + pos.numAt0(3));
  const QRectF r = QRectF(a, b).normalized();
  const auto face = modelColor(raw(o, "FaceColor"));
  const auto edge = modelColor(raw(o, "EdgeColor"));
  const std::string style = rawText(o, "LineStyle");
  p.setBrush(face ? QBrush(*face) : QBrush(Qt::NoBrush));
  p.setPen(edge && style != "none" ? modelPen(*edge, raw(o, "LineWidth").numAt0(0), style)
                                   : QPen(Qt::NoPen));
  const Value& cv = raw(o, "Curvature");
  double cx = cv.numel() > 0 ? cv.numAt0(0) : 0, cy = cv.numel() > 1 ? cv.numAt0(1) : cx;
  cx = std::clamp(cx, 0.0, 1.0);
  cy = std::clamp(cy, 0.0, 1.0);
  if (cv.numel() == 1) {
    // One number curves the shorter side; the other follows with the same radius.
    const double rad = cx * std::min(r.width(), r.height()) / 2;
    p.drawRoundedRect(r, rad, rad);
  } else if (cx > 0 || cy > 0) {
    p.drawRoundedRect(r, cx * 100, cy * 100, Qt::RelativeSize);
  } else {
    p.drawRect(r);
  }
}

void drawImage(QPainter& p, const Object& o, const Mapper& mp, Handle ax) {
  const Value& cd = raw(o, "CData");
  if (cd.isEmpty() || cd.ndims() > 3) return;
  const std::size_t m = cd.rows(), n = cd.cols();
  const bool rgb = cd.ndims() == 3 && cd.dims()[2] == 3;
  const bool integer = cd.isInteger();
  const Handle fig = figureOf(o.handle);
  const bool direct = rawText(o, "CDataMapping") == "direct";
  const Value clim = direct ? Value() : get(ax, "CLim");
  const double nmap = double(raw(*object(fig), "Colormap").rows());
  QImage img(int(n), int(m), QImage::Format_RGB32);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      QColor c;
      if (rgb) {
        double v[3];
        for (int k = 0; k < 3; ++k) {
          v[k] = cd.numAt0(i + m * j + m * n * k);
          if (integer) v[k] /= 255.0;
          v[k] = std::isfinite(v[k]) ? std::clamp(v[k], 0.0, 1.0) : 0;
        }
        c = QColor::fromRgbF(v[0], v[1], v[2]);
      } else {
        const double v = cd.numAt0(i + m * j);
        if (direct) {
          c = colormapColor(fig, integer ? v : v - 1);
        } else {
          const double lo = clim.numAt0(0), hi = clim.numAt0(1);
          c = colormapColor(fig, std::floor((hi > lo ? (v - lo) / (hi - lo) : 0) * nmap));
        }
      }
      img.setPixel(int(j), int(i), c.rgb());
    }
  const std::vector<double> xd = doubles(raw(o, "XData")), yd = doubles(raw(o, "YData"));
  const double x1 = xd.empty() ? 1 : xd.front(), x2 = xd.empty() ? double(n) : xd.back();
  const double y1 = yd.empty() ? 1 : yd.front(), y2 = yd.empty() ? double(m) : yd.back();
  const double dx = n > 1 ? (x2 - x1) / double(n - 1) : 1;
  const double dy = m > 1 ? (y2 - y1) / double(m - 1) : 1;
  // Corners of the first and last pixels' outer edges; row 1 lies at y1.
  const QPointF a = mp.pt(x1 - dx / 2, y1 - dy / 2);
  const QPointF b = mp.pt(x2 + dx / 2, y2 + dy / 2);
  const bool flipX = b.x() < a.x(), flipY = b.y() < a.y();
  p.drawImage(QRectF(a, b).normalized(), img.mirrored(flipX, flipY));
}

}  // namespace

// ---- public helpers ---------------------------------------------------------------------------

std::optional<QColor> modelColor(const Value& v) {
  if (v.isChar() || !v.isDenseNumberLike() || v.numel() != 3) return std::nullopt;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = v.numAt0(i);
    if (!std::isfinite(c[i])) return std::nullopt;
    c[i] = std::clamp(c[i], 0.0, 1.0);
  }
  return QColor::fromRgbF(c[0], c[1], c[2]);
}

QColor colormapColor(Handle fig, double index0) {
  const Object* f = object(fig);
  if (!f || f->type != Type::Figure) return Qt::black;
  const Value& map = raw(*f, "Colormap");
  const std::size_t rows = map.rows();
  if (rows == 0 || map.cols() < 3 || !std::isfinite(index0)) return Qt::black;
  const std::size_t k = std::size_t(std::clamp(index0, 0.0, double(rows - 1)));
  return QColor::fromRgbF(std::clamp(map.numAt0(k), 0.0, 1.0),
                          std::clamp(map.numAt0(rows + k), 0.0, 1.0),
                          std::clamp(map.numAt0(2 * rows + k), 0.0, 1.0));
}

QSize figurePixelSize(Handle fig) {
  const Rect r = pixelPosition(fig);
  return {std::max(1, int(std::lround(r.w))), std::max(1, int(std::lround(r.h)))};
}

bool onOverlay(Handle h) {
  const Object* o = object(h);
  if (!o) return false;
  const int i = propIndex(o->type, "EraseMode");
  return i >= 0 && rawIs(*o, "EraseMode", "xor");
}

QFont modelFont(const std::string& name, double sizePixels, bool bold, bool italic) {
  const std::string l = lower(name);
  QFont f;
  if (l == "fixedwidth" || l == "courier" || l == "courier new" || l == "fixed") {
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
  } else if (l.empty() || l == "ms sans serif" || l == "helvetica" || l == "arial" || l == "sans" ||
             l == "sansserif") {
    f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setStyleHint(QFont::SansSerif);
  } else {
    f = QFont(QString::fromStdString(name));
  }
  f.setPixelSize(std::max(1, int(std::lround(sizePixels))));
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

double fontPixels(const Object& o) {
  const int si = propIndex(o.type, "FontSize");
  if (si < 0) return 12;
  const double size = o.props[si].numAt0(0);
  const std::string units = rawText(o, "FontUnits");
  if (units == "pixels") return size;
  if (units == "inches") return size * screenPpi();
  if (units == "centimeters") return size * screenPpi() / 2.54;
  if (units == "normalized") {
    const Size2 s = parentPixelSize(o.handle);
    return size * s.h;
  }
  return pointsToPixels(size);
}

std::vector<std::vector<TexRun>> texLayout(const std::string& text, bool tex) {
  std::vector<std::vector<TexRun>> lines(1);
  const std::u16string s = Value(text).toU16();
  auto add = [&](const QString& t, int shift) {
    auto& line = lines.back();
    if (!line.empty() && line.back().shift == shift)
      line.back().text += t;
    else
      line.push_back({t, shift});
  };
  if (!tex) {
    for (char16_t c : s) {
      if (c == u'\n') {
        lines.emplace_back();
        continue;
      }
      add(QString(QChar(c)), 0);
    }
    return lines;
  }
  // Reads one unit at i (a symbol, an escaped character or a character) as plain text.
  auto unit = [&](std::size_t& i) -> QString {
    if (s[i] == u'\\' && i + 1 < s.size()) {
      std::size_t j = i + 1;
      while (j < s.size() && ((s[j] >= u'a' && s[j] <= u'z') || (s[j] >= u'A' && s[j] <= u'Z')))
        ++j;
      if (j == i + 1) {
        i += 2;
        return QString(QChar(s[i - 1]));
      }
      const std::u16string word = s.substr(i, j - i);
      const QString plain = QString::fromStdU16String(
          texToPlain(std::string(QString::fromStdU16String(word).toUtf8().constData())));
      i = j;
      return plain;
    }
    return QString(QChar(s[i++]));
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    if ((c == u'_' || c == u'^') && i + 1 < s.size()) {
      const int shift = c == u'_' ? -1 : 1;
      ++i;
      if (s[i] == u'{') {
        ++i;
        QString group;
        while (i < s.size() && s[i] != u'}') group += unit(i);
        if (i < s.size()) ++i;
        add(group, shift);
      } else {
        add(unit(i), shift);
      }
      continue;
    }
    if (c == u'{' || c == u'}') {
      ++i;
      continue;
    }
    add(unit(i), 0);
  }
  return lines;
}

namespace {

// Draws a text object; with `within`, only when the text lies wholly inside that rectangle: a
// clipped label cut in half at the edge of the plot box would read as another text.
void drawText(QPainter& p, const Object& o, double figH, const QRectF* within = nullptr,
              QPointF shift = {}) {
  double px = 0, py = 0;
  if (!textAnchorPixels(o, px, py)) return;
  px += shift.x();
  py -= shift.y();
  const std::vector<std::string> strs = textLines(raw(o, "String"));
  if (strs.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < strs.size(); ++i) joined += (i ? "\n" : "") + strs[i];
  const bool tex = rawText(o, "Interpreter") == "tex";
  const auto layout = texLayout(joined, tex);
  const QFont font =
      modelFont(rawText(o, "FontName"), fontPixels(o), rawText(o, "FontWeight") == "bold",
                rawText(o, "FontAngle") != "normal");
  QFont small = font;
  small.setPixelSize(std::max(1, int(font.pixelSize() * 0.7)));
  const QFontMetricsF fm(font), fs(small);
  std::vector<double> widths, leads;
  std::vector<std::vector<double>> runWidths;  // each run's advance, measured once
  double w = 0;
  for (const auto& line : layout) {
    double lw = 0, lead = 0;
    bool printed = false;
    runWidths.emplace_back();
    for (const TexRun& r : line) {
      const QFontMetricsF& m = r.shift ? fs : fm;
      if (!printed) {
        // Leading blanks make room beside the text (for an arrow, say); they get no box.
        qsizetype b = 0;
        while (b < r.text.size() && r.text[b] == QChar(' ')) ++b;
        lead = lw + (b > 0 ? m.horizontalAdvance(r.text.left(b)) : 0.0);
        printed = b < r.text.size();
      }
      runWidths.back().push_back(m.horizontalAdvance(r.text));
      lw += runWidths.back().back();
    }
    widths.push_back(lw);
    leads.push_back(printed ? lead : lw);
    w = std::max(w, lw);
  }
  const double lineH = fm.height();
  const double h = lineH * double(layout.size());
  const std::string ha = rawText(o, "HorizontalAlignment");
  const std::string va = rawText(o, "VerticalAlignment");
  const double x0 = ha == "center" ? -w / 2 : ha == "right" ? -w : 0;
  double y0 = 0;
  if (va == "bottom")
    y0 = -h;
  else if (va == "middle")
    y0 = -h / 2;
  else if (va == "baseline")
    y0 = -(h - fm.descent());
  QTransform at;
  at.translate(px, figH - py);
  at.rotate(-raw(o, "Rotation").numAt0(0));
  if (within && !within->adjusted(-0.5, -0.5, 0.5, 0.5).contains(at.mapRect(QRectF(x0, y0, w, h))))
    return;
  p.save();
  p.setTransform(at, true);
  const double margin = raw(o, "Margin").numAt0(0);
  const auto bg = modelColor(raw(o, "BackgroundColor"));
  const auto edge = modelColor(raw(o, "EdgeColor"));
  const auto lineX = [&](std::size_t li) {
    return x0 + (ha == "center" ? (w - widths[li]) / 2 : ha == "right" ? w - widths[li] : 0);
  };
  if (bg || edge) {
    // The box hugs the printed characters: from the first of them (leading blanks make room
    // beside the text) to the end, and from the top of the highest glyph to the bottom of the
    // lowest, so that a label beside a line leaves the line in sight; Margin around that.
    double left = x0 + w;
    for (std::size_t li = 0; li < layout.size(); ++li) left = std::min(left, lineX(li) + leads[li]);
    if (left >= x0 + w) left = x0;
    double top = y0, bottom = y0 + h;
    const auto ink = [&](std::size_t li) {
      QString plain;
      for (const TexRun& r : layout[li]) plain += r.text;
      return fm.tightBoundingRect(plain);
    };
    if (const QRectF first = ink(0); !first.isEmpty())
      top = std::max(top, y0 + fm.ascent() + first.top());
    if (const QRectF last = ink(layout.size() - 1); !last.isEmpty())
      bottom =
          std::min(bottom, y0 + lineH * double(layout.size() - 1) + fm.ascent() + last.bottom());
    if (bottom <= top) top = y0, bottom = y0 + h;
    p.setBrush(bg ? QBrush(*bg) : QBrush(Qt::NoBrush));
    p.setPen(edge ? modelPen(*edge, raw(o, "LineWidth").numAt0(0), rawText(o, "LineStyle"))
                  : QPen(Qt::NoPen));
    p.drawRect(
        QRectF(left - margin, top - margin, x0 + w - left + 2 * margin, bottom - top + 2 * margin));
  }
  p.setPen(modelColor(raw(o, "Color")).value_or(Qt::black));
  for (std::size_t li = 0; li < layout.size(); ++li) {
    double x = lineX(li);
    const double base = y0 + lineH * double(li) + fm.ascent();
    for (std::size_t ri = 0; ri < layout[li].size(); ++ri) {
      const TexRun& r = layout[li][ri];
      p.setFont(r.shift ? small : font);
      const double dy = r.shift < 0 ? fm.ascent() * 0.3 : r.shift > 0 ? -fm.ascent() * 0.45 : 0;
      p.drawText(QPointF(x, base + dy), r.text);
      x += runWidths[li][ri];
    }
  }
  p.restore();
}

double maxZ(const Object& c) {
  const int zi = propIndex(c.type, "ZData");
  double z = 0;
  if (zi >= 0) {
    const Value& zd = c.props[zi];
    bool any = false;
    auto take = [&](double v) {
      if (std::isfinite(v)) {
        z = any ? std::max(z, v) : v;
        any = true;
      }
    };
    if (zd.isDouble() && !zd.isSparse()) {
      const double* d = zd.data<double>();
      for (std::size_t i = 0, n = zd.numel(); i < n; ++i) take(d[i]);
    } else {
      for (std::size_t i = 0; zd.isDenseNumberLike() && i < zd.numel(); ++i) take(zd.numAt0(i));
    }
  }
  return z;
}

std::string tickText(double v) {
  if (std::fabs(v) < 1e-12) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::vector<std::string> tickLabels(Handle ax, char axis, const std::vector<double>& ticks) {
  const Object& a = *object(ax);
  const std::string n(1, axis);
  if (rawText(a, n + "TickLabelMode") == "manual") {
    std::vector<std::string> l = textLines(raw(a, n + "TickLabel"));
    const Value& v = raw(a, n + "TickLabel");
    if (v.isDenseNumberLike() && !v.isChar()) {
      l.clear();
      for (std::size_t i = 0; i < v.numel(); ++i) l.push_back(tickText(v.numAt0(i)));
    }
    if (l.empty()) return std::vector<std::string>(ticks.size());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ticks.size(); ++i) out.push_back(l[i % l.size()]);
    return out;
  }
  std::vector<std::string> out;
  for (double t : ticks) out.push_back(tickText(t));
  return out;
}

// Where the tick labels of an axes end: the left edge of its y tick labels and the bottom of
// its x tick labels, in painter pixels (the box's edges where there are none).
struct TickLabelEdges {
  double left = 0, bottom = 0;
};

// Every k-th of n labels, the smallest k for which the shown ones keep `gap` pixels between
// them; `extent(i, j)` is the room that labels i and j leave between them (negative: overlap).
template <class Room>
std::size_t labelStep(std::size_t n, double gap, Room room) {
  for (std::size_t k = 1; k < n; ++k) {
    bool fits = true;
    for (std::size_t i = 0; i + k < n && fits; i += k) fits = room(i, i + k) >= gap;
    if (fits) return k;
  }
  return std::max<std::size_t>(n, 1);
}

TickLabelEdges drawDecorations(QPainter& p, const Object& a, const Mapper& mp, bool grid) {
  const QRectF box = mp.box();
  const double lw = raw(a, "LineWidth").numAt0(0);
  const auto xc = modelColor(raw(a, "XColor")).value_or(Qt::black);
  const auto yc = modelColor(raw(a, "YColor")).value_or(Qt::black);
  const Value xtv = get(a.handle, "XTick"), ytv = get(a.handle, "YTick");
  std::vector<double> xt, yt;
  const Value xl = get(a.handle, "XLim"), yl = get(a.handle, "YLim");
  for (double t : doubles(xtv))
    if (t >= std::min(xl.numAt0(0), xl.numAt0(1)) && t <= std::max(xl.numAt0(0), xl.numAt0(1)))
      xt.push_back(t);
  for (double t : doubles(ytv))
    if (t >= std::min(yl.numAt0(0), yl.numAt0(1)) && t <= std::max(yl.numAt0(0), yl.numAt0(1)))
      yt.push_back(t);
  if (grid) {
    const Qt::PenStyle gs = penStyle(rawText(a, "GridLineStyle"));
    if (rawOn(a, "XGrid")) {
      QPen pen = modelPen(xc, lw, "-");
      pen.setStyle(gs);
      p.setPen(pen);
      for (double t : xt) p.drawLine(QPointF(mp.x(t), box.top()), QPointF(mp.x(t), box.bottom()));
    }
    if (rawOn(a, "YGrid")) {
      QPen pen = modelPen(yc, lw, "-");
      pen.setStyle(gs);
      p.setPen(pen);
      for (double t : yt) p.drawLine(QPointF(box.left(), mp.y(t)), QPointF(box.right(), mp.y(t)));
    }
    return {box.left(), box.bottom()};
  }
  TickLabelEdges edges{box.left(), box.bottom()};
  const bool box4 = rawOn(a, "Box");
  const bool xTop = rawText(a, "XAxisLocation") == "top";
  const bool yRight = rawText(a, "YAxisLocation") == "right";
  const double xAxisY = xTop ? box.top() : box.bottom();
  const double yAxisX = yRight ? box.right() : box.left();
  p.setBrush(Qt::NoBrush);
  p.setPen(modelPen(xc, lw, "-"));
  p.drawLine(QPointF(box.left(), xAxisY), QPointF(box.right(), xAxisY));
  if (box4)
    p.drawLine(QPointF(box.left(), xTop ? box.bottom() : box.top()),
               QPointF(box.right(), xTop ? box.bottom() : box.top()));
  p.setPen(modelPen(yc, lw, "-"));
  p.drawLine(QPointF(yAxisX, box.top()), QPointF(yAxisX, box.bottom()));
  if (box4)
    p.drawLine(QPointF(yRight ? box.left() : box.right(), box.top()),
               QPointF(yRight ? box.left() : box.right(), box.bottom()));
  const Value& tl = raw(a, "TickLength");
  const double len = tl.numAt0(0) * std::max(box.width(), box.height());
  const double in = rawText(a, "TickDir") == "in" ? 1 : -1;
  const QFont font =
      modelFont(rawText(a, "FontName"), fontPixels(a), rawText(a, "FontWeight") == "bold",
                rawText(a, "FontAngle") != "normal");
  const QFontMetricsF fm(font);
  p.setFont(font);
  // Tick labels that would run into their neighbours are thinned out: every tick keeps its
  // mark, every k-th its label.
  const auto xlab = tickLabels(a.handle, 'X', xt);
  const auto xWidth = [&](std::size_t i) {
    return fm.horizontalAdvance(QString::fromStdString(xlab[i]));
  };
  const std::size_t xStep = labelStep(xt.size(), 4, [&](std::size_t i, std::size_t j) {
    return std::fabs(mp.x(xt[j]) - mp.x(xt[i])) - (xWidth(i) + xWidth(j)) / 2;
  });
  p.setPen(modelPen(xc, lw, "-"));
  for (std::size_t i = 0; i < xt.size(); ++i) {
    const double x = mp.x(xt[i]);
    const double dir = xTop ? 1 : -1;  // inward direction in painter y
    p.drawLine(QPointF(x, xAxisY), QPointF(x, xAxisY + dir * in * len));
    if (box4) {
      const double other = xTop ? box.bottom() : box.top();
      p.drawLine(QPointF(x, other), QPointF(x, other - dir * in * len));
    }
    if (i % xStep != 0) continue;
    const QString s = QString::fromStdString(xlab[i]);
    const double tw = fm.horizontalAdvance(s);
    const double gap = 3 + (in < 0 ? len : 0);
    const double ty = xTop ? xAxisY - gap - fm.descent() : xAxisY + gap + fm.ascent();
    p.drawText(QPointF(x - tw / 2, ty), s);
    if (!xTop && !s.isEmpty()) edges.bottom = std::max(edges.bottom, ty + fm.descent());
  }
  const auto ylab = tickLabels(a.handle, 'Y', yt);
  const std::size_t yStep = labelStep(yt.size(), 1, [&](std::size_t i, std::size_t j) {
    return std::fabs(mp.y(yt[j]) - mp.y(yt[i])) - fm.height();
  });
  p.setPen(modelPen(yc, lw, "-"));
  for (std::size_t i = 0; i < yt.size(); ++i) {
    const double y = mp.y(yt[i]);
    const double dir = yRight ? -1 : 1;
    p.drawLine(QPointF(yAxisX, y), QPointF(yAxisX + dir * in * len, y));
    if (box4) {
      const double other = yRight ? box.left() : box.right();
      p.drawLine(QPointF(other, y), QPointF(other - dir * in * len, y));
    }
    if (i % yStep != 0) continue;
    const QString s = QString::fromStdString(ylab[i]);
    const double tw = fm.horizontalAdvance(s);
    const double gap = 4 + (in < 0 ? len : 0);
    const double tx = yRight ? yAxisX + gap : yAxisX - gap - tw;
    p.drawText(QPointF(tx, y + (fm.ascent() - fm.descent()) / 2), s);
    if (!yRight && !s.isEmpty()) edges.left = std::min(edges.left, tx);
  }
  return edges;
}

// The width and height of a text's lines as drawText lays them out.
QSizeF textBlock(const Object& o) {
  const std::vector<std::string> strs = textLines(raw(o, "String"));
  std::string joined;
  for (std::size_t i = 0; i < strs.size(); ++i) joined += (i ? "\n" : "") + strs[i];
  const auto layout = texLayout(joined, rawText(o, "Interpreter") == "tex");
  const QFont font =
      modelFont(rawText(o, "FontName"), fontPixels(o), rawText(o, "FontWeight") == "bold",
                rawText(o, "FontAngle") != "normal");
  QFont small = font;
  small.setPixelSize(std::max(1, int(font.pixelSize() * 0.7)));
  const QFontMetricsF fm(font), fs(small);
  double w = 0;
  for (const auto& line : layout) {
    double lw = 0;
    for (const TexRun& r : line) lw += (r.shift ? fs : fm).horizontalAdvance(r.text);
    w = std::max(w, lw);
  }
  return {w, fm.height() * double(layout.size())};
}

// The title and axis labels where the axes put them, moved as far as keeps them readable: the
// y label left of the y tick labels, the x label below the x tick labels, and a title wider
// than the plot box with its right end at the box's right edge, where controls often sit
// beyond it.
void drawAxisLabel(QPainter& p, const Object& t, const std::string& which, const QRectF& box,
                   const TickLabelEdges& edges, double figH) {
  double px = 0, py = 0;
  if (textLines(raw(t, "String")).empty() || !textAnchorPixels(t, px, py)) return;
  const QPointF at(px, figH - py);
  const QSizeF size = textBlock(t);
  const double turn = raw(t, "Rotation").numAt0(0);
  const std::string ha = rawText(t, "HorizontalAlignment");
  const std::string va = rawText(t, "VerticalAlignment");
  // A label left where the axes put it when it was made stands just clear of the tick labels,
  // wherever they end.
  const Value& pos = raw(t, "Position");
  const bool placed = rawText(t, "Units") == "normalized" && pos.numel() == 3;
  const auto at0 = [&](double x, double y) {
    return placed && pos.numAt0(0) == x && pos.numAt0(1) == y && pos.numAt0(2) == 0;
  };
  QPointF shift;
  if (which == "YLabel" && turn == 90 && va == "bottom") {
    const double clear = edges.left - 2 - at.x();
    shift.setX(at0(-0.1, 0.5) ? clear : std::min(0.0, clear));
  } else if (which == "XLabel" && turn == 0 && va == "top") {
    const double clear = edges.bottom + 1 - at.y();
    shift.setY(at0(0.5, -0.08) ? clear : std::max(0.0, clear));
  } else if (which == "Title" && turn == 0 && ha == "center" && size.width() > box.width()) {
    shift.setX(std::min(0.0, box.right() - (at.x() + size.width() / 2)));
  }
  drawText(p, t, figH, nullptr, shift);
}

}  // namespace

void paintAxes(QPainter& p, Handle ax, double figH, const SceneOptions& opt) {
  const Object* a = object(ax);
  if (!a || a->type != Type::Axes) return;
  const Mapper mp(ax, figH);
  const QRectF box = mp.box();
  if (!(box.width() > 0 && box.height() > 0) || !std::isfinite(mp.m.x0) ||
      !std::isfinite(mp.m.x1) || !std::isfinite(mp.m.y0) || !std::isfinite(mp.m.y1) ||
      mp.m.x1 == mp.m.x0 || mp.m.y1 == mp.m.y0)
    return;
  const bool visible = rawOn(*a, "Visible");
  const bool scene = opt.layer != Layer::Overlay;
  p.setRenderHint(QPainter::Antialiasing, opt.antialias);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  if (scene && visible) {
    if (auto bg = modelColor(raw(*a, "Color"))) p.fillRect(box, *bg);
    drawDecorations(p, *a, mp, true);
  }
  // Each child's height is read once: ZData of a large patch holds a value per vertex. Texts
  // lie above the other children whatever their heights, so that labels stay readable over
  // the lines, markers and patches they name; among texts, and among the others, the lower
  // height comes first and creation order decides between equals.
  struct Stacked {
    bool text;
    double z;
    const Object* c;
  };
  std::vector<Stacked> stack;
  for (Handle k : a->kids) {
    const Object* c = object(k);
    if (!c || !rawOn(*c, "Visible") || isLabelText(*a, k)) continue;
    if (opt.layer != Layer::All && onOverlay(k) != (opt.layer == Layer::Overlay)) continue;
    stack.push_back({c->type == Type::Text, maxZ(*c), c});
  }
  std::stable_sort(stack.begin(), stack.end(), [](const Stacked& x, const Stacked& y) {
    return x.text != y.text ? y.text : x.z < y.z;
  });
  for (const auto& [text, z, c] : stack) {
    const bool clip = rawOn(*c, "Clipping");
    p.save();
    if (clip && !text) p.setClipRect(box, Qt::IntersectClip);
    const QRectF view = clip && !text ? box : QRectF(p.window());
    // Large batches draw faster and just as well without antialiasing.
    switch (c->type) {
      case Type::Line: {
        const bool big = raw(*c, "XData").numel() > 20000;
        if (big) p.setRenderHint(QPainter::Antialiasing, false);
        drawLineObject(p, *c, mp, view, rawIs(*c, "EraseMode", "xor"));
        break;
      }
      case Type::Patch:
        drawPatch(p, *c, mp, ax);
        break;
      case Type::Text:
        drawText(p, *c, figH, clip ? &box : nullptr);
        break;
      case Type::Rectangle:
        drawRectangle(p, *c, mp);
        break;
      case Type::Image:
        drawImage(p, *c, mp, ax);
        break;
      default:
        break;
    }
    p.restore();
  }
  if (scene) {
    TickLabelEdges edges{box.left(), box.bottom()};
    if (visible) edges = drawDecorations(p, *a, mp, false);
    for (const char* w : {"Title", "XLabel", "YLabel"}) {
      if (!visible && std::string(w) != "Title") continue;
      const Value& hv = raw(*a, w);
      if (hv.numel() != 1) continue;
      const Object* t = object(hv.numAt0(0));
      if (t && rawOn(*t, "Visible")) drawAxisLabel(p, *t, w, box, edges, figH);
    }
  }
}

void paintFigure(QPainter& p, Handle fig, const SceneOptions& opt) {
  const Object* f = object(fig);
  if (!f || f->type != Type::Figure) return;
  const QSize size = figurePixelSize(fig);
  if (opt.layer != Layer::Overlay) {
    const QColor bg = opt.background ? *opt.background
                                     : modelColor(raw(*f, "Color")).value_or(QColor(204, 204, 204));
    p.fillRect(QRectF(0, 0, size.width(), size.height()), bg);
  }
  for (Handle k : f->kids)
    if (object(k)->type == Type::Axes) paintAxes(p, k, size.height(), opt);
}

}  // namespace gfx::qt
