/*
 * Prints one small figure through gfx::print to files, to the clipboard and through the printer
 * device, and checks the sizes, colours and bytes that come out. The fixture builds the figure
 * afresh for each test, and its print helper puts that figure's handle in front of the options.
 * Output files live in a scratch folder, where a test reads them back as an image or as raw bytes.
 * One test lowers the process's file size limit to make writing fail, so the limit has to be
 * restored before anything else writes.
 */
#include "graphics/print.h"

#include <sys/resource.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QSvgRenderer>
#include <csignal>
#include <functional>

#include "graphics/qt/render.h"
#include "kit/scratch.h"
#include "qt_fixture.h"
#include "runtime/registry.h"

namespace {

using gfx::Handle;
using rt::Value;

class PrintTest : public qtkit::QtTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it resets the model and installs the Qt realisation, so a
    // figure made before it would be lost.
    QtTest::SetUp();
    // The pixel sizes expected in the tests follow from this 400 x 300 figure. It stays invisible,
    // so printing must not depend on a window on screen.
    fig = gfx::figure({Value("Units"), Value("pixels"), Value("Position"),
                       Value::row({50, 50, 400, 300}), Value("Color"), Value::row({0.8, 0.8, 0.8}),
                       Value("Visible"), Value("off"), Value("PaperPositionMode"), Value("auto")});
    const Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("XLim"), Value::row({0, 1}),
                                 Value("YLim"), Value::row({0, 1})});
    gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0, 1}), Value("YData"),
               Value::row({0, 1}), Value("Color"), Value("r")});
    // The parentheses are there for the PostScript test, where they must be escaped inside a
    // string.
    gfx::text({Value("Parent"), Value(ax), Value("Position"), Value::row({0.2, 0.8}),
               Value("String"), Value("Label (1)")});
    // The green button covers x 300 to 380 and y 10 to 40 from the bottom; the -noui test samples
    // its middle.
    gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("pushbutton"),
                    Value("String"), Value(""), Value("BackgroundColor"), Value("g"),
                    Value("Units"), Value("pixels"), Value("Position"),
                    Value::row({300, 10, 80, 30})});
  }
  std::string file(const std::string& name) { return scratch_.path("print_" + name); }
  testkit::ScratchFolder scratch_{"print"};
  // A file that cannot be opened fails the test but does not stop it; the result is then empty.
  QByteArray bytes(const std::string& f) {
    QFile q(QString::fromStdString(f));
    EXPECT_TRUE(q.open(QIODevice::ReadOnly)) << f;
    return q.readAll();
  }
  void print(const std::vector<std::string>& args) {
    rt::ValueList a{Value(fig)};
    for (const auto& s : args) a.push_back(Value(s));
    gfx::print(a);
  }
  Handle fig = 0;
};

TEST_F(PrintTest, PngAtResolutionHasScaledSize) {
  print({"-dpng", "-r150", file("a.png")});
  const QImage img(QString::fromStdString(file("a.png")));
  ASSERT_FALSE(img.isNull());
  // 400 / 96 * 150 = 625 and 300 / 96 * 150 = 468.75, which rounds up to 469.
  EXPECT_EQ(img.size(), QSize(625, 469));  // 400 x 300 screen pixels at 96 per inch
  // With -r0 the picture has the figure's own screen size, one pixel for one.
  print({"-dpng", "-r0", file("b")});      // the extension is added
  EXPECT_EQ(QImage(QString::fromStdString(file("b.png"))).size(), QSize(400, 300));
  // "manual": the paper position's size, 8 x 6 inches by default.
  gfx::set(fig, "PaperPositionMode", Value("manual"));
  // 8 x 6 inches at 50 per inch gives 400 x 300. The size matches the one above, but here it comes
  // from the paper position and not from the window.
  print({"-dpng", "-r50", file("c.png")});
  EXPECT_EQ(QImage(QString::fromStdString(file("c.png"))).size(), QSize(400, 300));
}

TEST_F(PrintTest, NoUiAndInvertHardcopy) {
  print({"-dpng", "-r0", file("ui.png")});
  print({"-dpng", "-r0", "-noui", file("noui.png")});
  const QImage ui(QString::fromStdString(file("ui.png")));
  const QImage noui(QString::fromStdString(file("noui.png")));
  // The button's middle is 25 pixels above the bottom edge, and image rows count from the top.
  const QPoint button(340, 300 - 25);
  const QColor b = ui.pixelColor(button);  // the style shades the button's colour
  EXPECT_TRUE(b.green() > 150 && b.red() < 170 && b.blue() < 170) << b.name().toStdString();
  EXPECT_TRUE(qtkit::near(noui.pixelColor(button), Qt::white));
  // InvertHardcopy "on" (the default) prints on white; "off" keeps the figure colour.
  EXPECT_TRUE(qtkit::near(noui.pixelColor(3, 3), Qt::white, 2));
  gfx::set(fig, "InvertHardcopy", Value("off"));
  print({"-dbmp", "-r0", file("grey.bmp")});
  // The figure colour 0.8 becomes 0.8 * 255 = 204. The tolerance of 2 is tight because a flat
  // background has no shading or smoothed edges.
  EXPECT_TRUE(qtkit::near(QImage(QString::fromStdString(file("grey.bmp"))).pixelColor(3, 3),
                          QColor(204, 204, 204), 2));
}

TEST_F(PrintTest, VectorFormats) {
  print({"-dpdf", file("a.pdf")});
  EXPECT_TRUE(bytes(file("a.pdf")).startsWith("%PDF"));
  print({"-dsvg", file("a.svg")});
  QSvgRenderer svg(QString::fromStdString(file("a.svg")));
  EXPECT_TRUE(svg.isValid());
  print({"-depsc", file("a.eps")});
  const QByteArray eps = bytes(file("a.eps"));
  EXPECT_TRUE(eps.startsWith("%!PS-Adobe-3.0 EPSF-3.0\n"));
  // PostScript points are 1/72 inch: 400 / 96 * 72 = 300 and 300 / 96 * 72 = 225.
  EXPECT_TRUE(eps.contains("\n%%BoundingBox: 0 0 300 225\n"));
  EXPECT_TRUE(eps.contains("(Label \\(1\\)) show"));
  EXPECT_TRUE(eps.contains("setrgbcolor"));
  print({"-deps", "-tiff", file("b.eps")});
  const QByteArray dos = bytes(file("b.eps"));
  ASSERT_GT(dos.size(), 30);
  EXPECT_EQ(dos.left(4), QByteArray("\xC5\xD0\xD3\xC6", 4));
  // With -tiff a 30-byte binary header stands before the PostScript text, so the usual first line
  // is looked for at offset 30.
  EXPECT_TRUE(dos.mid(30).startsWith("%!PS-Adobe-3.0 EPSF-3.0"));
  EXPECT_FALSE(dos.contains("setrgbcolor"));  // black and white device
}

// The message of the rt::Error that f raises while this process's files cannot grow beyond
// `bytes` (a full disk); Qt does not survive a fork, so the limit is lowered here and put back.
std::string errorUnderSoftFileLimit(std::size_t bytes, const std::function<void()>& f) {
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, which the code under test can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = before;
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process can
  // raise the soft one again afterwards.
  lim.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &lim);
  // Returned when f succeeds, so a print that wrongly goes through shows up as a mismatch in the
  // caller's comparison.
  std::string msg = "(no error)";
  try {
    f();
  } catch (const rt::Error& e) {
    msg = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  return msg;
}

TEST_F(PrintTest, AFileThatCannotBeWrittenWholeKeepsWhatWasThere) {
  const struct {
    const char* device;
    const char* name;
  } cases[] = {{"-dpdf", "k.pdf"},    {"-dsvg", "k.svg"},  {"-depsc", "k.eps"},
               {"-dpsc", "k.ps"},     {"-dpng", "k.png"},  {"-dtiff", "k.tif"},
               {"-dbmp", "k.bmp"},    {"-djpeg", "k.jpg"}, {"-dmeta", "k2.svg"},
               {"-dbitmap", "k2.bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string f = file(c.name);
    {
      // The inner block closes the file before printing starts, so its 20 bytes are on disk and
      // the handle is gone.
      QFile old(QString::fromStdString(f));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("the previous picture");
    }
    // "File too large" is the system's text for EFBIG, so the message must carry the real cause of
    // the failure.
    EXPECT_EQ(errorUnderSoftFileLimit(64,
                                      [&] {
                                        print({c.device, f});
                                      }),
              "Cannot write file " + f + ": File too large");
    EXPECT_EQ(bytes(f), QByteArray("the previous picture"));
    // The same print without the limit must succeed. A result above 64 bytes also proves that the
    // limit was low enough to cut this format short.
    print({c.device, f});
    EXPECT_GT(bytes(f).size(), 64);
  }
  // The printer's own file: the printer reports no failure, so the check is the file's end.
  const std::string f = file("k.prn.pdf");
  {
    QFile old(QString::fromStdString(f));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous picture");
  }
  // rfind with start 0 matches only at the beginning, so this checks the prefix and leaves the
  // reason after the colon open.
  EXPECT_EQ(errorUnderSoftFileLimit(64,
                                    [&] {
                                      print({"-dwinc", f});
                                    })
                .rfind("Cannot write file " + f + ": ", 0),
            0u);
  EXPECT_EQ(bytes(f), QByteArray("the previous picture"));
  print({"-dwinc", f});
  EXPECT_TRUE(bytes(f).startsWith("%PDF"));
}

TEST_F(PrintTest, PostScriptAppendsPages) {
  print({"-dpsc", file("a.ps")});
  // The second print must keep page 1, number its own page 2 and leave a single closing trailer
  // with the new total at the very end.
  print({"-dpsc", "-append", "-cmyk", file("a.ps")});
  const QByteArray ps = bytes(file("a.ps"));
  EXPECT_TRUE(ps.contains("%%Page: 1 1\n"));
  EXPECT_TRUE(ps.contains("%%Page: 2 2\n"));
  EXPECT_TRUE(ps.contains("setcmykcolor"));
  EXPECT_TRUE(ps.endsWith("%%Trailer\n%%Pages: 2\n%%EOF\n"));
}

TEST_F(PrintTest, TiffHasItsHeaderAndSize) {
  print({"-dtiff", "-r96", file("a.tif")});
  const QByteArray t = bytes(file("a.tif"));
  // The length is given because the signature ends in a zero byte, which would otherwise be
  // dropped.
  EXPECT_TRUE(t.startsWith(QByteArray("II*\0", 4)));
  // An 8-byte header, a 2-byte entry count, 11 directory entries of 12 bytes and a 4-byte link
  // come first. All parts before the pixels make 168 bytes, and uncompressed pixels at 3 bytes
  // each add 360000, so the file has 360168.
  EXPECT_EQ(t.size(), 8 + 2 + 11 * 12 + 4 + 6 + 16 + 400 * 300 * 3);
}

TEST_F(PrintTest, ClipboardBitmapAndVectorPicture) {
  // Without a file name these two devices go to the clipboard, whereas -dpng without one is an
  // error.
  print({"-dbitmap"});
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 300));
  print({"-dmeta", "-noui"});
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->hasFormat("image/svg+xml"));
  // The vector picture is offered along with a plain image, for programs that cannot paste SVG.
  EXPECT_TRUE(m->hasImage());
}

TEST_F(PrintTest, OptionsAndDeviceTable) {
  EXPECT_THROW(print({"-dpng", "-bogus", file("x.png")}), rt::Error);
  EXPECT_THROW(print({"-dnothing", file("x")}), rt::Error);
  EXPECT_THROW(print({"-dpng"}), rt::Error);
  print({"-dpng", "-painters", "-loose", "-adobecset", file("ok.png")});
  // The five results are parallel columns with one row per device, so index i means the same
  // device in each of them.
  const auto cols = rt::Registry::feval("printtables", {}, 5);
  ASSERT_EQ(cols.size(), 5u);
  const auto names = cols[0].cellTexts();
  const auto classes = cols[2].cellTexts();
  const auto dest = cols[3].cellTexts();
  ASSERT_EQ(names.size(), classes.size());
  const std::vector<std::string> codes = {"BI", "EP", "GS", "IM", "MW", "PS"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), classes[i]), codes.end()) << names[i];
    EXPECT_TRUE(dest[i] == "P" || dest[i] == "X") << names[i];
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "png"), names.end());
}

}  // namespace
