// The registration of the whole system: every layer's names, in layer order.
//
// Programs and the tests that need the whole system call registerAll() once before they build a
// window. A layer joins with one entry in the table of system/register_all.cpp (its registration
// function and its list of names called by name), beside the include of its register.h.
#pragma once

#include <span>
#include <string_view>

#include "runtime/registry.h"

namespace pelmora {

struct LayerRegistration {
  std::string_view layer;
  void (*registerNames)();
  std::span<const rt::NameUse> namesCalled;
};

// The layers in the order registerAll registers them.
std::span<const LayerRegistration> registeredLayers();

// Calls every layer's registration function in layer order.
void registerAll();

}  // namespace pelmora
