// The print command realised with Qt: raster images through the scene painter, PDF through
// QPdfWriter, SVG through QSvgGenerator, PostScript and EPS through our own emitter, the
// clipboard, and the platform's printer.
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgGenerator>
#include <cmath>
#include <string_view>

#include "graphics/model_state.h"
#include "graphics/qt/postscript.h"
#include "graphics/qt/qt_services.h"
#include "graphics/qt/render.h"
#include "graphics/qt/scene.h"
#include "runtime/files.h"

namespace gfx::qt {

using namespace gfx::detail;

namespace {

// The parsed options of one print call. A device reads just the flags that concern it: tiffPreview
// matters for eps and epsc, append for ps, psc and prnps; elsewhere they are accepted without
// effect.
struct PrintOptions {
  double dpi = -1;  // -1: the device's default; 0 ("-r0"): screen resolution
  bool noui = false, tiffPreview = false, append = false, cmyk = false;
};

PrintOptions parseOptions(const std::vector<std::string>& opts) {
  PrintOptions o;
  for (const std::string& a : opts) {
    const std::string l = lower(a);
    if (l.size() > 2 && l.compare(0, 2, "-r") == 0) {
      char* end = nullptr;
      const double v = std::strtod(l.c_str() + 2, &end);
      // *end catches trailing text, so "-r300" gives 300 and "-r300x" is refused; writing the test
      // as !(v >= 0) also refuses NaN, which strtod accepts. A bare "-r" is too short for this
      // branch and ends as an unknown option.
      if (*end != 0 || !(v >= 0) || v > 10000)
        throw rt::Error("Invalid print resolution " + a + ".");
      o.dpi = v;
    } else if (l == "-noui") {
      o.noui = true;
    } else if (l == "-tiff") {
      o.tiffPreview = true;
    } else if (l == "-append") {
      o.append = true;
    } else if (l == "-cmyk") {
      o.cmyk = true;
    } else if (l == "-painters" || l == "-zbuffer" || l == "-opengl" || l == "-loose" ||
               l == "-adobecset") {
      // One painter draws everything; the loose box and the character set change nothing here.
    } else {
      throw rt::Error("Invalid print option " + a + ".");
    }
  }
  return o;
}

double screenPpi() {
  const double ppi = raw(*object(0), "ScreenPixelsPerInch").numAt0(0);
  return ppi > 0 ? ppi : 96;
}

// The size of the picture in inches: the figure's screen size ("auto"), or its PaperPosition.
QSizeF pictureInches(Handle fig) {
  const Object& f = *object(fig);
  const QSize px = figurePixelSize(fig);
  if (rawText(f, "PaperPositionMode") == "auto")
    return {px.width() / screenPpi(), px.height() / screenPpi()};
  const Value& pp = raw(f, "PaperPosition");
  const std::string units = rawText(f, "PaperUnits");
  // k turns paper units into inches and stays 1 for units not named here; a PaperPosition of 20.32
  // by 15.24 centimeters becomes 8 by 6 inches.
  double k = 1;
  if (units == "centimeters") k = 1 / 2.54;
  if (units == "points") k = 1 / 72.0;
  double w = pp.numAt0(2) * k, h = pp.numAt0(3) * k;
  if (units == "normalized") {
    w = pp.numAt0(2) * 8.5;
    h = pp.numAt0(3) * 11;
  }
  // The negated tests also catch NaN, so a size that is zero, negative or not a number falls back
  // to the size on the screen.
  if (!(w > 0) || !(h > 0)) return {px.width() / screenPpi(), px.height() / screenPpi()};
  return {w, h};
}

// native is passed as true for raster, printer and PDF output and false for SVG and PostScript.
// With InvertHardcopy on the background becomes white; otherwise RenderOptions keeps its default.
RenderOptions pictureOptions(Handle fig, const PrintOptions& po, bool native) {
  RenderOptions r;
  r.controls = !po.noui;
  r.nativeControls = native;
  if (rawOn(*object(fig), "InvertHardcopy")) r.background = QColor(Qt::white);
  return r;
}

// Paints the figure onto a target of size target (device units), stretched to fill it.
void paintScaled(QPainter& p, Handle fig, const QSizeF& target, const RenderOptions& r) {
  // The two axes are scaled separately, so a PaperPosition with other proportions than the window
  // distorts the picture. A 560 by 420 window on 1200 by 900 pixels gives a factor of about 2.14
  // both ways.
  const QSize px = figurePixelSize(fig);
  p.scale(target.width() / px.width(), target.height() / px.height());
  paintFigurePicture(p, fig, r);
}

// The size in inches times the resolution gives the pixel count: 8 by 6 inches at 150 dpi is 1200
// by 900. A negative dpi selects the caller's default and 0 the screen's resolution.
QImage rasterPicture(Handle fig, const PrintOptions& po, double defaultDpi) {
  const double dpi = po.dpi < 0 ? defaultDpi : po.dpi == 0 ? screenPpi() : po.dpi;
  const QSizeF in = pictureInches(fig);
  // A tiny picture still gets one pixel each way, because a QPainter cannot begin on an empty
  // QImage.
  const QSize size(std::max(1, int(std::lround(in.width() * dpi))),
                   std::max(1, int(std::lround(in.height() * dpi))));
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintScaled(p, fig, QSizeF(size), pictureOptions(fig, po, true));
  }
  QImage out = img.convertToFormat(QImage::Format_RGB32);
  // Qt stores resolution per metre: 150 dpi becomes 5906 dots.
  out.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
  out.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
  return out;
}

// Works in screen pixels, so neither PaperPosition nor -r affects the result; the view box makes
// one SVG unit one pixel of the figure. The inner block ends the painter before buf is read, since
// the generator completes the document only then.
QByteArray svgPicture(Handle fig, const PrintOptions& po) {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  const QSize px = figurePixelSize(fig);
  QSvgGenerator gen;
  gen.setOutputDevice(&buf);
  gen.setSize(px);
  gen.setViewBox(QRect(QPoint(0, 0), px));
  gen.setResolution(int(std::lround(screenPpi())));
  gen.setTitle("Figure");
  {
    QPainter p(&gen);
    paintScaled(p, fig, QSizeF(px), pictureOptions(fig, po, false));
  }
  return buf.data();
}

std::string psPicture(Handle fig, const PrintOptions& po, bool eps, bool color) {
  const QSizeF in = pictureInches(fig);
  PsDocument doc;
  doc.widthPt = std::max(1, int(std::lround(in.width() * 72)));
  doc.heightPt = std::max(1, int(std::lround(in.height() * 72)));
  doc.eps = eps;
  // Grey wins over -cmyk, so that option has no effect on the ps and eps devices.
  doc.color = !color ? PsColor::Gray : po.cmyk ? PsColor::Cmyk : PsColor::Rgb;
  const RenderOptions r = pictureOptions(fig, po, false);
  return postscript(
      doc, [&](QPainter& p) { paintScaled(p, fig, QSizeF(doc.widthPt, doc.heightPt), r); });
}

// Every picture is made in memory and replaces its file in one step: a write that fails (a full
// disk) raises "Cannot write file %s: %s" and keeps the file that was there.
void writeFile(const std::string& file, const QByteArray& bytes) {
  rt::writeFileAtomic(file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// dpi is used for TIFF alone; the other formats get the resolution stored in img. The picture is
// encoded in memory first, so an encoding error is raised before the file is touched.
void writeImage(const std::string& file, const QImage& img, const char* format, double dpi) {
  if (std::string(format) == "tif") {
    writeFile(file, tiffBytes(img, dpi));
    return;
  }
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, format);
  if (std::string(format) == "jpg") w.setQuality(90);
  if (!w.write(img))
    throw rt::Error("Cannot write the file " + file + ": " + w.errorString().toStdString());
  writeFile(file, buf.data());
}

void paintOnPrinter(QPrinter& printer, Handle fig, const PrintOptions& po) {
  // Without margins the page rectangle below covers the whole sheet. The caller sets resolution
  // and output file beforehand, because they must be fixed before begin().
  printer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p;
  if (!p.begin(&printer)) throw rt::Error("The printer could not be started.");
  const QSizeF in = pictureInches(fig);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  // The picture keeps its size in inches, shrunk to the page when larger.
  const double dpi = printer.resolution();
  double w = in.width() * dpi, h = in.height() * dpi;
  // The 1.0 keeps small pictures from being enlarged. A picture of 6000 by 3000 dots on a page of
  // 5100 by 6600 gets k = 0.85 and is drawn 5100 by 2550.
  const double k = std::min({1.0, page.width() / w, page.height() / h});
  paintScaled(p, fig, QSizeF(w * k, h * k), pictureOptions(fig, po, true));
}

class QtPrinter : public Printer {
 public:
  std::vector<PrintDevice> devices() override {
    return {
        {"win", "", "MW", "P", "Printer"},
        {"winc", "", "MW", "P", "Color printer"},
        {"prnps", "ps", "PS", "P", "PostScript printer file"},
        {"ps", "ps", "PS", "X", "PostScript"},
        {"psc", "ps", "PS", "X", "PostScript color"},
        {"eps", "eps", "EP", "X", "Encapsulated PostScript"},
        {"epsc", "eps", "EP", "X", "Encapsulated PostScript color"},
        {"pdf", "pdf", "GS", "X", "Portable Document Format"},
        {"meta", "svg", "MW", "X", "Vector picture (clipboard) or SVG file"},
        {"bitmap", "bmp", "MW", "X", "Bitmap (clipboard) or BMP file"},
        {"bmp", "bmp", "BI", "X", "BMP image"},
        {"jpeg", "jpg", "IM", "X", "JPEG image"},
        {"png", "png", "IM", "X", "Portable Network Graphics"},
        {"tiff", "tif", "IM", "X", "TIFF image"},
        {"svg", "svg", "IM", "X", "Scalable Vector Graphics"},
    };
  }

  // Figure, options and device are checked before anything is drawn or written. Then the path
  // splits: devices that can go to the clipboard, the printer, and finally the devices that need a
  // file name.
  void print(const PrintRequest& r) override {
    const Handle fig = r.figure;
    if (!ishandle(fig) || typeOf(fig) != Type::Figure) throw rt::Error("Invalid figure handle.");
    const PrintOptions po = parseOptions(r.options);
    const std::string dev = r.device.empty() ? "winc" : r.device;
    std::string ext;
    bool known = false;
    for (const PrintDevice& d : devices())
      if (d.name == dev) {
        ext = d.extension;
        known = true;
      }
    if (!known) throw rt::Error("Unknown print device '-d" + dev + "'.");
    std::string file = r.file;
    // Any existing suffix is kept: "plot" printed as pdf becomes "plot.pdf", while "plot.v2" stays
    // as it is.
    if (!file.empty() && !ext.empty() && QFileInfo(QString::fromStdString(file)).suffix().isEmpty())
      file += "." + ext;
    if (dev == "bitmap" || dev == "meta") {
      if (file.empty()) {
        toClipboard(fig, po, dev == "meta");
        return;
      }
      if (dev == "bitmap")
        writeImage(file, rasterPicture(fig, po, screenPpi()), "bmp", 0);
      else
        writeFile(file, svgPicture(fig, po));
      return;
    }
    if (dev == "win" || dev == "winc") {
      QPrinter printer(QPrinter::HighResolution);
      printer.setColorMode(dev == "winc" ? QPrinter::Color : QPrinter::GrayScale);
      // -r0 leaves the printer's own resolution here, unlike in raster output, where it means the
      // screen's.
      if (po.dpi > 0) printer.setResolution(int(po.dpi));
      if (!file.empty()) {
        // A printer-ready file: what the printer driver would get, as PDF. The printer writes
        // a temporary beside the file, which replaces the file only when it is whole.
        rt::atomicReplace(file, [&](const std::string& tmp) {
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(QString::fromStdString(tmp));
          paintOnPrinter(printer, fig, po);
          // Painting reports no write error, so the end of the file is checked: a complete PDF
          // closes with %%EOF, and six bytes leave room for a line break after it. Throwing here
          // keeps the temporary from replacing the file.
          QFile written(QString::fromStdString(tmp));
          const qint64 size = written.size();
          if (!written.open(QIODevice::ReadOnly) || size < 6 || !written.seek(size - 6) ||
              !written.read(6).contains("%%EOF"))
            throw rt::Error("Cannot write file " + file + ": the picture was not written whole");
        });
        return;
      }
      if (QPrinterInfo::defaultPrinter().isNull()) throw rt::Error("No printer is available.");
      paintOnPrinter(printer, fig, po);
      return;
    }
    if (file.empty()) throw rt::Error("A file name is needed for -d" + dev + ".");
    if (dev == "png" || dev == "jpeg" || dev == "bmp" || dev == "tiff") {
      // Repeats the choice made in rasterPicture(), with the same default of 150; the two must
      // agree, or a TIFF would state a resolution its pixels do not have.
      const double dpi = po.dpi < 0 ? 150 : po.dpi == 0 ? screenPpi() : po.dpi;
      const char* fmt = dev == "png" ? "png" : dev == "jpeg" ? "jpg" : dev == "bmp" ? "bmp" : "tif";
      writeImage(file, rasterPicture(fig, po, 150), fmt, dpi);
    } else if (dev == "pdf") {
      QBuffer buf;
      buf.open(QIODevice::WriteOnly);
      {
        QPdfWriter w(&buf);
        const QSizeF in = pictureInches(fig);
        // The page is exactly as large as the picture and has no margins, so the writer's width
        // and height are the full target for paintScaled().
        w.setPageSize(QPageSize(in, QPageSize::Inch));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        w.setResolution(po.dpi > 0 ? int(po.dpi) : 600);
        w.setCreator("Pelmora");
        QPainter p;
        if (!p.begin(&w)) throw rt::Error("Cannot write the file " + file + ".");
        paintScaled(p, fig, QSizeF(w.width(), w.height()), pictureOptions(fig, po, true));
        p.end();
      }
      writeFile(file, buf.data());
    } else if (dev == "svg") {
      writeFile(file, svgPicture(fig, po));
    } else if (dev == "ps" || dev == "psc" || dev == "prnps") {
      const std::string page = psPicture(fig, po, false, dev != "ps");
      std::string text = page;
      // If the old file cannot be opened, or appendPage() returns an empty string, text remains
      // the new page alone.
      if (po.append) {
        QFile old(QString::fromStdString(file));
        if (old.open(QIODevice::ReadOnly)) {
          const QByteArray earlier = old.readAll();
          const std::string joined = appendPage(earlier.toStdString(), page);
          if (!joined.empty()) text = joined;
        }
      }
      writeFile(file, QByteArray::fromStdString(text));
    } else if (dev == "eps" || dev == "epsc") {
      const std::string eps = psPicture(fig, po, true, dev == "epsc");
      if (po.tiffPreview) {
        // The preview is made at 72 dpi whatever -r says.
        PrintOptions preview = po;
        preview.dpi = 72;
        writeFile(file, epsWithPreview(eps, tiffBytes(rasterPicture(fig, preview, 72), 72)));
      } else {
        writeFile(file, QByteArray::fromStdString(eps));
      }
    }
  }

 private:
  void toClipboard(Handle fig, const PrintOptions& po, bool vector) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) throw rt::Error("The clipboard is not available.");
    auto* mime = new QMimeData();
    // The raster image is put there for both devices; meta adds the SVG as a second format.
    // setMimeData() takes ownership of mime.
    mime->setImageData(rasterPicture(fig, po, screenPpi()));
    if (vector) mime->setData("image/svg+xml", svgPicture(fig, po));
    cb->setMimeData(mime);
  }
};

}  // namespace

std::shared_ptr<Printer> makeQtPrinter() {
  return std::make_shared<QtPrinter>();
}

}  // namespace gfx::qt
