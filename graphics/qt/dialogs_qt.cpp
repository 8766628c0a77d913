// The model's standard dialogs as Qt dialogs. Message, warning and error boxes are the model's
// own box figures, shown by the realisation as windows (so that they can be waited for); the
// others are modal Qt dialogs.
#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "graphics/qt/qt_services.h"
#include "graphics/qt/scene.h"

namespace gfx::qt {

namespace {

// Text crosses as UTF-8: fromStdString decodes it here, and the toStdString calls on the dialogs'
// results encode it the same way on the way back.
QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

QString joined(const std::vector<std::string>& lines) {
  QString s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + qs(lines[i]);
  return s;
}

// Runs modally and answers with the label as the request spelled it. The label is kept beside its
// button because the pressed button is found by pointer, so the answer does not depend on the text
// that the widget holds. When the request lists no buttons, Qt supplies an OK button of its own,
// which matches none of the pairs.
Value askQuestion(const DialogRequest& r) {
  QMessageBox box(QMessageBox::Question, qs(r.title), joined(r.text));
  std::vector<std::pair<QAbstractButton*, std::string>> buttons;
  for (const std::string& b : r.buttons) {
    QPushButton* pb = box.addButton(qs(b), QMessageBox::AcceptRole);
    buttons.push_back({pb, b});
    if (b == r.defaultButton) box.setDefaultButton(pb);
  }
  box.exec();
  for (const auto& [b, label] : buttons)
    if (box.clickedButton() == b) return Value(label);
  return Value("");
}

// Answers with the chosen row numbers, counted from 1 and ascending: with the first and third rows
// selected it gives 1 and 3. The layout belongs to d, and adding the widgets to it makes them
// children of d, so they are deleted with the dialog on return.
Value askList(const DialogRequest& r) {
  QDialog d;
  d.setWindowTitle(qs(r.title));
  auto* lay = new QVBoxLayout(&d);
  if (!r.text.empty()) lay->addWidget(new QLabel(joined(r.text)));
  auto* list = new QListWidget();
  for (const std::string& row : r.rows) list->addItem(qs(row));
  list->setSelectionMode(r.multiple ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
  for (std::size_t i = 0; i < r.initial.numel(); ++i) {
    // The initial selection counts from 1 and the widget from 0. Numbers outside the list are
    // skipped, since item() has no item for them.
    const int k = int(r.initial.numAt0(i)) - 1;
    if (k >= 0 && k < list->count()) list->item(k)->setSelected(true);
  }
  // Two numbers are taken as width and height in pixels; any other count leaves the size to the
  // layout.
  if (r.listSize.numel() == 2)
    list->setFixedSize(int(std::lround(r.listSize.numAt0(0))),
                       int(std::lround(r.listSize.numAt0(1))));
  list->setObjectName("rows");
  lay->addWidget(list);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  if (r.multiple) {
    // ActionRole keeps the dialog open on a click, so the user can still change the selection
    // before OK.
    QPushButton* all = bb->addButton("Select all", QDialogButtonBox::ActionRole);
    QObject::connect(all, &QPushButton::clicked, list, &QListWidget::selectAll);
  }
  QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
  lay->addWidget(bb);
  if (d.exec() != QDialog::Accepted) return Value();
  std::vector<double> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) rows.push_back(i + 1);
  // OK with nothing selected gives the same answer as Cancel, so callers cannot tell the two
  // apart.
  if (rows.empty()) return Value();
  return Value::row(std::span<const double>(rows));
}

// "*.a;*.b" masks with descriptions as Qt's name filters.
QStringList nameFilters(const Value& filter) {
  QStringList out;
  auto one = [&](const std::string& masks, const std::string& desc) {
    // Qt separates the masks of one filter by spaces and reads them from the parentheses after a
    // description: "*.a;*.b" described as "Data" becomes "Data (*.a *.b)".
    QString m = qs(masks);
    m.replace(';', ' ');
    out << (desc.empty() ? m : qs(desc) + " (" + m + ")");
  };
  if (filter.isChar()) {
    one(filter.toString(), "");
  } else if (filter.isCell()) {
    // Each row of the cell is one filter, with its masks in the first column and an optional
    // description in the second. Elements are stored column by column, so row i has its
    // description at rows + i: in a 2 x 2 cell the descriptions are elements 2 and 3. A row whose
    // mask is not text is left out.
    const std::size_t rows = filter.rows(), cols = filter.cols();
    for (std::size_t i = 0; i < rows; ++i) {
      const Value& m = filter.cellAt0(i);
      const std::string desc =
          cols > 1 && filter.cellAt0(rows + i).isChar() ? filter.cellAt0(rows + i).toString() : "";
      if (m.isChar()) one(m.toString(), desc);
    }
  }
  if (out.isEmpty()) out << "*";
  return out;
}

// Only * and ? count. A name with brackets, such as "run[1].wrk", is therefore taken as a proposed
// file name and not as a pattern.
bool hasWildcard(const QString& s) {
  return s.contains('*') || s.contains('?');
}

// Where a file dialog starts. A text filter may carry a folder and a name, as the file
// functions pass it ("/data/run/*.wrk", or "/data/run/studyarea.wrk" for a proposed name):
// the folder is where the dialog opens, a name without wildcards is proposed in the file name
// box, and only the pattern (the proposed name's extension) is the filter. A start path of the
// request (a folder, or a folder and a proposed name) comes on top.
struct FileDialogStart {
  QString dir;
  QString name;
  QStringList filters;
};

FileDialogStart fileDialogStart(const DialogRequest& r) {
  FileDialogStart s;
  if (r.filter.isChar() && r.filter.rows() <= 1) {
    QStringList patterns;
    // All pieces end up in one filter, while the first folder and the first plain name found win.
    // For "/data/run/studyarea.wrk" the last slash is at 9, which gives the folder "/data/run/",
    // the name "studyarea.wrk" and the pattern "*.wrk".
    for (const QString& piece : qs(r.filter.toString()).split(';', Qt::SkipEmptyParts)) {
      const QString p = QDir::fromNativeSeparators(piece.trimmed());
      // Without a slash this is -1, and slash + 1 below then takes the whole piece as the name.
      const qsizetype slash = p.lastIndexOf('/');
      const QString folder = slash < 0 ? QString() : p.left(slash + 1);
      const QString base = p.mid(slash + 1);
      if (s.dir.isEmpty() && !folder.isEmpty()) s.dir = folder;
      if (base.isEmpty()) {
        patterns << "*";
      } else if (hasWildcard(base)) {
        patterns << base;
      } else {
        if (s.name.isEmpty()) s.name = base;
        const QString suffix = QFileInfo(base).suffix();
        patterns << (suffix.isEmpty() ? QString("*") : "*." + suffix);
      }
    }
    // Several proposed names may share an extension: "a.wrk;b.wrk" yields "*.wrk" twice.
    patterns.removeDuplicates();
    if (!patterns.isEmpty()) s.filters << patterns.join(' ');
  } else {
    s.filters = nameFilters(r.filter);
  }
  if (s.filters.isEmpty()) s.filters << "*";
  // An existing folder replaces only the folder and keeps a name found in the filter. Any other
  // path replaces both: if "/data/new" does not exist, the dialog opens in "/data" and proposes
  // "new".
  if (!r.startPath.empty()) {
    const QFileInfo fi(qs(r.startPath));
    if (fi.isDir()) {
      s.dir = fi.absoluteFilePath();
    } else {
      s.dir = fi.absolutePath();
      s.name = fi.fileName();
    }
  }
  return s;
}

Value askFile(const DialogRequest& r, bool save) {
  QFileDialog d(nullptr, qs(r.title));
  // This comes before the other settings because Qt may otherwise apply them to the platform's
  // dialog.
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save         ? QFileDialog::AnyFile
                : r.multiple ? QFileDialog::ExistingFiles
                             : QFileDialog::ExistingFile);
  const FileDialogStart start = fileDialogStart(r);
  d.setNameFilters(start.filters);
  // Without a folder of its own the dialog starts in the working folder (not where the last
  // one ended).
  d.setDirectory(!start.dir.isEmpty() && QFileInfo(start.dir).isDir()
                     ? QFileInfo(start.dir).absoluteFilePath()
                     : QDir::currentPath());
  // The name may carry no folder, so the directory has to be set first for it to be looked up
  // there.
  if (!start.name.isEmpty()) d.selectFile(start.name);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return Value();
  QStringList files;
  for (const QString& f : d.selectedFiles()) files << QDir::cleanPath(f);
  // A request for several files gets a cell row even when one file was chosen. Saving gives a
  // single path whatever `multiple` says.
  if (r.multiple && !save) {
    ValueList l;
    for (const QString& f : files) l.push_back(Value(f.toStdString()));
    return Value::cellRow(l);
  }
  return Value(files.front().toStdString());
}

Value askFolder(const DialogRequest& r) {
  QString startDir = qs(r.startPath);
  if (startDir.isEmpty() || !QFileInfo(startDir).isDir()) startDir = QDir::currentPath();
  // Cancelling yields a null QString, so the answer is then an empty text, not the default Value
  // that the other dialogs give on Cancel.
  const QString dir = QFileDialog::getExistingDirectory(
      nullptr, qs(r.title), startDir, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return Value(dir.toStdString());
}

Value askColor(const DialogRequest& r) {
  // An initial value that is no colour starts the dialog at white. The answer is a row of red,
  // green and blue as fractions from 0 to 1.
  const QColor start = modelColor(r.initial).value_or(Qt::white);
  QColorDialog d(start);
  d.setOption(QColorDialog::DontUseNativeDialog);
  d.setWindowTitle(qs(r.title));
  if (d.exec() != QDialog::Accepted) return Value();
  const QColor c = d.selectedColor();
  return Value::row({c.redF(), c.greenF(), c.blueF()});
}

Value askFont(const DialogRequest& r) {
  QFont start;
  Value in = r.initial;
  // A handle is turned into a record with the same field names as a font struct, so the code below
  // serves both. Any other value leaves the application's default font as the start.
  if (in.numel() == 1 && in.isDenseNumberLike() && !in.isChar() && ishandle(in.numAt0(0))) {
    // An object's font: its FontName, FontSize, FontWeight and FontAngle where it has them.
    const Handle h = in.numAt0(0);
    std::vector<std::pair<std::string, Value>> f;
    for (const char* n : {"FontName", "FontSize", "FontWeight", "FontAngle"})
      if (isprop(h, n)) f.emplace_back(n, get(h, n));
    in = Value::record(f);
  }
  // FontName must come first: it replaces the whole font, and would discard a size, weight or
  // angle set before it. Fields that are absent or of the wrong type are passed over.
  if (in.isStruct()) {
    if (in.isField("FontName") && in.field("FontName").isChar())
      start = modelFont(in.field("FontName").toString(), 12, false, false);
    if (in.isField("FontSize") && in.field("FontSize").numel() == 1)
      start.setPointSizeF(in.field("FontSize").numAt0(0));
    if (in.isField("FontWeight") && in.field("FontWeight").isChar())
      start.setBold(in.field("FontWeight").toString() == "bold");
    if (in.isField("FontAngle") && in.field("FontAngle").isChar())
      start.setItalic(in.field("FontAngle").toString() != "normal");
  }
  QFontDialog d(start);
  d.setOption(QFontDialog::DontUseNativeDialog);
  d.setWindowTitle(qs(r.title));
  if (d.exec() != QDialog::Accepted) return Value();
  const QFont f = d.selectedFont();
  // pointSizeF is -1 for a font sized in pixels, in which case 10 is reported. An "oblique" start
  // is shown as italic and comes back as "italic".
  return Value::record({{"FontName", Value(f.family().toStdString())},
                        {"FontUnits", Value("points")},
                        {"FontSize", Value(f.pointSizeF() > 0 ? f.pointSizeF() : 10.0)},
                        {"FontWeight", Value(f.bold() ? "bold" : "normal")},
                        {"FontAngle", Value(f.italic() ? "italic" : "normal")}});
}

class QtDialogs : public DialogProvider {
 public:
  Value ask(const DialogRequest& r) override {
    switch (r.kind) {
      case DialogKind::Question:
        return askQuestion(r);
      case DialogKind::Warning:
      case DialogKind::Error:
      case DialogKind::Message:
        // The box figure stays; it is on screen as a window until its button or close box.
        return Value();
      case DialogKind::List:
        return askList(r);
      case DialogKind::FileOpen:
        return askFile(r, false);
      case DialogKind::FileSave:
        return askFile(r, true);
      case DialogKind::Folder:
        return askFolder(r);
      case DialogKind::Color:
        return askColor(r);
      case DialogKind::Font:
        return askFont(r);
    }
    // Each case above returns, so only a kind that the switch does not list gets here.
    return Value();
  }
};

}  // namespace

// The provider holds no state and makes its widgets inside ask, so it is there, not here, that a
// running QApplication is needed.
std::shared_ptr<DialogProvider> makeQtDialogs() {
  return std::make_shared<QtDialogs>();
}

}  // namespace gfx::qt
