// The batch window "Execute batchjob": the list of job files with the state of every stage, the
// buttons that add and delete jobs, open and save the list, and the job actions (run, reset,
// network density, indicators).
//
// The window (tag "BATCHRUN", at most one) keeps its job list record in an undo store in its
// user data; every change of the list goes through the store, whose display function
// `viewbatch` reads the stage record of every listed file again. Job states live only in the
// job files.
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Prints the batch banner, builds the constants record, deletes any earlier batch window and
// opens a new one over an empty job list; returns its handle without waiting.
gfx::Handle batchrun();

// The display: one row per listed job file, read from its stage record ("FILE NOT FOUND:" and
// the name for a missing file or an empty record, "FILE NOT READABLE:" and the name, with the
// reason on the console, for a file that cannot be read or holds an invalid record).
void viewbatch(const rt::Value& udnew, const rt::Value& ind = rt::Value());
// The row texts viewbatch shows for a job list record.
std::vector<std::string> batchlistRows(const rt::Value& joblist);

// Callbacks of the buttons ("Add jobs", "Delete selected jobs") and of the toolbar ("Open
// previously saved joblist", "Save jobist").
void selectjob(const rt::Value& source, const rt::Value& event, const rt::Value& C);
void deletejob(const rt::Value& source, const rt::Value& event);
void GSM_open(const rt::Value& source, const rt::Value& event, gfx::Handle HWIN,
              const rt::Value& C);
void GSM_save(const rt::Value& source, const rt::Value& event, gfx::Handle HWIN,
              const rt::Value& C);

// The job actions of the buttons "Execute batchjob", "Reset selected jobs", "Set network
// density" and the three indicator buttons (mode 0 main, 1 all, 2 route). One runs at a time
// per window: while one runs (it lets events in at its progress updates) the others beep and
// print "Another batch action is still running".
void execbatch(const rt::Value& source, const rt::Value& event, gfx::Handle HWIN);
void resetjob(const rt::Value& source, const rt::Value& event, gfx::Handle HWIN);
void compdens(const rt::Value& source, const rt::Value& event, gfx::Handle HWIN);
void indicator(const rt::Value& source, const rt::Value& event, gfx::Handle HWIN, double detailed);

namespace batch_window {
// The job list record of a batch window (its store's data).
rt::Value joblist(gfx::Handle HWIN);
// The job files of the selected rows that name a listed job, in list order.
std::vector<std::string> selectedJobs(gfx::Handle HWIN);
}  // namespace batch_window

}  // namespace pelmora
