#include "network/register.h"

#include "network/assign_action.h"
#include "network/import_actions.h"
#include "network/shiftlnk.h"

namespace pelmora {

void registerNetworkFunctions() {
  using rt::Registry;
  using rt::Value;
  using rt::ValueList;
  // Menu actions are called as f(source, event); both may be left out.
  const auto action = [](void (*f)(const Value&, const Value&)) {
    return [f](const ValueList& a, int) {
      f(a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value());
      return ValueList{};
    };
  };
  Registry::add("nw_import", -1, 0, action(nw_import));
  Registry::add("nw_pelvo", -1, 0, action(nw_pelvo));
  Registry::add("nw_assign", -1, 0, action(nw_assign));
  Registry::add("func_shiftlnk", -1, 0, [](const ValueList& a, int) -> ValueList {
    func_shiftlnk(a.empty() || a[0].isEmpty() ? 0 : a[0].scalarValue());
    return {};
  });
}

}  // namespace pelmora
