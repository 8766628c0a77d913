// Day numbers read from files reach the date texts as they are: every finite value gives a
// text or the run-time's error, never undefined arithmetic (this file runs under UBSan).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/dates.h"
#include "runtime/value.h"

namespace {

TEST(DateValuesTest, EveryFiniteDayNumberGivesATextOrTheRunTimesError) {
  const double huge[] = {1e308,
                         -1e308,
                         1.8e19,
                         -1.8e19,
                         9.3e18,
                         1e15 + 1,
                         -1e16,
                         std::numeric_limits<double>::max(),
                         -std::numeric_limits<double>::max()};
  for (double t : huge) {
    SCOPED_TRACE(t);
    try {
      rt::datestr(t);
      FAIL() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "A date must be a serial day number between -1e15 and 1e15.");
    }
    for (double v : rt::datevec(t)) EXPECT_TRUE(std::isnan(v));
  }
  for (double t : {std::numeric_limits<double>::quiet_NaN(), double(INFINITY), -double(INFINITY)})
    EXPECT_THROW(rt::datestr(t), rt::Error);
  // The edges of the range and small and negative numbers still give texts.
  for (double t : {1e15, -1e15, 0.0, -1.0, 5e-324, 366.5, 1e-300}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(rt::datestr(t).empty());
    EXPECT_FALSE(rt::datestr(t, "dddd mmmm yy HH:MM:SS.FFF PM").empty());
  }
  EXPECT_EQ(rt::datestr(rt::datenum(9999, 12, 31, 23, 59, 59)), "31-Dec-9999 23:59:59");
  EXPECT_EQ(rt::datestr(rt::datenum(1, 1, 1)), "01-Jan-0001 00:00:00");
}

TEST(DateValuesTest, DatenumSaturatesBeyondTheCalendar) {
  EXPECT_EQ(rt::datenum(1e308, 1, 1), INFINITY);
  EXPECT_EQ(rt::datenum(-1e308, 1, 1), -INFINITY);
  EXPECT_EQ(rt::datenum(2000, 1e300, 1), INFINITY);
  EXPECT_TRUE(std::isnan(rt::datenum(std::nan(""), 1, 1)));
  EXPECT_EQ(rt::datenum(2003, 11, 15), 731900);
}

}  // namespace
