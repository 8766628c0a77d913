// The file and folder dialogs as a person meets them: the real QFileDialog is found while it
// is open, its folder, proposed name and filters are read, and a name is typed into its file
// name box and confirmed with Return.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "graphics/dialogs.h"
#include "qt_fixture.h"

namespace {

using rt::Value;

// What the open dialog showed when it came up.
struct Seen {
  bool found = false;
  std::string title;
  std::string dir;
  std::string nameBox;
  std::vector<std::string> filters;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
};

// Runs action on the first file dialog that opens, after noting what it shows.
void onFileDialog(Seen& seen, std::function<void(QFileDialog*, QLineEdit*)> action) {
  auto* t = new QTimer();
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, &seen, action] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    t->stop();
    t->deleteLater();
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    seen.found = true;
    seen.title = d->windowTitle().toStdString();
    seen.dir = QDir(d->directory()).canonicalPath().toStdString();
    seen.nameBox = edit ? edit->text().toStdString() : "<no file name box>";
    for (const QString& f : d->nameFilters()) seen.filters.push_back(f.toStdString());
    seen.mode = d->fileMode();
    seen.accept = d->acceptMode();
    action(d, edit);
  });
  t->start();
}

// Types text into the widget key by key, as a keyboard does.
void typeText(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

void pressReturn(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Replaces what the file name box holds by text and confirms it.
void typeNameAndReturn(QLineEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(edit, &del);
  typeText(edit, text);
  // The name box's completion list, when it came up, takes no part in the choice.
  if (edit->completer() && edit->completer()->popup()) edit->completer()->popup()->hide();
  pressReturn(edit);
}

class FileDialogsTest : public qtkit::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    ASSERT_TRUE(tmp_.isValid());
    for (const char* name : {"studyarea.wrk", "a.bjb", "b.bjb", "notes.txt"}) {
      QFile f(tmp_.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(tmp_.path()).mkdir("jobs"));
  }
  // The folder as the dialogs return it: canonical, with the separator at the end.
  std::string dir(const QString& sub = {}) const {
    const QString p = sub.isEmpty() ? tmp_.path() : tmp_.filePath(sub);
    return (QDir(p).canonicalPath() + "/").toStdString();
  }
  std::string canonical(const QString& sub = {}) const {
    return QDir(sub.isEmpty() ? tmp_.path() : tmp_.filePath(sub)).canonicalPath().toStdString();
  }
  QTemporaryDir tmp_;
};

// Open and save with the masks the file functions pass: a folder with a pattern, a folder with
// a proposed name, a bare pattern. The dialog starts in the folder, proposes the name, filters
// by the pattern alone, keeps the title, and gives back the typed (or proposed) file.
TEST_F(FileDialogsTest, OpenAndSaveStartInTheMasksFolderWithItsNameAndPattern) {
  struct Case {
    const char* label;
    bool save;
    std::string mask;         // as the caller passes it
    QString typed;            // typed into the file name box; empty: accept what it proposes
    std::string wantDir;      // folder the dialog shows
    std::string wantNameBox;  // what the file name box holds when the dialog comes up
    std::vector<std::string> wantFilters;
    std::string wantName;  // name and folder returned
  };
  const QString here = QDir::currentPath();
  const std::vector<Case> cases = {
      {"open, folder and pattern",
       false,
       dir() + "*.wrk",
       "studyarea.wrk",
       canonical(),
       "",
       {"*.wrk"},
       "studyarea.wrk"},
      {"open, folder and proposed name",
       false,
       dir() + "studyarea.wrk",
       "",
       canonical(),
       "studyarea.wrk",
       {"*.wrk"},
       "studyarea.wrk"},
      {"save, folder and pattern",
       true,
       dir("jobs") + "*.wrk",
       "new",
       canonical("jobs"),
       "",
       {"*.wrk"},
       "new"},
      {"save, folder and proposed name",
       true,
       dir() + "proposed.txt",
       "",
       canonical(),
       "proposed.txt",
       {"*.txt"},
       "proposed.txt"},
      {"save, folder only", true, dir("jobs"), "out.csv", canonical("jobs"), "", {"*"}, "out.csv"},
      {"open, two patterns in one mask",
       false,
       dir() + "*.wrk;*.bjb",
       "a.bjb",
       canonical(),
       "",
       {"*.wrk *.bjb"},
       "a.bjb"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Seen seen;
    onFileDialog(seen, [&](QFileDialog* d, QLineEdit* edit) {
      if (k.typed.isEmpty()) {
        ASSERT_NE(edit, nullptr);
        pressReturn(edit);
      } else {
        typeNameAndReturn(edit, k.typed);
      }
      if (d->isVisible()) d->reject();
    });
    const rt::ValueList out = k.save ? gfx::uiputfile({Value(k.mask), Value("Save workspace")})
                                     : gfx::uigetfile({Value(k.mask), Value("Open workspace")});
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, k.save ? "Save workspace" : "Open workspace");
    EXPECT_EQ(seen.dir, k.wantDir);
    EXPECT_EQ(seen.nameBox, k.wantNameBox);
    EXPECT_EQ(seen.filters, k.wantFilters);
    EXPECT_EQ(seen.accept, k.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    ASSERT_EQ(out.size(), 3u);
    ASSERT_TRUE(out[0].isChar());
    EXPECT_EQ(out[0].toString(), k.wantName);
    EXPECT_EQ(out[1].toString(), k.wantDir + "/");
    EXPECT_EQ(out[2].numAt0(0), 1);
  }
  // A pattern without a folder keeps the dialog in the working folder.
  Seen seen;
  onFileDialog(seen, [](QFileDialog* d, QLineEdit*) { d->reject(); });
  const rt::ValueList out = gfx::uigetfile({Value("*.m"), Value("")});
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.dir, QDir(here).canonicalPath().toStdString());
  EXPECT_EQ(seen.filters, std::vector<std::string>{"*.m"});
  EXPECT_EQ(out[0].numAt0(0), 0);
  EXPECT_EQ(out[1].numAt0(0), 0);
}

// A filter table with a proposed name in the start path (the background-map window's form):
// one name filter per row with its description, the folder and the name from the start path.
TEST_F(FileDialogsTest, FilterTableWithAProposedNameInTheStartPath) {
  Seen seen;
  onFileDialog(seen, [](QFileDialog*, QLineEdit* edit) { pressReturn(edit); });
  const Value filter =
      Value::cellArray(rt::Dims(1, 2), {Value("*.wrk"), Value("Workspace (*.wrk)")});
  const rt::ValueList out = gfx::uigetfile({filter, Value("Kies"), Value(dir() + "studyarea.wrk")});
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.dir, canonical());
  EXPECT_EQ(seen.nameBox, "studyarea.wrk");
  EXPECT_EQ(seen.filters, std::vector<std::string>{"Workspace (*.wrk) (*.wrk)"});
  EXPECT_EQ(out[0].toString(), "studyarea.wrk");
  EXPECT_EQ(out[1].toString(), dir());
}

// Multiple selection: several names typed at once come back as a row of names and their folder.
TEST_F(FileDialogsTest, MultipleSelectionStartsInTheFolderAndReturnsEveryName) {
  Seen seen;
  onFileDialog(seen, [](QFileDialog*, QLineEdit* edit) {
    // Several names in the box, each in quotes, as the list's selection writes them there.
    ASSERT_NE(edit, nullptr);
    edit->setText("\"a.bjb\" \"b.bjb\"");
    pressReturn(edit);
  });
  const rt::ValueList out = gfx::uigetfile(
      {Value(dir() + "*.bjb"), Value("Add jobs"), Value("MultiSelect"), Value("on")});
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.mode, QFileDialog::ExistingFiles);
  EXPECT_EQ(seen.dir, canonical());
  EXPECT_EQ(seen.filters, std::vector<std::string>{"*.bjb"});
  ASSERT_TRUE(out[0].isCell());
  std::vector<std::string> names = out[0].cellTexts();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.bjb", "b.bjb"}));
  EXPECT_EQ(out[1].toString(), dir());
}

// The folder dialog opens at its start folder and gives back the chosen folder.
TEST_F(FileDialogsTest, FolderChoiceOpensAtTheStartFolder) {
  Seen seen;
  onFileDialog(seen, [](QFileDialog*, QLineEdit* edit) { pressReturn(edit); });
  const Value out = gfx::uigetfolder({Value("Select a folder"), Value(dir("jobs"))});
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Select a folder");
  EXPECT_EQ(seen.mode, QFileDialog::Directory);
  EXPECT_EQ(seen.dir, canonical("jobs"));
  EXPECT_EQ(QDir(QString::fromStdString(out.toString())).canonicalPath().toStdString(),
            canonical("jobs"));
}

}  // namespace
