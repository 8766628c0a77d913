/*
 * Parses print arguments into a request and passes it to the one installed printer, which is held
 * in a slot shared by the whole program. Device names are checked against the table of the printer
 * installed at that moment, so a printer must be installed before requests name its devices. The
 * slot never stays empty, since a null printer is replaced by a fresh recording one.
 */
#include "graphics/print.h"

namespace gfx {

namespace {
std::shared_ptr<Printer>& slot() {
  // Created at first use, so it is ready even when called during the start-up of other static
  // objects.
  static std::shared_ptr<Printer> p = std::make_shared<RecordingPrinter>();
  return p;
}
}  // namespace

std::vector<PrintDevice> RecordingPrinter::devices() {
  return {
      {"win", "", "MW", "P", "Windows printer"},
      {"winc", "", "MW", "P", "Windows color printer"},
      {"ps", "ps", "PS", "X", "PostScript"},
      {"psc", "ps", "PS", "X", "PostScript color"},
      {"eps", "eps", "EP", "X", "Encapsulated PostScript"},
      {"epsc", "eps", "EP", "X", "Encapsulated PostScript color"},
      {"meta", "emf", "MW", "X", "Enhanced metafile"},
      {"bitmap", "bmp", "MW", "X", "Windows bitmap"},
      {"bmp", "bmp", "BI", "X", "BMP image"},
      {"jpeg", "jpg", "IM", "X", "JPEG image"},
      {"png", "png", "IM", "X", "Portable Network Graphics"},
      {"tiff", "tif", "IM", "X", "TIFF image"},
      {"svg", "svg", "IM", "X", "Scalable Vector Graphics"},
      {"pdfwrite", "pdf", "GS", "X", "Portable Document Format"},
      {"ljet4", "jet", "GS", "P", "HP LaserJet 4"},
      {"mfile", "", "MW", "X", "Figure as a program file"},
  };
}

// The reference holds only until setPrinter replaces the printer, unless someone else shares
// ownership.
Printer& printer() {
  return *slot();
}
void setPrinter(std::shared_ptr<Printer> p) {
  slot() = p ? std::move(p) : std::make_shared<RecordingPrinter>();
}

std::vector<PrintDevice> printtables() {
  return printer().devices();
}

PrintRequest parsePrintArgs(const ValueList& args) {
  PrintRequest r;
  std::size_t i = 0;
  bool haveFigure = false;
  if (!args.empty() && !args[0].isChar()) {
    r.figure = args[0].scalarValue();
    haveFigure = true;
    i = 1;
  }
  for (; i < args.size(); ++i) {
    if (!args[i].isChar()) throw rt::Error("Print arguments must be texts.");
    const std::string a = args[i].toString();
    // The specific prefixes must be tested before the general dash. A bare "-d", or an "-f2" after
    // the figure is already known, ends up among the options.
    if (a.size() > 2 && a.compare(0, 2, "-d") == 0) {
      r.device = a.substr(2);
    } else if (a.size() > 2 && a.compare(0, 2, "-f") == 0 && !haveFigure) {
      r.figure = std::stod(a.substr(2));
      haveFigure = true;
    } else if (!a.empty() && a[0] == '-') {
      r.options.push_back(a);
    } else {
      // With several file names the last one wins.
      r.file = a;
    }
  }
  // The current figure is asked for only when no argument named one.
  if (!haveFigure) r.figure = gcf();
  if (!ishandle(r.figure) || typeOf(r.figure) != Type::Figure)
    throw rt::Error("Invalid figure handle.");
  if (!r.device.empty()) {
    bool known = false;
    for (const PrintDevice& d : printer().devices()) known = known || d.name == r.device;
    if (!known) throw rt::Error("Unknown print device '-d" + r.device + "'.");
  }
  return r;
}

void print(const ValueList& args) {
  printer().print(parsePrintArgs(args));
}

}  // namespace gfx
