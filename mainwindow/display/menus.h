// The conventional order of a window's top-level menus: menus whose labels begin with the
// first-words lead, those that begin with the last-words close the bar, the rest keep their
// order in between.
#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Orders the top-level menus of each window (none given: the current window). A menu matches a
// word when its lower-case label begins with the lower-case word. Menus of the first word in
// `first` end leftmost, those of the last word in `last` rightmost; menus matching one word keep
// their relative order, and so do the unmatched ones. Positions end 1..n without gaps.
void arrangemenus(const std::vector<gfx::Handle>& hwin = {},
                  const std::vector<std::string>& first = {"file"},
                  const std::vector<std::string>& last = {"zoom", "help"});
// The run-time calling form: (hwin, first, last), all optional from the left; word lists are
// character matrices (one word per row, trailing blanks ignored) or cell arrays of texts.
void arrangemenus(const rt::ValueList& args);

}  // namespace pelmora
