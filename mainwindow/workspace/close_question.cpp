/*
 * Decides whether the open workspace may be given up, by comparing its time of change with the
 * undo module's state and asking the user when they differ. A "Yes" runs save_data, and its result
 * decides the answer.
 */
#include "mainwindow/workspace/close_question.h"

#include <string>

#include "graphics/dialogs.h"
#include "graphics/object.h"
#include "mainwindow/display/refresh.h"
#include "mainwindow/workspace/workspacefiles.h"
#include "network/workspace_store.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/value.h"
#include "vokutils/undo.h"

namespace pelmora {

using rt::Value;

int check_exit() {
  const gfx::Handle hwin = findMainWindow();
  if (hwin == 0) return 0;
  const Value u = gfx::get(hwin, "UserData");
  // A window that holds no workspace record yet has nothing to lose, so no question is asked.
  if (!u.isStruct() || !u.isField("ud")) return 0;
  const Value data = u.field("ud").field("data");
  // A record without a time of change is checked as time 0.
  const double t = data.isStruct() && data.isField("timeofchange")
                       ? data.field("timeofchange").scalarValue()
                       : 0;
  const int state = vokcheck(t, "check");
  if (state == 0) return 0;
  const std::string name = u.field("currentfilename").toString();
  const std::string text =
      rt::sprintf(state == 1 ? "Save changes in file %s?" : "Wilt u deze versie van %s opslaan?",
                  {Value(name)});
  rt::Console::line(name);
  const std::string answer = gfx::questdlg({Value(text), Value("Close workspace"), Value("Yes"),
                                            Value("No"), Value("Cancel"), Value("Yes")});
  // save_data returns 0 when the file choice is cancelled or there is no data, which becomes -1
  // here.
  if (answer == "Yes") return save_data() == 1 ? 1 : -1;
  if (answer == "No") return 2;
  // Cancel, and a question closed without an answer: the work stays.
  return -1;
}

}  // namespace pelmora
