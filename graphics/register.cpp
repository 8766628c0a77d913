#include "graphics/register.h"

#include <span>
#include <string>
#include <vector>

#include "graphics/callbacks.h"
#include "graphics/colormaps.h"
#include "graphics/dialogs.h"
#include "graphics/object.h"
#include "graphics/plot.h"
#include "graphics/print.h"
#include "graphics/waitbar.h"
#include "graphics/waiting.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace gfx {

namespace {

using rt::Registry;

void registerModelFunctions() {
  Registry::add("closereq", 0, 0, [](const ValueList&, int) -> ValueList {
    closereq();
    return {};
  });
  Registry::add("uiresume", -1, 0, [](const ValueList& a, int) -> ValueList {
    uiresume(a.empty() ? -1 : a[0].scalarValue());
    return {};
  });
  Registry::add("uiwait", -1, 0, [](const ValueList& a, int) -> ValueList {
    uiwait(a.empty() ? -1 : a[0].scalarValue(), a.size() > 1 ? a[1].scalarValue() : -1);
    return {};
  });
  Registry::add("drawnow", -1, 0, [](const ValueList&, int) -> ValueList {
    drawnow();
    return {};
  });
  Registry::add("beep", -1, 0, [](const ValueList&, int) -> ValueList {
    beep();
    return {};
  });
  Registry::add("figure", -1, 1, [](const ValueList& a, int) -> ValueList {
    if (a.size() == 1 && a[0].isDenseNumberLike() && !a[0].isChar())
      return {Value(figure(a[0].scalarValue()))};
    return {Value(figure(a))};
  });
  Registry::add("gcf", 0, 1, [](const ValueList&, int) -> ValueList { return {gcf()}; });
  Registry::add("gca", 0, 1, [](const ValueList&, int) -> ValueList { return {gca()}; });
  Registry::add("waitbar", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {waitbarCall(a)}; });
  Registry::add("pause", -1, 0, [](const ValueList& a, int) -> ValueList {
    pause(a.empty() ? 0 : a[0].scalarValue());
    return {};
  });
}

// Every colour map by name: name() gives the current figure's map size (64 without a figure),
// name(m) m rows.
void registerColormaps() {
  for (const std::string& name : colormapNames()) {
    Registry::add(name, -1, 1, [name](const ValueList& args, int) -> ValueList {
      int m = 64;
      if (!args.empty()) {
        m = int(args[0].scalarValue());
      } else if (Handle f = currentFigure(); f != 0) {
        m = int(get(f, "Colormap").rows());
      }
      return {colormap(name, m)};
    });
  }
}

void registerDialogFunctions() {
  Registry::add("questdlg", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {Value(questdlg(a))}; });
  Registry::add("msgbox", -1, 1, [](const ValueList& a, int) -> ValueList { return {msgbox(a)}; });
  Registry::add("warndlg", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {warndlg(a)}; });
  Registry::add("errordlg", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {errordlg(a)}; });
  Registry::add("listdlg", -1, 2, [](const ValueList& a, int) { return listdlg(a); });
  Registry::add("uigetfile", -1, 3, [](const ValueList& a, int) { return uigetfile(a); });
  Registry::add("uiputfile", -1, 3, [](const ValueList& a, int) { return uiputfile(a); });
  Registry::add("uigetfiles", -1, 2, [](const ValueList& a, int) { return uigetfiles(a); });
  Registry::add("uigetfolder_win32", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {uigetfolder(a)}; });
  Registry::add("uisetcolor", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {uisetcolor(a)}; });
  Registry::add("uisetfont", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {uisetfont(a)}; });
}

void registerPlotFunctions() {
  Registry::add("title", -1, 1, [](const ValueList& a, int) -> ValueList { return {title(a)}; });
  Registry::add("xlabel", -1, 1, [](const ValueList& a, int) -> ValueList { return {xlabel(a)}; });
  Registry::add("ylabel", -1, 1, [](const ValueList& a, int) -> ValueList { return {ylabel(a)}; });
  Registry::add("plot", -1, 1,
                [](const ValueList& a, int) -> ValueList { return {handlesValue(plot(a))}; });
  Registry::add("hist", -1, 2, [](const ValueList& a, int nargout) -> ValueList {
    if (a.empty()) throw rt::Error("Not enough input arguments.");
    std::vector<double> counts, centers;
    histCounts(a[0], a.size() > 1 ? a[1] : Value(), counts, centers);
    if (nargout == 0) {
      histBars(gca(), centers, counts);
      return {};
    }
    return {Value::row(std::span<const double>(counts)),
            Value::row(std::span<const double>(centers))};
  });
}

// print(args...) and printtables, whose outputs are cell columns of device names,
// extensions, class codes, destinations and descriptions.
void registerPrintFunctions() {
  Registry::add("print", -1, 0, [](const ValueList& a, int) -> ValueList {
    print(a);
    return {};
  });
  Registry::add("printtables", 0, 5, [](const ValueList&, int) -> ValueList {
    std::vector<std::string> cols[5];
    for (const PrintDevice& d : printtables()) {
      cols[0].push_back(d.name);
      cols[1].push_back(d.extension);
      cols[2].push_back(d.classCode);
      cols[3].push_back(d.destination);
      cols[4].push_back(d.description);
    }
    ValueList out;
    for (auto& c : cols) out.push_back(Value::cellstr(c));
    return out;
  });
}

}  // namespace

void registerGraphicsFunctions() {
  rt::setCommandContextProvider(currentCommandContext);
  registerModelFunctions();
  registerColormaps();
  registerDialogFunctions();
  registerPlotFunctions();
  registerPrintFunctions();
}

}  // namespace gfx
