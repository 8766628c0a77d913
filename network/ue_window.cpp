/*
 * Shows a running assignment in a figure with two gap plots and a button that ends the run. The
 * first update opens the figure; later updates only test whether it still exists and raise
 * kProgressClosed once it is gone. Deleting the figure is thus the whole stop signal: the button
 * and the user's own closing both end in a dead handle in fig_, which stopped() detects.
 * showCurves redraws both axes from the full gap lists, and close() resets fig_ to 0, the state in
 * which nothing is open and nothing counts as stopped.
 */
#include "network/ue_window.h"

#include <algorithm>
#include <cmath>

#include "graphics/callbacks.h"
#include "graphics/object.h"
#include "graphics/plot.h"
#include "graphics/waiting.h"
#include "network/ue_convex.h"
#include "runtime/errors.h"

namespace pelmora {

namespace {

constexpr const char* kTag = "uefig";

// Works by tag, not by handle, so it also removes figures left by other runs, hidden ones
// included.
void deleteWindows() {
  gfx::deleteObjects(gfx::handlesValue(gfx::findByTag(kTag, 0, true)));
}

class UeWindow : public gfx::Progress {
 public:
  // An exception must not leave a destructor, so a failing deletion is swallowed here.
  ~UeWindow() override {
    try {
      if (fig_ != 0) close();
    } catch (const std::exception&) {
      // A window that cannot be deleted any more is gone already.
    }
  }

  void update(double, const std::string&) override {
    if (fig_ == 0) {
      open();
      return;
    }
    if (stopped()) throw rt::Error(gfx::kProgressClosed);
  }

  // A fig_ of 0 means not opened yet or closed by close(), which is not a stop. Only a handle that
  // was set and has since died counts.
  bool stopped() const override { return fig_ != 0 && !gfx::ishandle(fig_); }

  void showCurves(const std::vector<gfx::ProgressCurve>& curves) override {
    // Both axes are children of the figure, so a deleted window has to be ruled out before they
    // are drawn on.
    if (fig_ == 0 || stopped() || curves.size() < 2) return;
    plotGaps(upper_, curves[0].values, curves[0].title, "Abs. Duality Gap [min]");
    plotGaps(lower_, curves[1].values, curves[1].title, "Rel. Duality Gap [%]");
    gfx::xlabel({lower_, "Iteration"});
    gfx::drawnow();
  }

  void close() override {
    deleteWindows();
    fig_ = 0;
  }

  gfx::Handle window() const override { return fig_; }

 private:
  void open() {
    deleteWindows();
    const char* name = "UE-assignment";
    fig_ = gfx::figure({"Tag", kTag, "Units", "normalized", "Position",
                        rt::Value::row({0.45, 0.3, 0.5, 0.65}), "NumberTitle", "off", "MenuBar",
                        "none", "Name", name});
    tolvaicon(name);
    const double M = 0.05, HM = 0.1;
    const gfx::Handle fig = fig_;
    // The callback captures the handle by value and not this, so the button does not depend on the
    // life of the UeWindow object.
    gfx::uicontrol(
        {"Parent", fig_, "Style", "pushbutton", "Units", "normalized", "Position",
         rt::Value::row({HM, M, 1 - 2 * HM, M}), "String", "End UE-assignment (use current result)",
         "FontWeight", "bold", "BackgroundColor", "r", "Callback",
         gfx::callback("deletefig", [fig](const rt::ValueList&) { gfx::deleteObject(fig); })});
    // In normalized height the button takes 0.05 to 0.10, the lower axes 0.2 to 0.5 and the upper
    // axes 0.6 to 0.9, so the three do not overlap.
    lower_ = makeAxes(rt::Value::row({HM, 4 * M, 1 - 2 * HM, 0.3}), "Rel. Duality gap");
    upper_ = makeAxes(rt::Value::row({HM, 0.6, 1 - 2 * HM, 0.3}), "Duality gap");
    gfx::setappdata(fig_, "hax", rt::Value::row({upper_, lower_}));
    gfx::xlabel({upper_, "Iteration"});
    gfx::pause(0.001);
  }

  gfx::Handle makeAxes(const rt::Value& pos, const char* ylabel) {
    gfx::Handle ax = gfx::axes({"Parent", fig_, "Units", "normalized", "Position", pos});
    gfx::ylabel({ax, ylabel});
    gfx::text({"Parent", ax, "Position", rt::Value::row({0.5, 0.5}), "String",
               "Waiting for first result", "HorizontalAlignment", "center"});
    return ax;
  }

  // The gaps per iteration on a logarithmic axis, with a dotted line at the smallest gap from
  // iteration 2 on.
  static void plotGaps(gfx::Handle ax, const std::vector<double>& gaps, const std::string& title,
                       const char* ylabel) {
    std::vector<double> it(gaps.size());
    for (std::size_t i = 0; i < it.size(); ++i) it[i] = static_cast<double>(i + 1);
    gfx::plot({ax, rt::Value::row(it), rt::Value::row(gaps), "k"});
    gfx::set(ax, "YScale", "log");
    double best = std::numeric_limits<double>::infinity();
    // Starts at element 1, which is iteration 2. Gaps of 5, 3, NaN and 2 give a best of 2; a
    // single gap leaves best infinite and no line is drawn.
    for (std::size_t i = 1; i < gaps.size(); ++i)
      if (!std::isnan(gaps[i])) best = std::min(best, gaps[i]);
    if (std::isfinite(best)) {
      // The limits are read after the plot call, so the dotted line spans the axis as the new data
      // set it.
      const rt::Value xl = gfx::get(ax, "XLim");
      gfx::line(
          {"Parent", ax, "XData", xl, "YData", rt::Value::row({best, best}), "LineStyle", ":"});
    }
    gfx::title({ax, title});
    gfx::ylabel({ax, ylabel});
  }

  gfx::Handle fig_ = 0, upper_ = 0, lower_ = 0;
};

}  // namespace

std::unique_ptr<gfx::Progress> make_ue_window() {
  return std::make_unique<UeWindow>();
}

}  // namespace pelmora
