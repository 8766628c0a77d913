/*
 * Exports link flows to file, joins two exports for comparison, computes the network density and
 * prints a summary of the network. The menu actions read the network from the main window; only
 * the density action writes back, as an undoable step through the workspace store. An export
 * places link numbers in the first column beside the flow columns and saves them as the variable
 * `M`. The comparison reads two such files back and matches their rows on that first column, so
 * both sides depend on the same layout.
 */
#include "mainwindow/actions/network_utilities.h"

#include <cmath>
#include <vector>

#include "backgroundmap/antennas/antenna_geometry.h"
#include "graphics/object.h"
#include "graphics/waiting.h"
#include "network/linkclass.h"
#include "network/table_view.h"
#include "network/workspace_store.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/format.h"
#include "runtime/geometry.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"
#include "vokutils/lists.h"
#include "vokutils/windows.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

Value networkOf(gfx::Handle fig) {
  return gfx::get(fig, "UserData").field("ud").field("data").field("network");
}

// The remembered directory for text exports.
double asciiDir() {
  // The constants may not be set yet or may lack the entry; each level is tested before it is
  // read, and the fixed value below stands in otherwise.
  const Value C = rt::Globals::get("ApplicConstantes");
  if (C.isStruct() && C.isField("DEFAULTDIR") && C.field("DEFAULTDIR").isField("ASCII"))
    return C.field("DEFAULTDIR").field("ASCII").scalarValue();
  return 128;
}

// A missing field becomes an empty value, so callers can test for emptiness or count elements
// without first asking whether the field exists.
Value fieldOr(const Value& rec, const char* f) {
  return rec.isStruct() && rec.isField(f) ? rec.field(f) : Value();
}

// Rows of a character matrix share one width, so shorter ones carry padding; the trailing blanks
// are cut before printing.
void printRows(const Value& text) {
  for (std::string row : text.charRows()) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rt::Console::line(row);
  }
}

}  // namespace

// Builds the export table: link numbers in column 1, then the flow columns chosen by `kind` (1 to
// 3), row by row in link order. With links 5, 7, 9 and volumes 10, 20, 30 the result is [5 10; 7
// 20; 9 30]. A kind out of range, an empty table or differing row counts raise an error.
Value flowexport_matrix(const Value& network, int kind) {
  static const char* const fields[] = {"ue_volumes", "ue_Origvolumes", "ue_Origfactors"};
  if (kind < 1 || kind > 3) throw rt::Error(rt::format("Optie %d nog niet aanwezig", kind));
  const Value lnks = fieldOr(network, "lnks");
  const Value vals = fieldOr(network, fields[kind - 1]);
  const std::size_t n = lnks.rows();
  // The columns are joined side by side: both must have one row per link.
  if (lnks.isEmpty() || vals.isEmpty() || !vals.isDenseNumberLike())
    throw rt::Error("Dimensions of matrices being concatenated are not consistent.");
  Eigen::MatrixXd v = vals.toEigen();
  // Total volumes may be stored as one row; they are turned into a column so that there is one row
  // per link. The other two kinds have to be stored by link row already.
  if (kind == 1 && v.rows() == 1) v.transposeInPlace();
  if (static_cast<std::size_t>(v.rows()) != n)
    throw rt::Error("Dimensions of matrices being concatenated are not consistent.");
  const TableView links(lnks, kLinkTable);
  const std::span<const double> ids = links.col(LNKID);
  Eigen::MatrixXd M(n, v.cols() + 1);
  for (std::size_t r = 0; r < n; ++r) M(r, 0) = ids[r];
  M.rightCols(v.cols()) = v;
  return Value::fromEigen(M);
}

void NW_expflows(const Value&, const Value&, double kind) {
  const Value network = networkOf(mainwindow_handle());
  const FileChoice f = putfile("txt", "Save data in ASCII file", false, "", asciiDir());
  // The last three characters of the name are replaced below, so a shorter name is refused:
  // "flows.txt" gives "flows.mat" beside it.
  if (!f.chosen || f.fname.size() <= 3) return;
  const std::string full = f.path();
  const std::string matname = full.substr(0, full.size() - 3) + "mat";
  const int k = static_cast<int>(kind);
  // An error in building the matrix comes before either file is written.
  const Value M = flowexport_matrix(network, k);
  // The binary file gets the matrix without the origin header added below, so that its first
  // column holds link numbers only and can serve as the key in a comparison.
  rt::saveMat(matname, {{"M", M}});
  Eigen::MatrixXd T = M.toEigen();
  if (k != 1) {
    const std::vector<double> origs = fieldOr(network, "origs").toDoubles();
    // The per-origin kinds get a heading row in the text file: 0 above the link numbers, then the
    // origin numbers above their columns. Origins beyond the last column are dropped, and columns
    // without an origin keep 0.
    Eigen::MatrixXd H(T.rows() + 1, T.cols());
    H.setZero();
    for (std::size_t o = 0; o < origs.size() && static_cast<Eigen::Index>(o + 1) < H.cols(); ++o)
      H(0, static_cast<Eigen::Index>(o + 1)) = origs[o];
    H.bottomRows(T.rows()) = T;
    T = H;
  }
  writestr(full, rt::num2str(Value::fromEigen(T)));
}

// Loads `M` and insists on a two-dimensional numeric matrix with at least one column, because the
// join uses column 1 as its key.
Value read_flowfile(const std::string& fname) {
  const Value M = load_cmp(fname, "M");
  if (!M.isDenseNumberLike() || M.isChar() || M.ndims() != 2 || M.cols() < 1)
    throw rt::Error(rt::format("Variabele M in file %s is geen matrix", fname));
  return M.as(rt::ClassId::Double);
}

// Inner join on the first column: rows follow the order of `M1`, and keys found in only one matrix
// are left out. With keys 4, 6, 8 in `M1` and 8, 4 in `M2`, the positions are 2, 0, 1, so the
// result has rows for 4 and 8.
Value join_flows(const Value& M1, const Value& M2) {
  const Eigen::MatrixXd a = M1.toEigen(), b = M2.toEigen();
  // Eigen stores these matrices by column, so the first column is contiguous and can be copied as
  // a pointer range.
  const std::vector<double> ka(a.col(0).data(), a.col(0).data() + a.rows());
  const std::vector<double> kb(b.col(0).data(), b.col(0).data() + b.rows());
  const std::vector<std::size_t> pos = is_in(ka, kb);
  std::vector<Eigen::Index> keep;
  for (std::size_t r = 0; r < pos.size(); ++r)
    if (pos[r] > 0) keep.push_back(static_cast<Eigen::Index>(r));
  // The key is kept once: two matrices of 2 columns each give 3 columns.
  Eigen::MatrixXd J(static_cast<Eigen::Index>(keep.size()), a.cols() + b.cols() - 1);
  for (std::size_t k = 0; k < keep.size(); ++k) {
    const Eigen::Index r = keep[k];
    J.row(k).head(a.cols()) = a.row(r);
    // Positions from `is_in` count from 1, with 0 for absent, hence the shift by one.
    J.row(k).tail(b.cols() - 1) =
        b.row(static_cast<Eigen::Index>(pos[static_cast<std::size_t>(r)] - 1)).tail(b.cols() - 1);
  }
  return Value::fromEigen(J);
}

void NW_compare(const Value&, const Value&) {
  const double N = asciiDir();
  const FileChoice f1 = getfile("mat", "Compare pairs", false, "", N);
  // Cancelling either dialog ends the action before a file is read.
  if (!f1.chosen || f1.fname.size() <= 3) return;
  const FileChoice f2 = getfile("mat", "Compare pairs", false, "", N);
  if (!f2.chosen || f2.fname.size() <= 3) return;
  const Value M1 = read_flowfile(f1.path());
  const Value M2 = read_flowfile(f2.path());
  const Value J = join_flows(M1, M2);
  if (!J.isEmpty()) printRows(rt::num2str(J));
}

void NW_dens(const Value&, const Value&) {
  const gfx::Handle fig = mainwindow_handle();
  // The pointer comes back on every path; on an error the store is left as it was.
  BusyPointer busy;
  WorkspaceEdit edit(fig);
  const Value& network = edit.network();
  const Value dens = road_density(network.field("nds"), network.field("lnks"));
  // The false flag adds the step to the preceding undo group instead of opening a new one.
  edit.step({rt::Subscript::field("network"), rt::Subscript::field("networkdens")}, dens,
            "Compute network density", false);
  edit.commit();
}

// Prints the counts, total trips, total link length and enclosed area twice, once aligned for
// reading and once with semicolons for a table. If a map is present, the contour used for the area
// is first shown on it for two seconds.
void NW_report(const Value&, const Value&) {
  const gfx::Handle fig = mainwindow_handle();
  const Value network = networkOf(fig);
  const Value nds = fieldOr(network, "nds"), lnks = fieldOr(network, "lnks");
  const std::size_t n = nds.rows();
  // The coordinate columns are needed for the contour, so a missing or too narrow node table stops
  // the report here.
  if (n == 0 || nds.cols() < 3) throw rt::Error("No network present");
  const TableView nodes(nds, kNodeTable);
  const std::span<const double> X = nodes.col(NDSX), Y = nodes.col(NDSY);
  Eigen::MatrixXd xy(n, 2);
  for (std::size_t r = 0; r < n; ++r) {
    xy(r, 0) = X[r];
    xy(r, 1) = Y[r];
  }
  const Eigen::MatrixXd hull = getcontour(xy, 0);
  std::vector<double> hx(hull.rows()), hy(hull.rows());
  for (Eigen::Index r = 0; r < hull.rows(); ++r) {
    hx[r] = hull(r, 0);
    hy[r] = hull(r, 1);
  }
  const auto maps = gfx::findByTag("KAART", fig, true);
  if (!maps.empty()) {
    const gfx::Handle h =
        gfx::line({Value("Parent"), Value(maps.front()), Value("XData"), Value::row(hx),
                   Value("YData"), Value::row(hy), Value("LineStyle"), Value(":"), Value("Color"),
                   Value::row({1, 1, 0}), Value("LineWidth"), Value(3)});
    // The line has to be drawn before the pause, otherwise it might not appear while waiting.
    gfx::drawnow();
    gfx::pause(2);
    // The window can be closed during the pause, taking the line with it, so the handle is tested
    // before deletion.
    if (gfx::ishandle(h)) gfx::deleteObject(h);
  }
  double trips = 0, length = 0;
  for (double x : fieldOr(network, "OD").toDoubles()) trips += x;
  const TableView links(lnks, kLinkTable);
  for (double km : links.colOrNone(LNKLEN)) length += km;
  // Coordinates are in metres, so the area is divided by 1e6 for square kilometres: a contour of
  // 2000 by 3000 m gives 6.
  const double area = rt::polygonArea(hx, hy) / 1e6;
  // The order here must match both format lists below, which are indexed by the same position.
  const double counts[] = {static_cast<double>(n),
                           static_cast<double>(lnks.rows()),
                           static_cast<double>(fieldOr(network, "origs").numel()),
                           static_cast<double>(fieldOr(network, "destis").numel()),
                           trips,
                           length,
                           area};
  static const char* const console[] = {
      "Number of nodes        : %d",      "Number of links        : %d",
      "Number of origins      : %d",      "Number of destinations : %d",
      "Number of trips        : %.0f",    "Totale schakel lengte  : %.0f km",
      "Opgespannen oppervlak  : %.0f km2"};
  static const char* const table[] = {"Number of nodes:;%d",
                                      "Number of links:;%d",
                                      "Number of origins:;%d",
                                      "Number of destinations:;%d",
                                      "Number of trips:;%.0f",
                                      "Totale schakel lengte:;%.0f km",
                                      "Opgespannen oppervlak:;%.0f km2"};
  rt::Console::line("Network charasterics");
  for (int k = 0; k < 7; ++k) rt::Console::line(rt::format(console[k], counts[k]));
  rt::Console::line("=====Word table format===");
  for (int k = 0; k < 7; ++k) rt::Console::line(rt::format(table[k], counts[k]));
}

}  // namespace pelmora
