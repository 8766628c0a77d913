// Standard dialogs behind one provider: the toolkit's dialogs in the program, a scripted
// provider in tests that records every request and gives queued answers.
//
// Answers, as providers return them:
//   Question   the chosen button label; "" when the dialog was closed
//   Warning, Error, Message   non-empty: dismissed (the box figure is deleted at once);
//              empty: the box stays open (a display shows it and closes the figure later)
//   List       1-based row numbers; empty when cancelled
//   FileOpen   full path text, or a cell of full paths (multiple selection); empty: cancel
//   FileSave   full path text; empty: cancel
//   Folder     folder text; "" cancel
//   Color      RGB row; empty: cancel (the start colour is returned to the caller)
//   Font       font record (FontName, FontUnits, FontSize, FontWeight, FontAngle); empty: cancel
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "graphics/object.h"

namespace gfx {

enum class DialogKind {
  Question,
  Warning,
  Error,
  Message,
  List,
  FileOpen,
  FileSave,
  Folder,
  Color,
  Font
};
const char* dialogKindName(DialogKind k);

struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  std::string title;
  std::vector<std::string> text;     // question, message lines or list prompt
  std::vector<std::string> buttons;  // question buttons
  std::string defaultButton;
  std::vector<std::string> rows;  // list rows
  bool multiple = false;          // list or file-open multiple selection
  Value initial;                  // list initial value, start colour, start font
  Value listSize;                 // list size [width height]
  Value filter;                   // file filter: text or {masks, descriptions}
  std::string startPath;          // start directory or proposed name
  bool modal = false;
  Handle figure = 0;  // the box figure of message dialogs
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual Value ask(const DialogRequest& request) = 0;
};

// Fails every dialog: the default until a provider is installed.
class NoDialogs : public DialogProvider {
 public:
  Value ask(const DialogRequest& request) override;
};

class ScriptedDialogs : public DialogProvider {
 public:
  void push(DialogKind kind, Value answer) { answers_.push_back({kind, std::move(answer)}); }
  Value ask(const DialogRequest& request) override;
  const std::vector<DialogRequest>& asked() const { return asked_; }
  std::size_t pending() const { return answers_.size(); }

 private:
  std::deque<std::pair<DialogKind, Value>> answers_;
  std::vector<DialogRequest> asked_;
};

DialogProvider& dialogs();
void setDialogProvider(std::shared_ptr<DialogProvider> p);  // nullptr: NoDialogs

// The run-time's dialog functions (arguments as the system passes them).
// questdlg(question, title, button1, button2[, button3], default); with no buttons
// "Yes", "No", "Cancel" and default "Yes".
std::string questdlg(const ValueList& args);
// msgbox(text, title[, icon][, "modal"]), warndlg(text, title[, "modal"]), errordlg(...):
// the handle of the box figure (tagged "Msgbox_" + title).
Handle msgbox(const ValueList& args);
Handle warndlg(const ValueList& args);
Handle errordlg(const ValueList& args);
// listdlg(pairs: ListString, SelectionMode, InitialValue, Name, ListSize, PromptString):
// {selection, ok}.
ValueList listdlg(const ValueList& args);
// uigetfile(filter, title[, start][, "MultiSelect", "on"]) and uiputfile(filter, title[, name]):
// {file name (or cell of names), path name with trailing separator, filter index}; 0, 0, 0 on
// cancel.
ValueList uigetfile(const ValueList& args);
ValueList uiputfile(const ValueList& args);
// uigetfiles(filter, title, start): {cell row of names, directory}; {}, "" on cancel.
ValueList uigetfiles(const ValueList& args);
// uigetfolder_win32(title, start): the folder or "".
Value uigetfolder(const ValueList& args);
// uisetcolor(start[, title]): the chosen colour, the start colour on cancel.
Value uisetcolor(const ValueList& args);
// uisetfont([start][, title]): a font record, 0 on cancel.
Value uisetfont(const ValueList& args);

}  // namespace gfx
