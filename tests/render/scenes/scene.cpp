/*
 * Keeps scene builders in a function-local map, created on first use, so registrars in any file
 * can run first.
 */
#include "render/scenes/scene.h"

namespace scenes {

namespace {
std::map<std::string, Builder>& table() {
  static std::map<std::string, Builder> t;
  return t;
}
}  // namespace

Registrar::Registrar(const std::string& name, Builder build) {
  table().emplace(name, std::move(build));
}

const std::map<std::string, Builder>& all() {
  return table();
}

}  // namespace scenes
