/*
 * Reads and changes the workspace kept in the main window's UserData, where the field ud holds the
 * undo store and its data field the workspace itself. WorkspaceEdit copies that record on
 * construction, passes each step through voksubsasgn on its own copy, and writes back to the
 * window only at the end of commit(). store_workspace and store_network are the one-step forms of
 * that sequence. value_bytes stands apart and adds up the memory of a value recursively.
 */
#include "network/workspace_store.h"

#include "runtime/globals.h"
#include "vokutils/undo.h"

namespace pelmora {

gfx::Handle findMainWindow() {
  const rt::Value h = rt::Globals::get("HPROBEMAINWIN");
  // The order of the tests matters: the value must be non-empty and numeric before it is read as a
  // scalar, and a live handle before its type is asked. A stale handle falls through to the search
  // by tag.
  if (!h.isEmpty() && h.isNumeric() && gfx::ishandle(h.scalarValue()) &&
      gfx::typeOf(h.scalarValue()) == gfx::Type::Figure)
    return h.scalarValue();
  for (gfx::Handle f : gfx::findByTag("PROBEWINTAG", 0, true))
    if (gfx::typeOf(f) == gfx::Type::Figure) return f;
  return 0;
}

gfx::Handle mainwindow_handle() {
  const gfx::Handle h = findMainWindow();
  if (h == 0) throw rt::Error(kNoMainWindow);
  return h;
}

rt::Value workspace_network() {
  const rt::Value rec = gfx::get(mainwindow_handle(), "UserData");
  return rec.field("ud").field("data").field("network");
}

WorkspaceEdit::WorkspaceEdit() : WorkspaceEdit(mainwindow_handle()) {}

// store_ is taken from rec_, so rec_ must stay declared before store_ in the class: members are
// initialised in order of declaration.
WorkspaceEdit::WorkspaceEdit(gfx::Handle hwin)
    : hwin_(hwin), rec_(gfx::get(hwin, "UserData")), store_(rec_.field("ud")) {}

const rt::Value& WorkspaceEdit::workspace() const {
  return store_.field("data");
}

const rt::Value& WorkspaceEdit::network() const {
  return workspace().field("network");
}

// The path starts at the workspace record, not at the store, so the network is reached by the
// single subscript "network". With drawnow 0 the display waits for the flush in commit(), and
// later steps build on the store returned here.
void WorkspaceEdit::step(const rt::Chain& path, const rt::Value& value, const std::string& label,
                         bool newgroup) {
  store_ = voksubsasgn(store_, path, value,
                       {rt::Value("menustring"), rt::Value(label), rt::Value("newgroup"),
                        rt::Value(newgroup ? 1 : 0), rt::Value("drawnow"), rt::Value(0)});
}

// The window is written last, so an exception from vokcheck or vokflush leaves its UserData as it
// was.
void WorkspaceEdit::commit() {
  store_ = vokcheck(store_, "change", false, false);
  store_ = vokflush(store_);
  rec_.setField("ud", store_);
  gfx::set(hwin_, "UserData", rec_);
}

void store_workspace(gfx::Handle hwin, const rt::Chain& path, const rt::Value& value,
                     const std::string& label, bool newgroup) {
  WorkspaceEdit edit(hwin);
  edit.step(path, value, label, newgroup);
  edit.commit();
}

void store_network(const rt::Value& network, const std::string& label) {
  store_workspace(mainwindow_handle(), {rt::Subscript::field("network")}, network, label);
}

// The result is a double, and containers recurse into their elements, so empty cells and records
// count 0 and nested ones add only their contents.
double value_bytes(const rt::Value& v) {
  switch (v.classId()) {
    case rt::ClassId::Cell: {
      double n = 0;
      for (std::size_t i = 0; i < v.numel(); ++i) n += value_bytes(v.cellAt0(i));
      return n;
    }
    case rt::ClassId::Struct: {
      double n = 0;
      for (std::size_t e = 0; e < v.numel(); ++e)
        for (std::size_t f = 0; f < v.numFields(); ++f) n += value_bytes(v.fieldAt0(e, f));
      return n;
    }
    case rt::ClassId::Sparse: {
      // Three stored doubles with 5 column starts count 24 + 24 + 40 = 88 bytes; as logicals the
      // values take 3 bytes and the total is 67.
      const rt::SparseData& s = v.sparseData();
      return static_cast<double>(s.pr.size()) * (s.logical ? 1 : 8) +
             static_cast<double>(s.ir.size()) * 8 + static_cast<double>(s.jc.size()) * 8;
    }
    case rt::ClassId::Function:
      return 0;
    default:
      return static_cast<double>(v.numel()) * static_cast<double>(rt::elementSize(v.classId()));
  }
}

}  // namespace pelmora
