#include "runtime/globals.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace rt {

namespace {
struct GlobalStore {
  std::mutex mu;
  std::vector<std::string> order;
  std::map<std::string, Value, std::less<>> values;
};
GlobalStore& globals() {
  static GlobalStore g;
  return g;
}
}  // namespace

Value Globals::get(const std::string& name) {
  auto& g = globals();
  std::lock_guard lock(g.mu);
  auto it = g.values.find(name);
  return it == g.values.end() ? Value() : it->second;
}

void Globals::set(const std::string& name, Value v) {
  auto& g = globals();
  std::lock_guard lock(g.mu);
  auto [it, fresh] = g.values.insert_or_assign(name, std::move(v));
  if (fresh) g.order.push_back(name);
}

bool Globals::exists(const std::string& name) {
  auto& g = globals();
  std::lock_guard lock(g.mu);
  return g.values.count(name) != 0;
}

void Globals::clear(const std::string& name) {
  auto& g = globals();
  std::lock_guard lock(g.mu);
  if (g.values.erase(name)) g.order.erase(std::find(g.order.begin(), g.order.end(), name));
}

void Globals::clearAll() {
  auto& g = globals();
  std::lock_guard lock(g.mu);
  g.values.clear();
  g.order.clear();
}

std::vector<std::string> Globals::names() {
  auto& g = globals();
  std::lock_guard lock(g.mu);
  return g.order;
}

namespace {
struct DeclaredGlobals {
  std::mutex mu;
  std::vector<std::string> names;
};
DeclaredGlobals& declaredGlobals() {
  static DeclaredGlobals d;
  return d;
}
}  // namespace

void Globals::declare(const std::vector<std::string>& names) {
  auto& d = declaredGlobals();
  std::lock_guard lock(d.mu);
  for (const auto& n : names)
    if (std::find(d.names.begin(), d.names.end(), n) == d.names.end()) d.names.push_back(n);
}

std::vector<std::string> Globals::declared() {
  auto& d = declaredGlobals();
  std::lock_guard lock(d.mu);
  return d.names;
}

bool Globals::isDeclared(const std::string& name) {
  auto& d = declaredGlobals();
  std::lock_guard lock(d.mu);
  return std::find(d.names.begin(), d.names.end(), name) != d.names.end();
}

}  // namespace rt
