/*
 * Composes the start banner from application name, version and build stamp, prints it and returns
 * the same rows. The stamp lives in one function-local static that setBuildStamp replaces, so a
 * program must set it before calling exetimestamp for its own stamp to show.
 */
#include "mainwindow/shell/banner.h"

#include <algorithm>
#include <vector>

#include "runtime/console.h"
#include "runtime/dates.h"
#include "runtime/format.h"

namespace pelmora {

namespace {

// __DATE__ and __TIME__ as "dd/mm/yyyy HH:MM": the stamp of a build that sets none of its own.
std::string compiledStamp() {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string date = __DATE__;  // "Mmm dd yyyy", the day blank-padded
  const std::string time = __TIME__;  // "hh:mm:ss"
  int month = 1;
  for (int m = 0; m < 12; ++m)
    if (date.compare(0, 3, months[m]) == 0) month = m + 1;
  std::string day = date.substr(4, 2);
  // A day read as " 7" becomes "07"; the month gets its leading zero separately below 10.
  if (day[0] == ' ') day[0] = '0';
  return day + "/" + (month < 10 ? "0" : "") + std::to_string(month) + "/" + date.substr(7, 4) +
         " " + time.substr(0, 5);
}

// The static is filled on first use, so it is valid even during static initialization of other
// units.
std::string& stamp() {
  static std::string s = compiledStamp();
  return s;
}

std::string row(const char* label, const std::string& value) {
  return rt::format("%20s : %s", label, value);
}

}  // namespace

void setBuildStamp(std::string s) {
  stamp() = std::move(s);
}

const std::string& buildStamp() {
  return stamp();
}

rt::Value exetimestamp(BannerApplication application) {
  std::string name = "Travone", version = "1.20";
  if (application == BannerApplication::KarvestNetworkViewer) name = "Karvest network viewer";
  // The comma joins both assignments under the one condition.
  if (application == BannerApplication::Batchrun) name = "batchrun", version = "1.10";
  std::vector<std::string> rows = {row("Application", name), row("Version", version),
                                   row("Exe time stamp", stamp())};
  const rt::Value out = rt::Value::charMatrix(rows);
  for (const std::string& r : out.charRows()) rt::Console::line(r);
  return out;
}

}  // namespace pelmora
