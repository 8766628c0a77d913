#include "graphics/dialogs.h"

#include "graphics/callbacks.h"
#include "graphics/model_state.h"

namespace gfx {

using namespace detail;

namespace {

std::shared_ptr<DialogProvider>& providerSlot() {
  static std::shared_ptr<DialogProvider> p = std::make_shared<NoDialogs>();
  return p;
}

std::string describe(const DialogRequest& r) {
  std::string text;
  for (const std::string& l : r.text) text += (text.empty() ? "" : " / ") + l;
  return std::string("Unexpected ") + dialogKindName(r.kind) + " dialog titled '" + r.title +
         "': " + text;
}

std::string textArg(const ValueList& a, std::size_t i) {
  return i < a.size() && a[i].isChar() && a[i].rows() <= 1 ? a[i].toString() : std::string();
}

std::vector<std::string> linesArg(const ValueList& a, std::size_t i) {
  return i < a.size() ? textLines(a[i]) : std::vector<std::string>();
}

void splitPath(const std::string& full, std::string& dir, std::string& name) {
  const auto p = full.find_last_of("/\\");
  if (p == std::string::npos) {
    dir.clear();
    name = full;
  } else {
    dir = full.substr(0, p + 1);
    name = full.substr(p + 1);
  }
}

Handle messageBox(const ValueList& args, DialogKind kind) {
  DialogRequest r;
  r.kind = kind;
  r.text = linesArg(args, 0);
  r.title = textArg(args, 1);
  for (std::size_t i = 2; i < args.size(); ++i)
    if (lower(textArg(args, i)) == "modal") r.modal = true;
  const Handle fig =
      figure({Value("Name"), Value(r.title), Value("NumberTitle"), Value("off"), Value("MenuBar"),
              Value("none"), Value("Tag"), Value("Msgbox_" + r.title), Value("WindowStyle"),
              Value(r.modal ? "modal" : "normal"), Value("Units"), Value("pixels"),
              Value("Position"), Value::row({400, 400, 300, 120})});
  ValueList lines;
  for (const std::string& l : r.text) lines.push_back(Value(l));
  uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("text"), Value("String"),
             Value::cellCol(lines), Value("Tag"), Value("MessageBox"), Value("Position"),
             Value::row({10, 40, 280, 70})});
  uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("pushbutton"), Value("String"),
             Value("OK"), Value("Tag"), Value("OKButton"), Value("Callback"), Value("delete(gcbf)"),
             Value("Position"), Value::row({120, 10, 60, 22})});
  r.figure = fig;
  const Value answer = dialogs().ask(r);
  if (!answer.isEmpty() && ishandle(fig)) deleteObject(fig);
  return fig;
}

}  // namespace

const char* dialogKindName(DialogKind k) {
  switch (k) {
    case DialogKind::Question:
      return "question";
    case DialogKind::Warning:
      return "warning";
    case DialogKind::Error:
      return "error";
    case DialogKind::Message:
      return "message";
    case DialogKind::List:
      return "list";
    case DialogKind::FileOpen:
      return "file open";
    case DialogKind::FileSave:
      return "file save";
    case DialogKind::Folder:
      return "folder";
    case DialogKind::Color:
      return "colour";
    case DialogKind::Font:
      return "font";
  }
  return "";
}

Value NoDialogs::ask(const DialogRequest& r) {
  throw ScriptFailure(describe(r));
}

Value ScriptedDialogs::ask(const DialogRequest& r) {
  asked_.push_back(r);
  if (answers_.empty() || answers_.front().first != r.kind) {
    std::string next = answers_.empty() ? "no answer is queued"
                                        : std::string("the next answer is for a ") +
                                              dialogKindName(answers_.front().first) + " dialog";
    throw ScriptFailure(describe(r) + " (" + next + ")");
  }
  Value a = std::move(answers_.front().second);
  answers_.pop_front();
  return a;
}

DialogProvider& dialogs() {
  return *providerSlot();
}
void setDialogProvider(std::shared_ptr<DialogProvider> p) {
  providerSlot() = p ? std::move(p) : std::make_shared<NoDialogs>();
}

std::string questdlg(const ValueList& args) {
  DialogRequest r;
  r.kind = DialogKind::Question;
  r.text = linesArg(args, 0);
  r.title = textArg(args, 1);
  std::vector<std::string> rest;
  for (std::size_t i = 2; i < args.size(); ++i) rest.push_back(textArg(args, i));
  if (rest.size() <= 1) {
    r.buttons = {"Yes", "No", "Cancel"};
    r.defaultButton = rest.empty() ? "Yes" : rest[0];
  } else {
    r.defaultButton = rest.back();
    r.buttons.assign(rest.begin(), rest.end() - 1);
    if (r.buttons.size() > 3) r.buttons.resize(3);
  }
  const Value a = dialogs().ask(r);
  return a.isChar() ? a.toString() : std::string();
}

Handle msgbox(const ValueList& args) {
  return messageBox(args, DialogKind::Message);
}
Handle warndlg(const ValueList& args) {
  return messageBox(args, DialogKind::Warning);
}
Handle errordlg(const ValueList& args) {
  return messageBox(args, DialogKind::Error);
}

ValueList listdlg(const ValueList& args) {
  DialogRequest r;
  r.kind = DialogKind::List;
  r.initial = Value(1);
  r.multiple = true;
  r.listSize = Value::row({160, 300});
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string n = lower(textArg(args, i));
    const Value& v = args[i + 1];
    if (n == "liststring")
      r.rows = textLines(v);
    else if (n == "selectionmode")
      r.multiple = lower(v.toString()) != "single";
    else if (n == "initialvalue")
      r.initial = v;
    else if (n == "name")
      r.title = v.toString();
    else if (n == "listsize")
      r.listSize = v;
    else if (n == "promptstring")
      r.text = textLines(v);
  }
  const Value a = dialogs().ask(r);
  if (a.isEmpty()) return {Value(), Value(0)};
  return {a, Value(1)};
}

namespace {
DialogRequest fileRequest(DialogKind kind, const ValueList& args) {
  DialogRequest r;
  r.kind = kind;
  r.filter = args.empty() ? Value("*.*") : args[0];
  r.title = textArg(args, 1);
  std::size_t i = 2;
  if (i < args.size() && lower(textArg(args, i)) != "multiselect") r.startPath = textArg(args, i++);
  for (; i + 1 < args.size(); i += 2)
    if (lower(textArg(args, i)) == "multiselect") r.multiple = lower(textArg(args, i + 1)) == "on";
  return r;
}
}  // namespace

ValueList uigetfile(const ValueList& args) {
  const DialogRequest r = fileRequest(DialogKind::FileOpen, args);
  const Value a = dialogs().ask(r);
  if (a.isEmpty()) return {Value(0), Value(0), Value(0)};
  std::string dir, name;
  if (a.isCell()) {
    ValueList names;
    for (const std::string& p : a.cellTexts()) {
      splitPath(p, dir, name);
      names.push_back(Value(name));
    }
    return {Value::cellRow(names), Value(dir), Value(1)};
  }
  splitPath(a.toString(), dir, name);
  return {Value(name), Value(dir), Value(1)};
}

ValueList uiputfile(const ValueList& args) {
  const DialogRequest r = fileRequest(DialogKind::FileSave, args);
  const Value a = dialogs().ask(r);
  if (a.isEmpty()) return {Value(0), Value(0), Value(0)};
  std::string dir, name;
  splitPath(a.toString(), dir, name);
  return {Value(name), Value(dir), Value(1)};
}

ValueList uigetfiles(const ValueList& args) {
  DialogRequest r = fileRequest(DialogKind::FileOpen, args);
  r.multiple = true;
  const Value a = dialogs().ask(r);
  if (a.isEmpty()) return {Value::empty(rt::ClassId::Cell), Value("")};
  std::string dir, name;
  ValueList names;
  const std::vector<std::string> paths =
      a.isCell() ? a.cellTexts() : std::vector<std::string>{a.toString()};
  for (const std::string& p : paths) {
    splitPath(p, dir, name);
    names.push_back(Value(name));
  }
  return {Value::cellRow(names), Value(dir)};
}

Value uigetfolder(const ValueList& args) {
  DialogRequest r;
  r.kind = DialogKind::Folder;
  r.title = textArg(args, 0);
  r.startPath = textArg(args, 1);
  const Value a = dialogs().ask(r);
  return a.isChar() ? a : Value("");
}

Value uisetcolor(const ValueList& args) {
  DialogRequest r;
  r.kind = DialogKind::Color;
  r.initial = args.empty() ? Value::row({1, 1, 1}) : args[0];
  r.title = textArg(args, 1);
  const Value a = dialogs().ask(r);
  if (a.isEmpty() || !a.isDenseNumberLike() || a.numel() != 3) return r.initial;
  return a;
}

Value uisetfont(const ValueList& args) {
  DialogRequest r;
  r.kind = DialogKind::Font;
  std::size_t i = 0;
  if (!args.empty() && !args[0].isChar()) r.initial = args[i++];
  r.title = textArg(args, i);
  const Value a = dialogs().ask(r);
  if (a.isEmpty() || !a.isStruct()) return Value(0);
  return a;
}

}  // namespace gfx
