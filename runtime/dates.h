// Dates and time: serial day numbers, the clock and the stopwatch.
//
// A serial day number counts days in the proleptic Gregorian calendar with day 1 = 1 January
// of year 0; the fraction is the time of day (0.5 is noon). All readings of the time come from
// one clock source, local time, which tests replace to fix "now".
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace rt {

// ---- serial day numbers --------------------------------------------------------------------

// The serial day number of a date and time. Months above 12 carry into the year and months
// below 1 count as 1; days, hours, minutes and seconds may lie outside their usual range
// (and carry) and may have fractions. A NaN year or month gives NaN; a year beyond ±2e12
// gives ±Inf.
double datenum(double year, double month, double day, double hour = 0, double minute = 0,
               double second = 0);
// The date and time of a serial day number: year, month, day, hour, minute, second (seconds
// rounded to the millisecond). NaN for every part of a day number that is not finite or lies
// beyond ±1e15.
std::array<double, 6> datevec(double serial);

// ---- clock and stopwatch -------------------------------------------------------------------

// A clock source gives the current local time as a serial day number.
using ClockSource = std::function<double()>;
// Replaces the clock source (an empty one restores the system clock); returns the previous.
ClockSource setClock(ClockSource source);
// The current local time as a serial day number.
double now();
// The current local time as year, month, day, hour, minute, second (the run-time's clock).
std::array<double, 6> clockVector();

// Starts the stopwatch and returns its start reading (a serial day number).
double tic();
// Seconds since the last tic() (readings are serial day numbers, which resolve about ten
// microseconds in this era); raises "You must call tic before calling toc." without one.
double toc();
// Seconds since a reading returned by tic().
double toc(double start);

// Puts a clock source in place for its lifetime (tests).
class ClockOverride {
 public:
  explicit ClockOverride(ClockSource source) : previous_(setClock(std::move(source))) {}
  ~ClockOverride() { setClock(std::move(previous_)); }
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  ClockSource previous_;
};

// ---- text forms ----------------------------------------------------------------------------

// The default text form "dd-mmm-yyyy HH:MM:SS", e.g. "15-Nov-2003 12:23:05".
inline constexpr std::string_view kDateTimeFormat = "dd-mmm-yyyy HH:MM:SS";
// Day, month, year, hours and minutes, e.g. "06/12/2003 16:45".
inline constexpr std::string_view kDayMinuteFormat = "dd/mm/yyyy HH:MM";

// Text of a serial day number. Tokens: yyyy, yy, mmmm (January), mmm (Jan), mm (01), dddd
// (Monday), ddd (Mon), dd (05), HH (00-23, or 01-12 with AM/PM), MM (minutes), SS, FFF
// (milliseconds), AM or PM; everything else is copied. English names. Without FFF the time is
// rounded to the nearest second, and minutes are shown as reached (not rounded). Raises for a
// day number that is not finite or lies beyond ±1e15.
std::string datestr(double serial, std::string_view format = kDateTimeFormat);
// The serial day number of a text written in a format with the tokens above (two-digit
// years: 00-49 are 2000-2049, 50-99 are 1950-1999; names without regard to case; one or two
// digits for the two-digit fields). Raises when the text does not fit the format.
double datenumFromText(std::string_view text, std::string_view format = kDateTimeFormat);

}  // namespace rt
