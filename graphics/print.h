// Printing and export of a figure: the print command parses its arguments here and hands a
// request to a Printer; the display layer installs one that paints with the toolkit. The
// default printer records requests and knows a fixed device table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/object.h"

namespace gfx {

// One row of the device table: the word after "-d", the default file extension (may be
// empty), the class code ("BI", "EP", "GS", "IM", "MW", "PS"), the destination ("P" printer
// driver, "X" export format) and a description.
struct PrintDevice {
  std::string name, extension, classCode, destination, description;
};

struct PrintRequest {
  Handle figure = 0;
  std::string device;                // without "-d"; "" for the default printer
  std::vector<std::string> options;  // other "-..." arguments in order ("-r300", "-noui" ...)
  std::string file;                  // "" for a printer or the clipboard
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual std::vector<PrintDevice> devices() = 0;
  virtual void print(const PrintRequest& request) = 0;
};

class RecordingPrinter : public Printer {
 public:
  std::vector<PrintDevice> devices() override;
  void print(const PrintRequest& r) override { requests.push_back(r); }
  std::vector<PrintRequest> requests;
};

Printer& printer();
void setPrinter(std::shared_ptr<Printer> p);  // nullptr: a fresh RecordingPrinter

// print(fig, "-d<device>", options..., [file]); the figure may also come as "-f<h>" or be
// left out (the current figure). Raises for an unknown device.
PrintRequest parsePrintArgs(const ValueList& args);
void print(const ValueList& args);
std::vector<PrintDevice> printtables();

}  // namespace gfx
