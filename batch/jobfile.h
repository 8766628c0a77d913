// Job files and job lists.
//
// A job file (*.bjb) is a MAT-file with the two variables `ud`, the workspace record with
// `locked` 1, and `batchcommand`, the job stage record: the codes of the three stages
// (`gentrips` generate probe data, `matchtrips` map-match, `esttime` estimate) and `time`, the
// serial day number of its last change. Both are always written together, through a temporary
// file that replaces the job file only once it is complete, so that a job file is always either
// the version before or the version after a write, whatever happens to the process.
//
// A job list file (*.lst) holds the variable `ud`, the job list record with the one field
// `jobfiles`, a cell row of full job file names.
//
// Everything read from a file is checked here, at the edge, with an error that names the file
// and the field; the callers then rely on the shapes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// Stage codes.
enum StageCode { SKIP_STAGE = 0, SCHEDULED = 1, BUSY = 2, ABORTED = 3, DONE = 4 };

// The code fields of `batchcommand` in stage order.
inline const std::array<const char*, 3> kStageFields = {"gentrips", "matchtrips", "esttime"};

// "skip", "scheduled", "busy", "aborted", "done" for the codes 0 to 4.
const std::string& stageText(int code);
// A stage is due when it is scheduled, busy or aborted.
inline bool stageDue(int code) {
  return code >= SCHEDULED && code <= ABORTED;
}

// The job stage record with the three codes and the time.
rt::Value makeBatchcommand(int gentrips, int matchtrips, int esttime, double time);
// Raises unless `bc` is a 1x1 record with integer codes 0 to 4 in the three code fields and a
// finite `time`: "Job file %s: invalid batchcommand (field %s)".
void checkBatchcommand(const rt::Value& bc, const std::string& file);
// The code of stage field `name` of a checked record.
int stageCode(const rt::Value& bc, const char* name);

// Reads the stage record of a job file and checks it. A missing variable raises the loader's
// error; an empty record comes back empty (the list shows such a job as not found).
rt::Value readBatchcommand(const std::string& file);

struct Job {
  rt::Value ud;
  rt::Value batchcommand;
};
// Reads and checks both variables of a job file.
Job readJob(const std::string& file);
// Raises unless the workspace record holds what the stages need: a record with `network`
// (itself a record with `nds` and `lnks`) and `siminput`: "Job file %s: invalid ud (field %s)";
// then the checks of every stored workspace record (checkworkspace).
void checkJobWorkspace(const rt::Value& ud, const std::string& file);
// Writes both variables, replacing the file as a whole.
void writeJob(const std::string& file, const rt::Value& ud, const rt::Value& batchcommand);

// The empty job list record.
rt::Value emptybatch();
// The job files of a job list record.
std::vector<std::string> jobfileNames(const rt::Value& joblist);
// Reads the job list record of a *.lst file. Raises the loader's error when `ud` is missing,
// and "File %s holds no job list" unless `ud` is a record whose `jobfiles` is empty or a cell
// row of texts.
rt::Value readJoblist(const std::string& file);
void writeJoblist(const std::string& file, const rt::Value& joblist);

}  // namespace pelmora
