// The top function of the interactive program: builds the constants record, finds or builds the
// single main window, installs the update trees, draws everything once and shows the window.
// Entered again while the window exists ("New workspace"), it asks the close question and puts
// an empty workspace into the same window.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

void viewer();
// The steps after the constants record, on the record given: every builder and block gates on
// its edition.
void viewer(const rt::Value& C);

// The global variables of the viewer's program table.
const std::vector<std::string>& viewerGlobals();

}  // namespace pelmora
