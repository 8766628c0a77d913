#include "vokutils/fieldtypes.h"

#include <array>
#include <cmath>
#include <vector>

#include "runtime/dates.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/strings.h"
#include "runtime/textscan.h"
#include "vokutils/console_log.h"
#include "vokutils/filedialogs.h"
#include "vokutils/files.h"

namespace pelmora {

namespace {

constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "maa", "apr", "mei", "jun",
                                                 "jul", "aug", "sep", "okt", "nov", "dec"};
constexpr std::string_view kDateSeparators = "/- ;";

std::string textField(const rt::Value& opt, const char* name, const std::string& fallback = {}) {
  if (!opt.isStruct() || !opt.isField(name)) return fallback;
  const rt::Value& v = opt.field(name);
  if (!v.isChar() || v.isEmpty()) return v.isChar() ? std::string() : fallback;
  return v.rows() == 1 ? v.toString() : v.charRows().front();
}

bool flagField(const rt::Value& opt, const char* name) {
  if (!opt.isStruct() || !opt.isField(name)) return false;
  return opt.field(name).isTrue(std::string("field ") + name);
}

std::string valueText(const rt::Value& v) {
  if (!v.isChar() || v.isEmpty()) return {};
  return v.rows() == 1 ? v.toString() : v.charRows().front();
}

[[noreturn]] void unknownType(const std::string& type) {
  for (const char* line :
       {"====================", "Valid field types: ", "    int", "    double", "    str",
        "    filename", "    directory", "    date", "===================="})
    rt::Console::line(line);
  eprintf("%s : unrecognized field type", type);
}

// A plain decimal number of a date part; nothing for an empty part or anything else.
bool readPart(const std::string& part, double& x) {
  if (part.empty()) return false;
  x = rt::str2double(part);
  return std::isfinite(x);
}

// The bracket form "name (directory)" taken apart; leading and trailing white space of the name
// and of the directory removed, blanks inside them kept.
std::string joinBracketForm(const std::string& text) {
  const std::size_t p = text.find(" (");
  if (p == std::string::npos) return rt::strtrim(text);
  std::string dir;
  const std::size_t q = text.find(')');
  if (q != std::string::npos && q > p + 2)
    dir = slashpad(rt::strtrim(text.substr(p + 2, q - p - 2)));
  return dir + rt::strtrim(text.substr(0, p));
}

}  // namespace

double getyear(double yr, bool warn) {
  if (!(yr < 100)) return yr;
  const double yr1 = yr < 20 ? 2000 + yr : 1900 + yr;
  if (warn) dprintf("LET OP! jaaraanduiding %d (verwerkt als %d) is niet eenduidig!", yr, yr1);
  return yr1;
}

FieldValue str2date(const std::string& str) {
  // Nothing typed is an empty value, which the field's own rules judge (an optional date can be
  // cleared); any other text without a number in each part is refused.
  if (str.empty()) return {rt::Value(), true};
  std::vector<std::size_t> seps;
  for (std::size_t i = 0; i < str.size(); ++i)
    if (kDateSeparators.find(str[i]) != std::string_view::npos) seps.push_back(i);
  std::string dayPart = "1", monthPart = "1", yearPart;
  switch (seps.size()) {
    case 0:
      yearPart = str;
      break;
    case 1:
      monthPart = str.substr(0, seps[0]);
      yearPart = str.substr(seps[0] + 1);
      break;
    case 2:
      dayPart = str.substr(0, seps[0]);
      monthPart = str.substr(seps[0] + 1, seps[1] - seps[0] - 1);
      yearPart = str.substr(seps[1] + 1);
      break;
    default:
      return {rt::Value(), false};
  }
  double year = 0, month = 0, day = 0;
  if (!readPart(yearPart, year)) return {rt::Value(), false};
  year = getyear(year, false);
  if (monthPart.size() >= 3) {
    const std::string abbrev = rt::lower(monthPart.substr(0, 3));
    month = 0;
    for (std::size_t m = 0; m < kMonths.size(); ++m)
      if (abbrev == kMonths[m]) month = static_cast<double>(m + 1);
    if (month == 0) return {rt::Value(), false};
  } else if (!readPart(monthPart, month)) {
    return {rt::Value(), false};
  }
  if (!readPart(dayPart, day)) return {rt::Value(), false};
  return {rt::Value(rt::datenum(year, month, day)), true};
}

FieldValue checkfilename(const rt::Value& value, const rt::Value& opt) {
  const std::string val = valueText(value);
  const std::string filter = textField(opt, "filter", "*");
  if (!val.empty() && val.find_first_of("?*") != std::string::npos) {
    const bool exist = flagField(opt, "exist");
    const FileChoice c = exist ? getfile(filter, "Kies een bestaande filenaam")
                               : putfile(filter, "Kies een nieuwe of bestaande filenaam");
    if (!c.chosen) return {rt::Value(val), false};
    return {rt::Value(c.pname + c.fname), true};
  }
  const rt::PathParts parts = rt::fileparts(val);
  const std::string name = rt::deblank(parts.name);
  if (name.empty()) {
    if (flagField(opt, "required") || flagField(opt, "exist")) {
      rt::Console::line(textField(opt, "emptywarn"));
      return {rt::Value(""), false};
    }
    return {rt::Value(""), true};
  }
  std::string file = name + parts.ext;
  if (!filter.empty() && filter[0] != '*') file = extensie(file, filter);
  const std::string full = parts.dir.empty() ? file : rt::fullfile(parts.dir, file);
  if (flagField(opt, "exist") && exist_cmp(full, "file") == 0) {
    rt::Console::line("This is not a valid filename, type ?, for file browser");
    return {rt::Value(full), false};
  }
  return {rt::Value(full), true};
}

FieldValue checkdirectory(const rt::Value& value, const rt::Value& opt) {
  std::string val = valueText(value);
  if (val.empty()) {
    const bool needed = flagField(opt, "required") || flagField(opt, "exist");
    return {rt::Value(""), !needed};
  }
  std::size_t seps = 0;
  for (char ch : val) seps += ch == rt::filesep();
  if (val.back() == rt::filesep() && seps > 1) val.pop_back();
  if (val.find_first_of("?*") != std::string::npos) {
    val = uigetfolder({rt::Value("Selecteer diectory"), rt::Value(defaultpath())});
    if (val.empty()) return {rt::Value(""), false};
  }
  if (flagField(opt, "exist") && exist_cmp(val, "dir") == 0) {
    rt::Console::line("This is not a valid directory, type ?, for directory browser");
    return {rt::Value(val), false};
  }
  return {rt::Value(val), true};
}

FieldValue readstring(const std::string& str, const rt::Value& opt) {
  const std::string type = textField(opt, "type");
  if (type == "int") return {rt::sscanf(str, "%d"), true};
  if (type == "double") return {rt::sscanf(str, "%f"), true};
  if (type == "str") return {rt::Value(str), true};
  if (type == "filename") return checkfilename(rt::Value(joinBracketForm(str)), opt);
  if (type == "directory") return checkdirectory(rt::Value(rt::strtrim(str)), opt);
  if (type == "date") return str2date(str);
  unknownType(type);
}

std::string displaystring(const rt::Value& val, const rt::Value& opt) {
  const std::string format = textField(opt, "displayformat");
  if (!format.empty()) return rt::sprintf(format, {val});
  const std::string type = textField(opt, "type");
  if (type == "int") return rt::sprintf("%.0f", {val});
  if (type == "double") return rt::sprintf("%f", {val});
  if (type == "str" || type == "directory") {
    if (val.isChar()) return valueText(val);
    return val.isEmpty() ? std::string() : rt::num2str(val).toString();
  }
  if (type == "filename") {
    const std::string path = valueText(val);
    if (!flagField(opt, "compact")) return path;
    const rt::PathParts p = rt::fileparts(path);
    std::string text = p.name + p.ext;
    if (!p.dir.empty()) text += " (" + p.dir + ")";
    return text;
  }
  if (type == "date") {
    if (val.isEmpty() || !val.isDenseNumberLike()) return {};
    return rt::datestr(val.numAt0(0), "dd/mm/yyyy");
  }
  unknownType(type);
}

void printstring(gfx::Handle h, const rt::Value& val, const rt::Value& opt) {
  const std::string text = displaystring(val, opt);
  gfx::set(h, "String", rt::Value(text));
  if (flagField(opt, "settooltip")) {
    const bool path = textField(opt, "type") == "filename";
    gfx::set(h, "TooltipString", rt::Value(path ? valueText(val) : text));
  }
}

}  // namespace pelmora
