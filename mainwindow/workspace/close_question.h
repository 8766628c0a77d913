// The close question asked before the workspace of the main window is replaced or the program
// ends: save the changes, drop them, or keep the work open.
#pragma once

namespace pelmora {

// 0 nothing to save, 1 saved, 2 "No", -1 cancel: the caller must not replace the workspace or
// end. A question closed without an answer and a "Yes" whose save did not happen count as
// cancel.
int check_exit();

}  // namespace pelmora
