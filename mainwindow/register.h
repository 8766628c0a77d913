// The names this layer provides to command strings and by-name calls.
#pragma once

namespace pelmora {

// Registers "probeconstant", "windowpos", "popuplocation", "emptystruct" and "arrangemenus".
void registerMainwindowFunctions();

}  // namespace pelmora
