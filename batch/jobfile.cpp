/*
 * Turns job files and job list files into checked values and back. Reading goes through load_cmp
 * and then the checks, which raise an error naming the file; writing hands the variables to
 * saveMat unchecked, so callers must pass sound records. readJob checks the stage record only:
 * code that needs the network or siminput calls checkJobWorkspace first. stageCode relies on a
 * record that has passed checkBatchcommand.
 */
#include "batch/jobfile.h"

#include <cmath>

#include "probesim/workspace_record.h"
#include "runtime/dates.h"
#include "runtime/format.h"
#include "runtime/matfile.h"
#include "vokutils/files.h"

namespace pelmora {

using rt::Value;

namespace {

[[noreturn]] void invalid(const char* what, const std::string& file, const std::string& field) {
  rt::raise("Job file %s: invalid %s (field %s)", file, what, field);
}

// Insists on one element, so that an empty struct or a struct array is refused before a field of
// it is read.
bool isRecord(const Value& v) {
  return v.isStruct() && v.numel() == 1;
}

}  // namespace

// The range test comes before the index, so a code such as 5 or -1 gives "?" instead of reading
// outside the table.
const std::string& stageText(int code) {
  static const std::string texts[] = {"skip", "scheduled", "busy", "aborted", "done"};
  static const std::string unknown = "?";
  return code >= 0 && code <= 4 ? texts[code] : unknown;
}

Value makeBatchcommand(int gentrips, int matchtrips, int esttime, double time) {
  return Value::record({{"gentrips", Value(gentrips)},
                        {"matchtrips", Value(matchtrips)},
                        {"esttime", Value(esttime)},
                        {"time", Value(time)}});
}

void checkBatchcommand(const Value& bc, const std::string& file) {
  if (!isRecord(bc)) invalid("batchcommand", file, "batchcommand");
  for (const char* f : kStageFields) {
    if (!bc.isField(f)) invalid("batchcommand", file, f);
    const Value& c = bc.field(f);
    if (!c.isNumeric() || c.isSparse() || !c.isScalar()) invalid("batchcommand", file, f);
    const double x = c.numAt0(0);
    // The negated range test also refuses NaN, for which both comparisons are false; the floor
    // test refuses fractions such as 2.5, which the cast in stageCode would cut to 2.
    if (!(x >= 0 && x <= 4) || x != std::floor(x)) invalid("batchcommand", file, f);
  }
  if (!bc.isField("time")) invalid("batchcommand", file, "time");
  const Value& t = bc.field("time");
  // A time of change is a day of the years 1 to 9999, as the job list shows it.
  static const double first = rt::datenum(1, 1, 1), end = rt::datenum(10000, 1, 1);
  // Negated comparisons again, so that NaN fails. The end is exclusive: a time late on 31 December
  // 9999 passes, 1 January 10000 and infinity do not.
  if (!t.isNumeric() || t.isSparse() || !t.isScalar() || !(t.numAt0(0) >= first) ||
      !(t.numAt0(0) < end))
    invalid("batchcommand", file, "time");
}

int stageCode(const Value& bc, const char* name) {
  return static_cast<int>(bc.field(name).numAt0(0));
}

Value readBatchcommand(const std::string& file) {
  Value bc = load_cmp(file, "batchcommand");
  if (!bc.isEmpty()) checkBatchcommand(bc, file);
  return bc;
}

Job readJob(const std::string& file) {
  rt::ValueList v = load_cmp(file, {"ud", "batchcommand"}, 2);
  checkBatchcommand(v[1], file);
  return {std::move(v[0]), std::move(v[1])};
}

void checkJobWorkspace(const Value& ud, const std::string& file) {
  if (!isRecord(ud)) invalid("ud", file, "ud");
  if (!ud.isField("network") || !isRecord(ud.field("network"))) invalid("ud", file, "network");
  const Value& net = ud.field("network");
  for (const char* f : {"nds", "lnks"})
    if (!net.isField(f) || !net.field(f).isDenseNumberLike())
      invalid("ud", file, std::string("network.") + f);
  if (!ud.isField("siminput") || !isRecord(ud.field("siminput"))) invalid("ud", file, "siminput");
  checkworkspace(ud, "Job file", file);
}

void writeJob(const std::string& file, const Value& ud, const Value& batchcommand) {
  rt::saveMat(file, {{"ud", ud}, {"batchcommand", batchcommand}});
}

Value emptybatch() {
  return Value::record({{"jobfiles", Value::empty(rt::ClassId::Cell)}});
}

std::vector<std::string> jobfileNames(const Value& joblist) {
  // A value that is no job list gives no names instead of an error, so a run over it has nothing
  // to do.
  if (!isRecord(joblist) || !joblist.isField("jobfiles")) return {};
  const Value& j = joblist.field("jobfiles");
  if (j.isEmpty() || !j.isCell()) return {};
  return j.cellTexts();
}

Value readJoblist(const std::string& file) {
  const Value ud = load_cmp(file, "ud");
  bool ok = isRecord(ud) && ud.isField("jobfiles");
  if (ok) {
    const Value& j = ud.field("jobfiles");
    ok = j.isEmpty() ? (j.isCell() || j.isDouble()) : j.isCell() && j.isRow() && j.isCellstr();
  }
  if (!ok) rt::raise("File %s holds no job list", file);
  // A fresh record: nothing but the list travels from the file into the window.
  Value out = emptybatch();
  // An empty list keeps the empty cell of emptybatch, so an empty double in the file also comes
  // out as a cell.
  if (!ud.field("jobfiles").isEmpty()) out.setField("jobfiles", ud.field("jobfiles"));
  return out;
}

void writeJoblist(const std::string& file, const Value& joblist) {
  rt::saveMat(file, {{"ud", joblist}});
}

}  // namespace pelmora
