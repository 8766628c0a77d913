// Shared helpers of the layout tests: a fixed-size window, fixed text metrics and short readers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/geometry.h"
#include "graphics/object.h"
#include "testdata/gfx_session.h"
#include "testdata/layers.h"
#include "vokutils/buttonimages.h"
#include "vokutils/frames.h"
#include "vokutils/layout.h"
#include "vokutils/register.h"

namespace layouttest {

using gfx::Handle;
using rt::Value;

// Every text measures the same, whatever its font.
class FixedMetrics : public gfx::FontMetrics {
 public:
  FixedMetrics(double w, double h) : w_(w), h_(h) {}
  gfx::Size2 textSize(const std::vector<std::u16string>&, const std::string&, double,
                      bool) override {
    return {w_, h_};
  }
  gfx::Size2 characterCell() override { return {5, 13}; }

 private:
  double w_, h_;
};

// A fresh model with one window of a fixed pixel size, no button bitmaps on the search path and
// text metrics of 50 by 17 pixels.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<gfxkit::Session>();
    gfx::setFontMetrics(std::make_shared<FixedMetrics>(50, 17));
    savedDirs = pelmora::buttonImageDirs();
    pelmora::setButtonImageDirs({});
    testkit::registerLayersUpTo<testkit::Layer::Vokutils>();
    fig = gfx::figure({"Position", Value::row({100, 100, 800, 600})});
  }
  void TearDown() override {
    pelmora::setButtonImageDirs(savedDirs);
    gfx::setFontMetrics(nullptr);
    session.reset();
  }
  std::unique_ptr<gfxkit::Session> session;
  std::vector<std::string> savedDirs;
  Handle fig = 0;
};

inline std::vector<double> nums(const Value& v) {
  return v.toDoubles();
}
inline std::vector<double> app(Handle h, const char* name) {
  return gfx::getappdata(h, name).toDoubles();
}
inline std::vector<double> prop(Handle h, const char* name) {
  return gfx::get(h, name).toDoubles();
}
inline std::string text(Handle h, const char* name) {
  return gfx::get(h, name).toString();
}
inline Value row(std::initializer_list<double> l) {
  return Value::row(l);
}
using V = std::vector<double>;

}  // namespace layouttest
