// The undoable data store of a window (`UndoObject`): a record holding the data, its history of
// labelled and grouped steps, the changed paths not yet shown, a commit flag and a timed backup
// into a MAT-file; undo by replay from the initial data, redo, the step list and the toolbar
// callback that offers them.
//
// The store is a value. Every operation takes a store and gives back the changed store, built
// on a copy: a caller that gets an error instead keeps the store it had.
//
// Subscript chains are kept in the store in their value form (runtime/substruct.h); display
// functions receive the data and a cell array of those forms.
//
// All times are serial day numbers of the run-time's clock (rt::now()), which also times the
// replay's progress window.
#pragma once

#include <string>
#include <string_view>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Default time between timed backups: five minutes, in days.
inline constexpr double kBackupInterval = 5.0 / 1440.0;

// The store over `data`, or `data` itself when it is already a store (a record with the field
// `undoredodata`); then the name/value pairs (names `comitted`, `timeoflastbackup`,
// `backupfile`, `backupinterval`, `displayfunction`, `storehandle`, `storefield`, matched
// without regard to case and by unique beginning) are laid over it. `storehandle` and
// `storefield` go together: one without the other raises "\"storefield\" property missing" or
// "\"storehandle\" property missing".
rt::Value vokundoobj(const rt::Value& data, const rt::ValueList& pairs = {});

// Makes raw data into a store and writes the timed backup when it is due.
rt::Value voksubsasgn(const rt::Value& obj);
// One undoable assignment of `data` through `ind` (an empty `data` through "()" or "{}"
// deletes). Options: `menustring` (label, ""), `displayfunction` ([]), `drawnow` (1),
// `newgroup` (1). When the backup is due it is written first with the data from before the
// change; a backup that cannot be written is reported on the console ("Autosaving data failed:
// %s") and the change is made all the same, leaving `timeoflastbackup` so that the next change
// tries again.
rt::Value voksubsasgn(const rt::Value& obj, const rt::Chain& ind, const rt::Value& data,
                      const rt::ValueList& pairs = {});

// Shows the pending changed paths through the store's display function (or, without one, that
// of the current step) and empties the queue. Nothing happens while no step is applied.
rt::Value vokflush(const rt::Value& obj);
// The same with `extra` queued first.
rt::Value vokflush(const rt::Value& obj, const rt::Chain& extra);

// Commit state of the main window's workspace against the global `timeofcommit`.
// "change": the first change since the last save records the time of change (`timeofchange`)
// as a step joining the change's group (`newgroup` 0 by default); later changes record nothing
// and only flush when `drawnow` holds. "reset": the save time becomes `timeofcommit` and is
// recorded as the step "Data bewaard (undo/redo niet van toepassing)" in a new group, shown at
// once. "check": `ud` is a time stamp; gives 0 (as saved), 1 (later) or -1 (earlier) as a
// number.
rt::Value vokcheck(const rt::Value& ud, std::string_view opt = "change", bool drawnow = true,
                   bool newgroup = false);
int vokcheck(double timeofchange, std::string_view opt);

double vokiscommitted(const rt::Value& obj);
rt::Value voksetcommitted(const rt::Value& obj, double comitted = 1);

// Undoes `n` whole groups: the data are replayed from the initial data over the steps that stay
// applied (a modal progress window "Undo" opens when the replay lasts over half a second). The
// display function receives the undone paths, most recent first. With nothing to undo: a beep
// and "Nothing left to undo". A replay that fails (the progress window closed by the user)
// prints "UNDO EXITED WITH MESSAGE: %s" and raises "UNDO FAILED".
rt::Value vokundo(const rt::Value& obj, double n = 1);
// Redoes `n` whole groups by applying their kept values again; the display function receives
// the redone paths, oldest first. With nothing to redo: a beep and "Nothing left to redo".
rt::Value vokredo(const rt::Value& obj, double n = 1);
// The step list: `list`, one "undo: " or "redo: " row per group padded to equal width, and
// `selected`, the number of the current group (absent with an empty history).
rt::Value vokstatus(const rt::Value& obj);
// The store with a fresh history starting from its current data.
rt::Value re_init(const rt::Value& obj);

// Toolbar callback: `code` 1 undo, 2 redo, 3 step list dialog "Undo/Redo", 4 fresh history, on
// the store of the window tagged `tagstr`. `field` "userdata" means the window's user data,
// another text the window's application data of that name; `level` 2 means the record's field
// `ud` holds the store, any other level that the record is the store. The record is written back
// only when the action succeeds.
void vokundomenu(const rt::Value& source, const rt::Value& event, double code,
                 const std::string& tagstr, double level = 2,
                 const std::string& field = "userdata");

}  // namespace pelmora
