#include "graphics/qt/render.h"

#include <QFontMetrics>
#include <QImageWriter>
#include <algorithm>
#include <string>
#include <vector>

#include "graphics/geometry.h"
#include "graphics/model_state.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/scene.h"

namespace gfx::qt {

using namespace gfx::detail;

namespace {

// Rows first .. first+count-1 of a list's String (a char matrix or a cell of texts), trailing
// blanks removed, without converting the rows outside that range.
std::vector<std::string> listRows(const Value& v, std::size_t first, std::size_t count) {
  std::vector<std::string> out;
  if (v.isChar() && !v.isEmpty()) {
    const std::size_t r = v.rows(), w = v.cols();
    const char16_t* d = v.data<char16_t>();
    for (std::size_t i = first; i < r && out.size() < count; ++i) {
      std::u16string row(w, u' ');
      for (std::size_t j = 0; j < w; ++j) row[j] = d[j * r + i];
      while (!row.empty() && row.back() == u' ') row.pop_back();
      out.push_back(QString::fromStdU16String(row).toStdString());
    }
  } else if (v.isCell()) {
    for (std::size_t i = first; i < v.numel() && out.size() < count; ++i) {
      const auto l = textLines(v.cellAt0(i));
      out.push_back(l.empty() ? std::string() : l.front());
    }
  }
  return out;
}

// A control drawn without a widget: its box, colours and first text line.
void drawPlainControl(QPainter& p, const Object& c, const QRect& g) {
  const std::string style = rawText(c, "Style");
  const QColor bg = modelColor(raw(c, "BackgroundColor")).value_or(QColor(204, 204, 204));
  const QColor fg = modelColor(raw(c, "ForegroundColor")).value_or(Qt::black);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(g, style == "edit" || style == "listbox" ? QColor(Qt::white) : bg);
  if (style != "text") {
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::NoBrush);
    p.drawRect(g.adjusted(0, 0, -1, -1));
  }
  const auto lines = style == "listbox" ? std::vector<std::string>{} : textLines(raw(c, "String"));
  if (style == "listbox") {
    // Only the rows that fit from ListboxTop on: a list may hold 100,000 rows.
    p.setPen(fg);
    const QFont font =
        modelFont(rawText(c, "FontName"), fontPixels(c), rawText(c, "FontWeight") == "bold",
                  rawText(c, "FontAngle") != "normal");
    p.setFont(font);
    const int spacing = std::max(1, QFontMetrics(font).lineSpacing());
    const std::size_t fit = std::size_t(std::max(0, g.height() - 4) / spacing) + 1;
    const Value& top = raw(c, "ListboxTop");
    const std::size_t first =
        top.numel() == 1 && top.numAt0(0) >= 1 ? std::size_t(top.numAt0(0)) - 1 : 0;
    const std::vector<std::string> rows = listRows(raw(c, "String"), first, fit);
    QString text;
    for (std::size_t i = 0; i < rows.size(); ++i)
      text += (i ? "\n" : "") + QString::fromStdString(rows[i]);
    p.drawText(g.adjusted(3, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop, text);
  } else if (!lines.empty() && style != "slider" && style != "frame") {
    p.setPen(fg);
    p.setFont(modelFont(rawText(c, "FontName"), fontPixels(c), rawText(c, "FontWeight") == "bold",
                        rawText(c, "FontAngle") != "normal"));
    const std::string ha = rawText(c, "HorizontalAlignment");
    const int align = ha == "left"    ? Qt::AlignLeft
                      : ha == "right" ? Qt::AlignRight
                                      : Qt::AlignHCenter;
    QString text;
    {
      std::size_t row = 0;
      if (style == "popupmenu") {
        const Value& v = raw(c, "Value");
        if (v.numel() == 1 && v.numAt0(0) >= 1 && v.numAt0(0) <= double(lines.size()))
          row = std::size_t(v.numAt0(0)) - 1;
      }
      if (style == "text" || style == "edit") {
        for (std::size_t i = 0; i < lines.size(); ++i)
          text += (i ? "\n" : "") + QString::fromStdString(lines[i]);
      } else {
        text = QString::fromStdString(lines[row]);
      }
      p.drawText(g.adjusted(3, 1, -3, -1),
                 align | (style == "text" ? Qt::AlignTop : Qt::AlignVCenter) | Qt::TextWordWrap,
                 text);
    }
  }
  p.restore();
}

}  // namespace

void paintFigurePicture(QPainter& p, Handle fig, const RenderOptions& o) {
  SceneOptions so;
  so.background = o.background;
  so.layer = Layer::All;
  paintFigure(p, fig, so);
  if (!o.controls) return;
  const Object* f = object(fig);
  if (!f) return;
  const double h = figurePixelSize(fig).height();
  if (o.nativeControls) syncWindows();
  for (Handle k : f->kids) {
    const Object* c = object(k);
    if (c->type != Type::UIControl || !rawOn(*c, "Visible")) continue;
    const QRect g = controlRectToQt(pixelPosition(k), h);
    QWidget* w = o.nativeControls ? controlWidget(k) : nullptr;
    if (w) {
      w->render(&p, g.topLeft(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    } else {
      drawPlainControl(p, *c, g);
    }
  }
}

QImage renderFigure(Handle fig, const RenderOptions& o) {
  if (!ishandle(fig) || typeOf(fig) != Type::Figure) throw rt::Error("Invalid figure handle.");
  const QSize s = figurePixelSize(fig);
  const double k = o.scale > 0 ? o.scale : 1;
  QImage img(std::max(1, int(std::lround(s.width() * k))),
             std::max(1, int(std::lround(s.height() * k))), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.scale(k, k);
  paintFigurePicture(p, fig, o);
  p.end();
  return img.convertToFormat(QImage::Format_RGB32);
}

void screenshot(Handle fig, const std::string& file, const RenderOptions& o) {
  const QImage img = renderFigure(fig, o);
  QImageWriter w(QString::fromStdString(file), "png");
  if (!w.write(img))
    throw rt::Error("Cannot write the file " + file + ": " + w.errorString().toStdString());
}

}  // namespace gfx::qt
