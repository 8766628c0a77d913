/*
 * Shows the data of a clicked link or node in a small window of label and value rows, and
 * highlights that item in the plot it came from. linkinfo and nodeinfo serve both as click
 * handlers and as the target of the window's own callbacks: a call with arguments goes to
 * windowWord, one without finds the clicked row and calls infowin. infowin creates or reuses the
 * one window per Kind, fills its cells by tag and has updatemap store the selection in the plot
 * menu's record and redraw. The window's UserData remembers the plot shown, so that closing it or
 * moving to another plot can clear the right highlight.
 */
#include "plotting/linkinfo.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/object.h"
#include "network/shiftlnk.h"
#include "network/table_view.h"
#include "plotting/redisplay.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/registry.h"
#include "vokutils/lists.h"
#include "vokutils/picking.h"

namespace pelmora {

namespace {

using gfx::Handle;
using rt::Value;

// What tells the two windows apart.
struct Kind {
  // Identifies the window: findWindow looks it up by this tag, so each kind reuses one figure
  // instead of opening another.
  const char* tag;
  const char* title;
  // Callback strings are built from it, such as linkinfo('CLOSE'), so it must be the name under
  // which the matching function can be called.
  const char* command;  // the function name its callbacks call
  const char* indexField;
  const char* table;  // the record's table the window lists
  const char* exceeds;
  // Chooses between link and node behaviour wherever the two differ: headers, table layout,
  // placement and the form of the highlight.
  bool link;
};

const Kind kLinkWin{"PLOTNETLINKINFOWIN",
                    "Link Info",
                    "linkinfo",
                    "linknr",
                    "lnks",
                    "Application data are incorrect: Link index exceeds number of links.",
                    true};
const Kind kNodeWin{"PLOTNETNODEINFOWIN",
                    "Node Information",
                    "nodeinfo",
                    "nodeindx",
                    "nds",
                    "Application data are incorrect: Node index exceeds number of nodes.",
                    false};

const Value kWindowColor = Value::row({0.2, 0.3, 0.2});
const Value kHeaderColor = Value::row({0.8, 0.8, 0.9});
const Value kAdminInfoColor = Value::row({0.5, 0.8, 0.5});
const Value kListColor = Value::row({0.9, 0.9, 1.0});

struct FieldRows {
  std::vector<std::string> tagtext, headertext;
};

// Gives the label and the cell tag of each of n columns. Columns beyond the named ones are
// numbered from 1: in a link table of 6 columns the fifth becomes "Field 1" with tag FIELD1INFO.
// createwin and infowin both take their tags from here, which is how a value finds its cell.
FieldRows gettagtext(std::size_t n, const Kind& K) {
  static const char* const linkHeaders[] = {"Link ID  ", "A Node ID  ", "B Node ID  ", "Length  "};
  static const char* const linkTags[] = {"LINKIDINFO", "ANODEIDINFO", "BNODEIDINFO", "LENGTHINFO"};
  static const char* const nodeHeaders[] = {"Node ID  ", "X  ", "Y  "};
  static const char* const nodeTags[] = {"NODEIDINFO", "NODEXINFO", "NODEYINFO"};
  const std::size_t named = K.link ? 4 : 3;
  FieldRows f;
  for (std::size_t c = 0; c < n; ++c) {
    if (c < named) {
      f.headertext.push_back(K.link ? linkHeaders[c] : nodeHeaders[c]);
      f.tagtext.push_back(K.link ? linkTags[c] : nodeTags[c]);
    } else {
      const Value k(static_cast<double>(c - named + 1));
      f.headertext.push_back(rt::sprintf("Field %d  ", {k}));
      f.tagtext.push_back(rt::sprintf("FIELD%dINFO", {k}));
    }
  }
  return f;
}

Handle findWindow(const Kind& K) {
  for (Handle h : gfx::findByTag(K.tag, 0, true))
    if (gfx::typeOf(h) == gfx::Type::Figure) return h;
  return 0;
}

Value windowRecord(const Kind& K, double index, Handle plotwindow) {
  return Value::record({{K.indexField, Value(index)}, {"plotwindow", Value(plotwindow)}});
}

// Builds the window hidden, with one row per column and a Close button. The record goes in at
// creation, so the delete callback can find the plot from the start.
Handle createwin(std::size_t n, const Kind& K, const Value& record) {
  const std::string cmd = K.command;
  const Handle cw = gfx::figure({Value("Units"),       Value("normalized"),
                                 Value("Position"),    Value::row({0.3633, 0.4427, 0.2061, 0.1901}),
                                 Value("Color"),       kWindowColor,
                                 Value("MenuBar"),     Value("none"),
                                 Value("NumberTitle"), Value("off"),
                                 Value("Name"),        Value(K.title),
                                 Value("Tag"),         Value(K.tag),
                                 Value("DeleteFcn"),   Value(cmd + "('UPDATE')"),
                                 Value("UserData"),    record,
                                 Value("Visible"),     Value("off")});
  // infowin compares this count with the table's width to decide whether the window can be reused.
  gfx::setappdata(cw, "NumOfFields", Value(static_cast<double>(n)));
  // Rows share the window: more columns give thinner rows.
  const double hf = 1.0 / static_cast<double>(n + 1);
  const FieldRows rows = gettagtext(n, K);
  for (std::size_t k = 1; k <= n; ++k) {
    // Rows are stacked from the top, and the extra share in hf leaves room for the button. With n
    // = 4, hf is 0.2: the first row starts at 0.8, the fourth at 0.2, and the button fills 0 to
    // 0.2.
    const double bottom = 1 - static_cast<double>(k) * hf;
    gfx::uicontrol({Value("Parent"), Value(cw), Value("Style"), Value("text"), Value("Units"),
                    Value("normalized"), Value("Position"), Value::row({0, bottom, 0.5, hf}),
                    Value("BackgroundColor"), kHeaderColor, Value("String"),
                    Value(rows.headertext[k - 1]), Value("HorizontalAlignment"), Value("right")});
    gfx::uicontrol({Value("Parent"), Value(cw), Value("Style"), Value("text"), Value("Units"),
                    Value("normalized"), Value("Position"), Value::row({0.5, bottom, 0.5, hf}),
                    Value("BackgroundColor"), kAdminInfoColor, Value("Tag"),
                    Value(rows.tagtext[k - 1]), Value("HorizontalAlignment"), Value("left"),
                    Value("String"), Value("")});
  }
  gfx::uicontrol({Value("Parent"), Value(cw), Value("Style"), Value("pushbutton"), Value("Units"),
                  Value("normalized"), Value("Position"), Value::row({0, 0, 1, hf}),
                  Value("String"), Value("Close"), Value("HorizontalAlignment"), Value("center"),
                  Value("BackgroundColor"), kListColor, Value("Callback"),
                  Value(cmd + "('CLOSE')")});
  return cw;
}

// Makes a window current and gives the previous one back at the end of the scope.
class CurrentWindow {
 public:
  explicit CurrentWindow(Handle fig) : previous_(gfx::currentFigure()) {
    gfx::set(0, "CurrentFigure", Value(fig));
  }
  ~CurrentWindow() {
    // The previous window may have been deleted in the meantime, so it is made current again only
    // if it still exists and is not on its way out.
    const gfx::Object* o = gfx::object(previous_);
    if (previous_ != 0 && o && !o->beingDeleted) gfx::figure(previous_);
  }
  // A copy would restore the previous window a second time, so copying is ruled out.
  CurrentWindow(const CurrentWindow&) = delete;
  CurrentWindow& operator=(const CurrentWindow&) = delete;

 private:
  Handle previous_;
};

// Sets the highlight of a plot window: links by ID or nodes by row; [] clears it. A window that
// is gone or holds no plot record has nothing to highlight.
void updatemap(const Kind& K, const Value& values, Handle plotwindow) {
  if (plotwindow == 0) return;
  const Handle menu = plotmenuItem(plotwindow);
  if (menu == 0) return;
  // The redraws below ask for the "current" window, so the plot has to stay current until this
  // function returns.
  const CurrentWindow keep(plotwindow);
  Value rec = gfx::get(menu, "UserData");
  if (K.link) {
    const Value& lnks = rec.field("lnks");
    std::vector<double> rows;
    if (!values.isEmpty() && lnks.rows() > 0) {
      const Value ids = Value::col(TableView(lnks, kLinkTable).col(LNKID));
      // A position above 0 marks a link whose ID is among the values. The record keeps rows and
      // not IDs, counted from 1, so if several links share the ID all their rows are selected.
      const Value pos = is_in(ids, values);
      for (std::size_t r = 0; r < pos.numel(); ++r)
        if (pos.numAt0(r) > 0) rows.push_back(static_cast<double>(r + 1));
    }
    rec.setField("selectlnks", rows.empty() ? Value() : Value::col(rows));
  } else {
    rec.setField("selectnds", values);
  }
  // rec is changed locally and must be stored before the redraws, which are given no record of
  // their own.
  gfx::set(menu, "UserData", rec);
  if (K.link) {
    redisplay("LINKLAYER", "current");
    redisplay("NODELAYER", "current");
    func_shiftlnk(0);
  } else {
    redisplay("NODELAYER", "current");
  }
}

// Gives 0 when the record names no plot, which updatemap takes as nothing to do.
Handle recordWindow(const Value& record) {
  if (!record.isStruct() || !record.isField("plotwindow")) return 0;
  const Value& pw = record.field("plotwindow");
  return pw.isEmpty() ? 0 : pw.numAt0(0);
}

// index is a row of the table counted from 1, not a link or node ID. The plot and the index are
// checked before any window is touched, so a bad call leaves an open window as it was.
void infowin(const Kind& K, double index, Handle plotwindow) {
  const Handle menu = plotmenuItem(plotwindow);
  if (menu == 0) throw rt::Error("Plot_net aplication not found. Cannot display data.");
  const Value rec = gfx::get(menu, "UserData");
  const Value& table = rec.field(K.table);
  if (index > static_cast<double>(table.rows())) throw rt::Error(K.exceeds);
  // Written as !(index >= 1) so that NaN is refused too. The 0 that nodeinfo passes for a missing
  // node and fractions such as 2.5 also end here.
  if (!(index >= 1) || index != std::floor(index))
    throw rt::Error("Index exceeds matrix dimensions.");
  const std::size_t row = static_cast<std::size_t>(index) - 1;

  Handle cw = findWindow(K);
  // A window built for a table of another width would show stale or missing rows: it makes way
  // for a new one (its delete callback clears the highlight of the plot it showed).
  if (cw != 0 && gfx::getappdata(cw, "NumOfFields").numel() == 1 &&
      gfx::getappdata(cw, "NumOfFields").numAt0(0) != double(table.cols())) {
    gfx::deleteObject(cw);
    cw = 0;
  }
  if (cw == 0) {
    cw = createwin(table.cols(), K, windowRecord(K, index, plotwindow));
  } else {
    gfx::figure(cw);
    // The window follows the latest click; the plot it came from loses its highlight.
    const Handle previous = recordWindow(gfx::get(cw, "UserData"));
    // The old plot was read just above, because this line overwrites it. If the plot is the same,
    // no clearing is needed: the updatemap call at the end replaces its selection.
    gfx::set(cw, "UserData", windowRecord(K, index, plotwindow));
    if (previous != plotwindow) updatemap(K, Value(), previous);
  }
  if (K.link)
    rt::Registry::feval("popuplocation", {});
  else
    rt::Registry::feval("popuplocation", {Value(gfx::gcf()), Value("rd")});
  // Shown only after popuplocation has run, so a new window, created invisible, does not first
  // appear at its default position.
  gfx::set(cw, "Visible", Value("on"));

  const TableView view(table, K.link ? kLinkTable : kNodeTable);
  const FieldRows rows = gettagtext(view.cols(), K);
  for (std::size_t c = 1; c <= view.cols(); ++c) {
    // The search is limited to cw, and a column without a cell is skipped rather than treated as
    // an error.
    const auto cells = gfx::findByTag(rows.tagtext[c - 1], cw, true);
    if (cells.empty()) continue;
    gfx::set(cells.front(), "String", Value("  " + rt::num2str(view.col(c)[row])));
  }
  // updatemap matches links by ID, so the row is turned into its LNKID first; nodes are
  // highlighted by row and the index goes in as it is.
  if (K.link)
    updatemap(K, Value(view.col(LNKID)[row]), plotwindow);
  else
    updatemap(K, Value(index), plotwindow);
}

// The words of both windows; false when the word is not one of them.
bool windowWord(const Kind& K, const rt::ValueList& args) {
  if (args.empty()) return false;
  const std::string word = args[0].isChar() ? args[0].toString() : std::string("\x01");
  const Handle cw = findWindow(K);
  if (word == "UPDATE") {
    // The plot is read from the window's own record, since by this time another figure may be
    // current.
    if (cw) updatemap(K, Value(), recordWindow(gfx::get(cw, "UserData")));
  } else if (word == "CLOSE") {
    // The highlight is not cleared here: the window's DeleteFcn calls back with 'UPDATE' when it
    // goes.
    if (cw) gfx::close({Value(cw)});
  }
  return true;
}

// Outside a callback there is no callback figure, and the current figure stands in for it.
Handle callbackFigure() {
  const Value f = gfx::gcbf();
  return f.isEmpty() ? gfx::currentFigure() : f.numAt0(0);
}

}  // namespace

// Without arguments it acts on the clicked line, whose UserData holds the link rows it draws.
// Calls without a callback object, or on a line without such data, are ignored.
void linkinfo(const rt::ValueList& args) {
  if (windowWord(kLinkWin, args)) return;
  const Value obj = gfx::gcbo();
  if (obj.isEmpty()) return;
  const Handle line = obj.numAt0(0);
  const Value ud = gfx::get(line, "UserData");
  if (ud.isEmpty()) return;
  // A grouped link line holds several links: the clicked segment tells which.
  double index = ud.numAt0(0);
  if (ud.numel() > 1) {
    // The segment number counts from 1. With UserData [12 15 20] and segment 2 the index is 15.
    const double seg = selectlinesegment(line);
    index = ud.numAt0(static_cast<std::size_t>(seg) - 1);
  }
  infowin(kLinkWin, index, callbackFigure());
}

void nodeinfo(const rt::ValueList& args) {
  if (windowWord(kNodeWin, args)) return;
  const Handle plotwindow = callbackFigure();
  const Value index = getcurnode();
  // Returns quietly only if the figure is a plot without a usable node. If it is no plot window,
  // the call goes on with index 0 and infowin raises its error before it looks at the index.
  if (plotmenuItem(plotwindow) != 0 && index.isEmpty()) return;  // no nodes to show
  infowin(kNodeWin, index.isEmpty() ? 0 : index.numAt0(0), plotwindow);
}

// Returns the row, counted from 1, of the node nearest to the pointer, or [] if there is none.
Value getcurnode() {
  const Handle fig = callbackFigure();
  const Handle menu = plotmenuItem(fig);
  if (menu == 0) {
    rt::Console::line("Warnig: illegal use of getcurnode. A plot_net window must be current.");
    return Value();
  }
  const Value rec = gfx::get(menu, "UserData");
  const Value& nds = rec.field("nds");
  if (nds.rows() == 0) return Value();
  // The axes of the clicked object come first, then the figure's current axes, and curplotax only
  // if the figure has none.
  Handle ax = 0;
  const Value obj = gfx::gcbo();
  if (!obj.isEmpty()) ax = gfx::axesOf(obj.numAt0(0));
  if (ax == 0) {
    const Value cur = gfx::get(fig, "CurrentAxes");
    ax = cur.isEmpty() ? curplotax().numAt0(0) : cur.numAt0(0);
  }
  const Value cp = gfx::get(ax, "CurrentPoint");
  // CurrentPoint is stored column by column with x in the first column and y in the second. For
  // its 2 x 3 form, element 0 is x and element 2, the number of rows, is the first y.
  const double x = cp.numAt0(0), y = cp.numAt0(cp.rows());
  const TableView nodes(nds, kNodeTable);
  const std::span<const double> X = nodes.col(NDSX), Y = nodes.col(NDSY);
  std::size_t best = 0;
  double bestD = std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < X.size(); ++r) {
    const double dx = X[r] - x, dy = Y[r] - y;
    // Squared distances order the nodes as true distances do, so no root is needed.
    const double d = dx * dx + dy * dy;
    // The strict comparison keeps the first of equally near nodes and passes over NaN coordinates;
    // if no node qualifies, best stays 0 and the result is empty.
    if (d < bestD) {
      bestD = d;
      best = r + 1;
    }
  }
  return best == 0 ? Value() : Value(static_cast<double>(best));
}

}  // namespace pelmora
