#include "batch/register.h"

#include "batch/batchwindow.h"
#include "batch/jobfile.h"
#include "runtime/registry.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

const Value& arg(const ValueList& a, std::size_t i) {
  static const Value none;
  return i < a.size() ? a[i] : none;
}

}  // namespace

void registerBatchFunctions() {
  rt::Registry::add("batchrun", 0, 1,
                    [](const ValueList&, int) -> ValueList { return {Value(batchrun())}; });
  rt::Registry::add("emptybatch", 0, 1,
                    [](const ValueList&, int) -> ValueList { return {emptybatch()}; });
  rt::Registry::add("viewbatch", -2, 0, [](const ValueList& a, int) -> ValueList {
    viewbatch(arg(a, 0), arg(a, 1));
    return {};
  });
  rt::Registry::add("selectjob", 3, 0, [](const ValueList& a, int) -> ValueList {
    selectjob(arg(a, 0), arg(a, 1), arg(a, 2));
    return {};
  });
  rt::Registry::add("deletejob", 2, 0, [](const ValueList& a, int) -> ValueList {
    deletejob(arg(a, 0), arg(a, 1));
    return {};
  });
  using WindowAction = void (*)(const Value&, const Value&, gfx::Handle, const Value&);
  const struct {
    const char* name;
    WindowAction fn;
  } listfiles[] = {{"GSM_open", GSM_open}, {"GSM_save", GSM_save}};
  for (const auto& l : listfiles) {
    const WindowAction fn = l.fn;
    rt::Registry::add(l.name, 4, 0, [fn](const ValueList& a, int) -> ValueList {
      fn(arg(a, 0), arg(a, 1), a.at(2).scalarValue(), arg(a, 3));
      return {};
    });
  }
  using JobAction = void (*)(const Value&, const Value&, gfx::Handle);
  const struct {
    const char* name;
    JobAction fn;
  } actions[] = {{"execbatch", execbatch}, {"resetjob", resetjob}, {"compdens", compdens}};
  for (const auto& j : actions) {
    const JobAction fn = j.fn;
    rt::Registry::add(j.name, 3, 0, [fn](const ValueList& a, int) -> ValueList {
      fn(arg(a, 0), arg(a, 1), a.at(2).scalarValue());
      return {};
    });
  }
  rt::Registry::add("indicator", 4, 0, [](const ValueList& a, int) -> ValueList {
    indicator(arg(a, 0), arg(a, 1), a.at(2).scalarValue(), a.at(3).scalarValue());
    return {};
  });
}

}  // namespace pelmora
