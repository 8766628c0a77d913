#include "vokutils/undo.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "graphics/dialogs.h"
#include "graphics/progress.h"
#include "runtime/dates.h"
#include "runtime/globals.h"
#include "runtime/matfile.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "vokutils/console_log.h"
#include "vokutils/options.h"
#include "vokutils/subsasgn_cmp.h"
#include "vokutils/windows.h"

namespace pelmora {

using rt::Value;
using rt::ValueList;

namespace {

const std::vector<std::string> kStoreOptions = {"comitted",       "timeoflastbackup", "backupfile",
                                                "backupinterval", "displayfunction",  "storehandle",
                                                "storefield"};
const std::vector<std::string> kStepOptions = {"menustring", "displayfunction", "drawnow",
                                               "newgroup"};
const std::vector<std::string> kStepFields = {"menustring", "displayfunction", "ind", "data",
                                              "groupID"};
enum StepField { kMenustring = 0, kDisplayfunction, kInd, kData, kGroupID };

const char* const kSavedLabel = "Data bewaard (undo/redo niet van toepassing)";

Value emptyCell() {
  return Value::empty(rt::ClassId::Cell);
}

Value historyRecord(const Value& initialdata) {
  return Value::record({{"history", Value()},
                        {"current", Value(0)},
                        {"queued", emptyCell()},
                        {"initialdata", initialdata}});
}

bool isStore(const Value& v) {
  return v.isStruct() && v.numel() == 1 && v.isField("undoredodata");
}

// A display function is given when it has a length: a reference or a non-empty name.
bool given(const Value& f) {
  return !f.isEmpty();
}

void display(const Value& f, const Value& data, const Value& paths) {
  rt::callFunction(f, {data, paths}, 0);
}

bool truth(const Value& v) {
  return v.isTrue();
}

// Read access to the history of a store.
struct History {
  const Value& rec;  // undoredodata
  explicit History(const Value& store) : rec(store.field("undoredodata")) {}
  const Value& steps() const { return rec.field("history"); }
  std::size_t size() const {
    const Value& h = steps();
    return h.isStruct() ? h.numel() : 0;
  }
  std::size_t current() const {
    return static_cast<std::size_t>(rec.field("current").scalarValue());
  }
  // Field of step k (1-based).
  const Value& step(std::size_t k, StepField f) const {
    const Value& h = steps();
    return h.fieldAt0(k - 1, static_cast<std::size_t>(h.fieldIndex(kStepFields[f])));
  }
  double group(std::size_t k) const { return step(k, kGroupID).scalarValue(); }
};

Value appendQueued(const Value& queued, const Value& chain) {
  ValueList items;
  items.reserve(queued.numel() + 1);
  for (std::size_t k = 0; k < queued.numel(); ++k) items.push_back(queued.cellAt0(k));
  items.push_back(chain);
  return Value::cellRow(std::move(items));
}

// The timed backup: the data into `file` as the MAT variable `data`, under the busy pointer and
// a modal progress window. Whatever happens, the pointer comes back and the window goes. A write
// that fails is reported and gives false.
bool writeBackup(const std::string& file, const Value& data) {
  BusyPointer pointer;
  std::unique_ptr<gfx::Progress> bar;
  try {
    gfx::ProgressOptions options;
    options.start = 0.5;
    options.figureProps = {Value("Name"),  Value("Timed backup"), Value("WindowStyle"),
                           Value("modal"), Value("Pointer"),      Value("watch")};
    bar = gfx::openProgress("Autosaving data...", options);
    dprintf("Autosaving data...");
    rt::saveMat(file, {{"data", data}});
  } catch (const std::runtime_error& e) {
    pointer.restore();
    bar.reset();
    dprintf("Autosaving data failed: %s", std::string(e.what()));
    return false;
  }
  pointer.restore();
  bar.reset();
  return true;
}

// Writes the backup when it is due; gives the store with `timeoflastbackup` moved on after a
// successful write.
Value timedBackup(Value s) {
  const Value& file = s.field("backupfile");
  if (file.isEmpty()) return s;
  const double last = s.field("timeoflastbackup").scalarValue();
  const double interval = s.field("backupinterval").scalarValue();
  if (!(rt::now() > last + interval)) return s;
  if (writeBackup(file.toString(), s.field("data"))) s.setField("timeoflastbackup", rt::now());
  return s;
}

// The data of steps 1..curitem replayed over the initial data.
Value replay(const Value& store, std::size_t curitem) {
  const History h(store);
  Value data = h.rec.field("initialdata");
  if (curitem == 0) return data;
  const double start = rt::now();
  std::pair<std::string, gfx::Handle> pointer{"arrow", 0};
  // The window opens only when the replay lasts more than half a second.
  gfx::ProgressOptions options;
  options.delay = 0.5;
  options.elapsed = [start] { return rt::toc(start); };
  options.figureProps = {Value("windowst"), Value("modal"),   Value("name"),
                         Value("Undo"),     Value("pointer"), Value("watch")};
  const auto bar = gfx::openProgress("Restoring data ...", options);
  try {
    pointer = vokticp();
    for (std::size_t k = 1; k <= curitem; ++k) {
      bar->update((static_cast<double>(k) - 0.5) / curitem);
      data = subsasgn_cmp(data, rt::chainOf(h.step(k, kInd)), h.step(k, kData));
    }
  } catch (const std::runtime_error& e) {
    voktocp(pointer.first, pointer.second);
    bar->close();
    dprintf("UNDO EXITED WITH MESSAGE: %s", std::string(e.what()));
    throw rt::Error("UNDO FAILED");
  }
  voktocp(pointer.first, pointer.second);
  bar->close();
  return data;
}

bool blankLabel(const std::u16string& row) {
  for (std::size_t k = 6; k < row.size(); ++k) {
    const char16_t c = row[k];
    if (!(c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
          c == 0))
      return false;
  }
  return true;
}

// Blank labels take the label of the nearest labelled step of the same group: above first
// (labels filled in this pass count), else below.
void fillblanks(std::vector<std::u16string>& rows, const std::vector<std::size_t>& group) {
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  if (width <= 6) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!blankLabel(rows[i])) continue;
    const std::u16string prefix = rows[i].substr(0, 6);
    if (i > 0 && group[i - 1] == group[i] && !blankLabel(rows[i - 1])) {
      rows[i] = prefix + rows[i - 1].substr(6);
      continue;
    }
    for (std::size_t j = i + 1; j < rows.size() && group[j] == group[i]; ++j) {
      if (!blankLabel(rows[j])) {
        rows[i] = prefix + rows[j].substr(6);
        break;
      }
    }
  }
}

Value charMatrix16(const std::vector<std::u16string>& rows) {
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  Value m = Value::zeros(rt::ClassId::Char, rt::Dims(rows.size(), width));
  char16_t* d = m.mutableData<char16_t>();
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < width; ++j)
      d[j * rows.size() + i] = j < rows[i].size() ? rows[i][j] : u' ';
  return m;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

gfx::Handle windowByTag(const std::string& tag) {
  for (gfx::Handle h : gfx::findByTag(tag, 0, true))
    if (gfx::typeOf(h) == gfx::Type::Figure) return h;
  throw rt::Error("No window tagged " + tag);
}

}  // namespace

// ---- construction and change ------------------------------------------------------------------

Value vokundoobj(const Value& data, const ValueList& pairs) {
  Value s;
  if (isStore(data)) {
    s = data;
  } else {
    s = Value::record({{"undoredodata", historyRecord(data)},
                       {"data", data},
                       {"comitted", Value(1)},
                       {"timeoflastbackup", Value(rt::now())},
                       {"backupfile", Value("")},
                       {"backupinterval", Value(kBackupInterval)},
                       {"displayfunction", Value()},
                       {"storehandle", Value()},
                       {"storefield", Value("")}});
  }
  s = varargin2struct(s, kStoreOptions, pairs);
  const bool hasHandle = s.isField("storehandle") && !s.field("storehandle").isEmpty();
  const bool hasField = s.isField("storefield") && !s.field("storefield").isEmpty();
  if (hasHandle && !hasField) throw rt::Error("\"storefield\" property missing");
  if (hasField && !hasHandle) throw rt::Error("\"storehandle\" property missing");
  return s;
}

Value voksubsasgn(const Value& obj) {
  return timedBackup(isStore(obj) ? obj : vokundoobj(obj));
}

Value voksubsasgn(const Value& obj, const rt::Chain& ind, const Value& data,
                  const ValueList& pairs) {
  Value s = voksubsasgn(obj);
  Value opts = Value::record({{"menustring", Value("")},
                              {"displayfunction", Value()},
                              {"drawnow", Value(1)},
                              {"newgroup", Value(1)}});
  opts = varargin2struct(opts, kStepOptions, pairs);

  s.setField("data", subsasgn_cmp(s.field("data"), ind, data));
  s.setField("comitted", Value(0));

  const Value indValue = rt::substruct(ind);
  const History h(s);
  const std::size_t current = h.current();
  double group = 1;
  if (current != 0) group = h.group(current) + (truth(opts.field("newgroup")) ? 1 : 0);
  const Value step = Value::record({{"menustring", opts.field("menustring")},
                                    {"displayfunction", opts.field("displayfunction")},
                                    {"ind", indValue},
                                    {"data", data},
                                    {"groupID", Value(group)}});

  Value rec = s.field("undoredodata");
  rec.setField("queued", appendQueued(rec.field("queued"), indValue));
  if (truth(opts.field("drawnow"))) {
    if (given(s.field("displayfunction")))
      display(s.field("displayfunction"), s.field("data"), rec.field("queued"));
    else if (given(opts.field("displayfunction")))
      display(opts.field("displayfunction"), s.field("data"), rec.field("queued"));
    rec.setField("queued", emptyCell());
  }

  // The history keeps steps 1..current and the new one; the redo tail goes.
  const Value& old = rec.field("history");
  Value hist = Value::structArray(rt::Dims(1, current + 1), kStepFields);
  for (std::size_t k = 0; k < current; ++k)
    for (std::size_t f = 0; f < kStepFields.size(); ++f)
      hist.fieldAt0Mut(k, f) =
          old.fieldAt0(k, static_cast<std::size_t>(old.fieldIndex(kStepFields[f])));
  for (std::size_t f = 0; f < kStepFields.size(); ++f)
    hist.fieldAt0Mut(current, f) = step.fieldAt0(0, f);
  rec.setField("history", std::move(hist));
  rec.setField("current", Value(static_cast<double>(current + 1)));
  s.setField("undoredodata", std::move(rec));
  return s;
}

namespace {

Value flush(const Value& obj, const rt::Chain* extra) {
  const History h(obj);
  const std::size_t current = h.current();
  if (current == 0) return obj;
  Value f = obj.field("displayfunction");
  if (!given(f)) f = h.step(current, kDisplayfunction);
  if (!given(f)) return obj;
  Value s = obj;
  Value rec = s.field("undoredodata");
  if (extra != nullptr)
    rec.setField("queued", appendQueued(rec.field("queued"), rt::substruct(*extra)));
  display(f, s.field("data"), rec.field("queued"));
  rec.setField("queued", emptyCell());
  s.setField("undoredodata", std::move(rec));
  return s;
}

// The store after an undo or redo: the data at history position p, not committed, and the
// display told of the changed paths, through the store's display function or else that of step
// `fallback` (the earliest step undone, the last step redone).
Value moved(const Value& obj, const History& h, Value data, std::size_t p, ValueList paths,
            std::size_t fallback) {
  Value s = obj;
  s.setField("data", std::move(data));
  s.setField("comitted", Value(0));
  Value rec = s.field("undoredodata");
  rec.setField("current", Value(static_cast<double>(p)));
  s.setField("undoredodata", std::move(rec));
  const Value pathCell = Value::cellRow(std::move(paths));
  if (given(s.field("displayfunction")))
    display(s.field("displayfunction"), s.field("data"), pathCell);
  else if (given(h.step(fallback, kDisplayfunction)))
    display(h.step(fallback, kDisplayfunction), s.field("data"), pathCell);
  return s;
}

}  // namespace

Value vokflush(const Value& obj) {
  return flush(obj, nullptr);
}

Value vokflush(const Value& obj, const rt::Chain& extra) {
  return flush(obj, &extra);
}

// ---- commit state -------------------------------------------------------------------------------

Value vokcheck(const Value& ud, std::string_view opt, bool drawnow, bool newgroup) {
  const rt::Chain stamp = {rt::Subscript::field("timeofchange")};
  if (opt == "check") return Value(vokcheck(ud.scalarValue(), "check"));
  if (opt == "change") {
    const Value store = isStore(ud) ? ud : vokundoobj(ud);
    if (rt::isequal(store.field("data").field("timeofchange"), rt::Globals::get("timeofcommit")))
      return voksubsasgn(store, stamp, Value(rt::now()),
                         {Value("menustring"), Value(""), Value("newgroup"), Value(newgroup),
                          Value("drawnow"), Value(drawnow)});
    return drawnow ? vokflush(store) : store;
  }
  if (opt == "reset") {
    const double t = rt::now();
    const Value previous = rt::Globals::get("timeofcommit");
    rt::Globals::set("timeofcommit", Value(t));
    try {
      return voksubsasgn(ud, stamp, Value(t),
                         {Value("menustring"), Value(kSavedLabel), Value("newgroup"), Value(1),
                          Value("drawnow"), Value(1)});
    } catch (...) {
      rt::Globals::set("timeofcommit", previous);
      throw;
    }
  }
  throw rt::Error("Unknown commit mode: " + std::string(opt));
}

int vokcheck(double timeofchange, std::string_view opt) {
  if (opt != "check") throw rt::Error("Unknown commit mode: " + std::string(opt));
  const Value commit = rt::Globals::get("timeofcommit");
  if (commit.isEmpty()) return -1;
  const double t = commit.scalarValue();
  if (timeofchange == t) return 0;
  return timeofchange > t ? 1 : -1;
}

double vokiscommitted(const Value& obj) {
  return obj.field("comitted").scalarValue();
}

Value voksetcommitted(const Value& obj, double comitted) {
  Value s = obj;
  s.setField("comitted", Value(comitted));
  return s;
}

// ---- undo and redo
// -------------------------------------------------------------------------------

Value vokundo(const Value& obj, double n) {
  const History h(obj);
  std::size_t p = h.current();
  if (p == 0) {
    beep_cmp();
    dprintf("Nothing left to undo");
    return obj;
  }
  ValueList paths;
  for (double rep = 0; rep < n && p > 0; ++rep) {
    const double g = h.group(p);
    while (p > 0 && h.group(p) == g) {
      paths.push_back(h.step(p, kInd));
      --p;
    }
  }
  return moved(obj, h, replay(obj, p), p, std::move(paths), p + 1);
}

Value vokredo(const Value& obj, double n) {
  const History h(obj);
  std::size_t p = h.current();
  const std::size_t size = h.size();
  if (p >= size) {
    beep_cmp();
    dprintf("Nothing left to redo");
    return obj;
  }
  Value data = obj.field("data");
  ValueList paths;
  for (double rep = 0; rep < n && p < size; ++rep) {
    const double g = h.group(p + 1);
    while (p < size && h.group(p + 1) == g) {
      ++p;
      data = subsasgn_cmp(data, rt::chainOf(h.step(p, kInd)), h.step(p, kData));
      paths.push_back(h.step(p, kInd));
    }
  }
  return moved(obj, h, std::move(data), p, std::move(paths), p);
}

// ---- step list
// ------------------------------------------------------------------------------------

Value vokstatus(const Value& obj) {
  const History h(obj);
  const std::size_t size = h.size();
  if (size == 0) return Value::record({{"list", Value("")}});
  std::vector<std::size_t> group(size);
  group[0] = 1;
  for (std::size_t k = 2; k <= size; ++k)
    group[k - 1] = group[k - 2] + (h.group(k) == h.group(k - 1) ? 0 : 1);
  const std::size_t current = h.current();
  const std::size_t selected = current == 0 ? 0 : group[current - 1];
  std::vector<std::u16string> rows(size);
  for (std::size_t k = 1; k <= size; ++k) {
    const Value& label = h.step(k, kMenustring);
    rows[k - 1] = (k <= current ? u"undo: " : u"redo: ") +
                  (label.isChar() && !label.isEmpty() ? label.toU16() : std::u16string());
  }
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  for (auto& r : rows) r.resize(width, u' ');
  fillblanks(rows, group);
  std::vector<std::u16string> kept;
  for (std::size_t k = 0; k < size; ++k) {
    const bool undoSide = group[k] <= selected;
    const bool first = k == 0 || group[k - 1] != group[k];
    const bool last = k + 1 == size || group[k + 1] != group[k];
    if (undoSide ? last : first) kept.push_back(rows[k]);
  }
  return Value::record(
      {{"list", charMatrix16(kept)}, {"selected", Value(static_cast<double>(selected))}});
}

Value re_init(const Value& obj) {
  Value s = obj;
  s.setField("undoredodata", historyRecord(s.field("data")));
  return s;
}

// ---- toolbar callback
// -----------------------------------------------------------------------------

void vokundomenu(const Value& /*source*/, const Value& /*event*/, double code,
                 const std::string& tagstr, double level, const std::string& field) {
  const gfx::Handle hwin = windowByTag(tagstr);
  const bool inUserData = lowered(field) == "userdata";
  Value record = inUserData ? gfx::get(hwin, "UserData") : gfx::getappdata(hwin, field);
  Value store = level == 2 ? record.field("ud") : record;

  if (code == 1) {
    store = vokundo(store, 1);
  } else if (code == 2) {
    store = vokredo(store, 1);
  } else if (code == 4) {
    store = re_init(store);
  } else if (code == 3) {
    const Value status = vokstatus(store);
    const Value& list = status.field("list");
    if (list.isEmpty()) {
      beep_cmp();
      dprintf("nothing to be done or undone");
    } else {
      std::vector<std::string> rows;
      for (const std::string& r : list.charRows()) {
        std::string t = r;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        rows.push_back(t);
      }
      const double selected = status.field("selected").scalarValue();
      const ValueList answer = gfx::listdlg(
          {Value("ListString"), Value::cellstr(rows), Value("SelectionMode"), Value("single"),
           Value("InitialValue"), Value(std::max(1.0, selected)), Value("Name"), Value("Undo/Redo"),
           Value("ListSize"), Value::row({400, 400})});
      if (answer.size() >= 2 && answer[1].isTrue() && !answer[0].isEmpty()) {
        const double s = answer[0].numAt0(0);
        if (s <= selected) {
          store = vokundo(store, selected - s + 1);
        } else if (level == 2) {
          store = vokredo(store, s - selected);
        } else {
          for (double k = 0; k < s - selected; ++k) store = vokredo(store, 1);
        }
      }
    }
  }

  if (level == 2)
    record.setField("ud", store);
  else
    record = store;
  if (inUserData)
    gfx::set(hwin, "UserData", record);
  else
    gfx::setappdata(hwin, field, record);
}

}  // namespace pelmora
