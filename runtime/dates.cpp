#include "runtime/dates.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

#include "runtime/value.h"

namespace rt {

namespace {

// Days from 1 January 1970 of a civil date (proleptic Gregorian), and back.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Serial day number of 1 January 1970.
constexpr long long kEpoch = 719529;

// The day numbers (and years) the calendar arithmetic works on exactly and without overflow:
// some 2.7 million million years either side of year 0, far beyond any date a file can mean.
constexpr double kMaxSerial = 1e15;
constexpr double kMaxYear = 2e12;

double systemNow() {
  using namespace std::chrono;
  auto t = system_clock::now();
  auto secs = time_point_cast<seconds>(t);
  if (secs > t) secs -= seconds(1);
  double frac = duration<double>(t - secs).count();
  std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return datenum(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                 tm.tm_sec + frac);
}

struct ClockState {
  std::mutex mutex;
  ClockSource source;
  std::optional<double> ticStart;
};

ClockState& clockState() {
  static ClockState s;
  return s;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

std::string twoDigits(long long v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

bool startsWith(std::string_view s, std::size_t i, std::string_view token) {
  return s.substr(i, token.size()) == token;
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

double datenum(double year, double month, double day, double hour, double minute, double second) {
  if (std::isnan(year) || std::isnan(month)) return std::numeric_limits<double>::quiet_NaN();
  // Years beyond the calendar's range lie beyond every day number: they saturate.
  if (std::fabs(year) > kMaxYear || std::fabs(month) > 12 * kMaxYear)
    return (std::fabs(year) > kMaxYear ? year : month) < 0
               ? -std::numeric_limits<double>::infinity()
               : std::numeric_limits<double>::infinity();
  double m = std::floor(month);
  if (m < 1) m = 1;
  double y = std::floor(year) + std::floor((m - 1) / 12);
  m = std::fmod(m - 1, 12) + 1;
  long long days = daysFromCivil(static_cast<long long>(y), static_cast<unsigned>(m), 1);
  double serial = static_cast<double>(days + kEpoch);
  return serial + (day - 1) + hour / 24 + minute / 1440 + second / 86400;
}

std::array<double, 6> datevec(double serial) {
  if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerial) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan, nan, nan};
  }
  double day = std::floor(serial);
  double ms = std::round((serial - day) * 86400000.0);
  if (ms >= 86400000.0) {
    day += 1;
    ms -= 86400000.0;
  }
  long long y;
  unsigned m, d;
  civilFromDays(static_cast<long long>(day) - kEpoch, y, m, d);
  double hour = std::floor(ms / 3600000.0);
  ms -= hour * 3600000.0;
  double minute = std::floor(ms / 60000.0);
  ms -= minute * 60000.0;
  return {static_cast<double>(y),
          static_cast<double>(m),
          static_cast<double>(d),
          hour,
          minute,
          ms / 1000.0};
}

ClockSource setClock(ClockSource source) {
  auto& s = clockState();
  std::lock_guard lock(s.mutex);
  ClockSource old = std::move(s.source);
  s.source = std::move(source);
  return old;
}

double now() {
  auto& s = clockState();
  ClockSource src;
  {
    std::lock_guard lock(s.mutex);
    src = s.source;
  }
  return src ? src() : systemNow();
}

std::array<double, 6> clockVector() {
  return datevec(now());
}

double tic() {
  double t = now();
  auto& s = clockState();
  std::lock_guard lock(s.mutex);
  s.ticStart = t;
  return t;
}

double toc() {
  std::optional<double> start;
  {
    auto& s = clockState();
    std::lock_guard lock(s.mutex);
    start = s.ticStart;
  }
  if (!start) throw Error("You must call tic before calling toc.");
  return toc(*start);
}

double toc(double start) {
  return (now() - start) * 86400.0;
}

std::string datestr(double serial, std::string_view format) {
  if (!std::isfinite(serial)) throw Error("A date must be a finite serial day number.");
  if (std::fabs(serial) > kMaxSerial)
    throw Error("A date must be a serial day number between -1e15 and 1e15.");
  bool millis = format.find("FFF") != std::string_view::npos;
  bool ampm =
      format.find("AM") != std::string_view::npos || format.find("PM") != std::string_view::npos;
  double t = millis ? serial : std::round(serial * 86400.0) / 86400.0;
  std::array<double, 6> v = datevec(t);
  auto year = static_cast<long long>(v[0]);
  auto month = static_cast<int>(v[1]);
  auto day = static_cast<long long>(v[2]);
  auto hour = static_cast<long long>(v[3]);
  auto minute = static_cast<long long>(v[4]);
  double sec = v[5];
  auto wholeSec = static_cast<long long>(std::floor(sec));
  auto msec = static_cast<long long>(std::llround((sec - std::floor(sec)) * 1000));
  if (msec >= 1000) msec = 999;
  long long weekday =
      (static_cast<long long>(std::floor(t)) - kEpoch + 4) % 7;  // 1970-01-01: Thursday
  if (weekday < 0) weekday += 7;
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    if (startsWith(format, i, "yyyy")) {
      std::string y = std::to_string(year);
      out += std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y;
      i += 4;
    } else if (startsWith(format, i, "yy")) {
      out += twoDigits(((year % 100) + 100) % 100);
      i += 2;
    } else if (startsWith(format, i, "mmmm")) {
      out += kMonths[month - 1];
      i += 4;
    } else if (startsWith(format, i, "mmm")) {
      out += std::string(kMonths[month - 1], 3);
      i += 3;
    } else if (startsWith(format, i, "mm")) {
      out += twoDigits(month);
      i += 2;
    } else if (startsWith(format, i, "dddd")) {
      out += kDays[weekday];
      i += 4;
    } else if (startsWith(format, i, "ddd")) {
      out += std::string(kDays[weekday], 3);
      i += 3;
    } else if (startsWith(format, i, "dd")) {
      out += twoDigits(day);
      i += 2;
    } else if (startsWith(format, i, "HH")) {
      long long h = hour;
      if (ampm) h = h % 12 == 0 ? 12 : h % 12;
      out += twoDigits(h);
      i += 2;
    } else if (startsWith(format, i, "MM")) {
      out += twoDigits(minute);
      i += 2;
    } else if (startsWith(format, i, "SS")) {
      out += twoDigits(wholeSec);
      i += 2;
    } else if (startsWith(format, i, "FFF")) {
      std::string f = std::to_string(msec);
      out += std::string(3 - f.size(), '0') + f;
      i += 3;
    } else if (startsWith(format, i, "AM") || startsWith(format, i, "PM")) {
      out += hour < 12 ? "AM" : "PM";
      i += 2;
    } else {
      out.push_back(format[i++]);
    }
  }
  return out;
}

double datenumFromText(std::string_view text, std::string_view format) {
  auto bad = [&]() -> double {
    throw Error("Cannot read the date \"" + std::string(text) + "\" with the format \"" +
                std::string(format) + "\".");
  };
  double year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int pm = -1;
  std::size_t p = 0;
  auto digits = [&](std::size_t minN, std::size_t maxN) -> double {
    std::size_t s = p;
    while (p < text.size() && p - s < maxN && text[p] >= '0' && text[p] <= '9') ++p;
    if (p - s < minN) bad();
    double v = 0;
    for (std::size_t k = s; k < p; ++k) v = v * 10 + (text[k] - '0');
    return v;
  };
  auto name = [&](const char* const* names, std::size_t n, bool full) -> double {
    for (std::size_t k = 0; k < n; ++k) {
      std::string_view nm = names[k];
      if (!full) nm = nm.substr(0, 3);
      if (text.size() - p < nm.size()) continue;
      bool eq = true;
      for (std::size_t j = 0; j < nm.size() && eq; ++j)
        eq = lowerAscii(text[p + j]) == lowerAscii(nm[j]);
      if (eq) {
        p += nm.size();
        return static_cast<double>(k + 1);
      }
    }
    return bad();
  };
  for (std::size_t i = 0; i < format.size();) {
    if (startsWith(format, i, "yyyy")) {
      year = digits(1, 4);
      i += 4;
    } else if (startsWith(format, i, "yy")) {
      double y = digits(2, 2);
      year = y < 50 ? 2000 + y : 1900 + y;
      i += 2;
    } else if (startsWith(format, i, "mmmm")) {
      month = name(kMonths, 12, true);
      i += 4;
    } else if (startsWith(format, i, "mmm")) {
      month = name(kMonths, 12, false);
      i += 3;
    } else if (startsWith(format, i, "mm")) {
      month = digits(1, 2);
      i += 2;
    } else if (startsWith(format, i, "dddd")) {
      name(kDays, 7, true);
      i += 4;
    } else if (startsWith(format, i, "ddd")) {
      name(kDays, 7, false);
      i += 3;
    } else if (startsWith(format, i, "dd")) {
      day = digits(1, 2);
      i += 2;
    } else if (startsWith(format, i, "HH")) {
      hour = digits(1, 2);
      i += 2;
    } else if (startsWith(format, i, "MM")) {
      minute = digits(1, 2);
      i += 2;
    } else if (startsWith(format, i, "SS")) {
      second = digits(1, 2);
      i += 2;
    } else if (startsWith(format, i, "FFF")) {
      second += digits(3, 3) / 1000;
      i += 3;
    } else if (startsWith(format, i, "AM") || startsWith(format, i, "PM")) {
      if (startsWith(text, p, "AM") || startsWith(text, p, "am")) {
        pm = 0;
      } else if (startsWith(text, p, "PM") || startsWith(text, p, "pm")) {
        pm = 1;
      } else {
        bad();
      }
      p += 2;
      i += 2;
    } else {
      if (p >= text.size() || text[p] != format[i]) bad();
      ++p;
      ++i;
    }
  }
  if (p != text.size()) bad();
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second >= 60)
    bad();
  auto monthStart = [](double y, double m) {
    return daysFromCivil(static_cast<long long>(y), static_cast<unsigned>(m), 1);
  };
  long long monthDays = month == 12 ? monthStart(year + 1, 1) - monthStart(year, 12)
                                    : monthStart(year, month + 1) - monthStart(year, month);
  if (day > static_cast<double>(monthDays)) bad();
  if (pm >= 0) {
    if (hour < 1 || hour > 12) bad();
    hour = std::fmod(hour, 12) + (pm ? 12 : 0);
  }
  return datenum(year, month, day, hour, minute, second);
}

}  // namespace rt
