#include "graphics/qt/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "graphics/events.h"
#include "graphics/geometry.h"
#include "graphics/model_state.h"
#include "graphics/qt/realisation.h"
#include "graphics/qt/scene.h"
#include "graphics/qt/widget_util.h"

namespace gfx::qt {

using namespace gfx::detail;

namespace {

// A multi-line edit field: its text reaches the model when it loses the focus.
class EditBox : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> onCommit;

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusOutEvent(e);
    if (onCommit && document()->isModified()) onCommit();
  }
};

std::vector<double> selectedRows(QListWidget* l) {
  std::vector<double> rows;
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->isSelected()) rows.push_back(i + 1);
  return rows;
}

// What every style's sync reads of the control.
struct ControlState {
  const Object& c;
  const std::string& style;
  std::string enable;
  Qt::Alignment align;
  const Value& value;
  double min, max;
  std::vector<std::string> lines;
  QString text;
  QRect geometry;
};

// ---- builders ---------------------------------------------------------------------------------

using Builder = QWidget* (*)(QWidget* canvas, Handle h, const std::string& style,
                             const bool* applying);

QWidget* buildButton(QWidget* canvas, Handle h, const std::string& style, const bool* applying) {
  QAbstractButton* b = nullptr;
  if (style == "radiobutton") {
    b = new QRadioButton(canvas);
  } else if (style == "checkbox") {
    b = new QCheckBox(canvas);
  } else {
    b = new QPushButton(canvas);
    b->setCheckable(style == "togglebutton");
  }
  if (style == "radiobutton" || style == "checkbox") b->setAutoExclusive(false);
  QObject::connect(b, &QAbstractButton::clicked, b, [applying, h] {
    if (!*applying) userAction([h] { gfx::click(h); });
  });
  return b;
}

QWidget* buildLineEdit(QWidget* canvas, Handle h, const std::string&, const bool* applying) {
  auto* e = new QLineEdit(canvas);
  QObject::connect(e, &QLineEdit::editingFinished, e, [applying, h, e] {
    if (*applying || !e->isModified()) return;
    e->setModified(false);
    const std::string t = e->text().toStdString();
    userAction([h, t] { gfx::editText(h, t); });
  });
  return e;
}

QWidget* buildEditBox(QWidget* canvas, Handle h, const std::string&, const bool* applying) {
  auto* e = new EditBox(canvas);
  e->onCommit = [applying, h, e] {
    if (*applying) return;
    const std::string t = e->toPlainText().toStdString();
    e->document()->setModified(false);
    userAction([h, t] { gfx::editText(h, t); });
  };
  return e;
}

QWidget* buildLabel(QWidget* canvas, Handle, const std::string&, const bool*) {
  auto* l = new QLabel(canvas);
  l->setWordWrap(true);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// A slider is drawn as a scroll bar. Its positions 0..kSliderSteps stand for Min..Max, from
// left to right or from the bottom up; a vertical scroll bar counts from the top, so its position
// is turned round.
constexpr int kSliderSteps = 10000;

int modelPosition(const QScrollBar* s, int pos) {
  return s->orientation() == Qt::Vertical ? kSliderSteps - pos : pos;
}

void moveSliderTo(Handle h, int pos) {
  const Object* o = object(h);
  if (!o) return;
  const double mn = raw(*o, "Min").numAt0(0), mx = raw(*o, "Max").numAt0(0);
  const double val = mn + (mx - mn) * pos / double(kSliderSteps);
  userAction([h, val] { gfx::moveSlider(h, val); });
}

QWidget* buildSlider(QWidget* canvas, Handle h, const std::string&, const bool* applying) {
  auto* s = new QScrollBar(canvas);
  s->setRange(0, kSliderSteps);
  QObject::connect(s, &QScrollBar::valueChanged, s, [applying, h, s](int pos) {
    if (*applying || s->isSliderDown()) return;
    moveSliderTo(h, modelPosition(s, pos));
  });
  QObject::connect(s, &QScrollBar::sliderReleased, s, [applying, h, s] {
    if (*applying) return;
    moveSliderTo(h, modelPosition(s, s->value()));
  });
  return s;
}

QWidget* buildList(QWidget* canvas, Handle h, bool multiLine, const bool* applying) {
  auto* l = new QListWidget(canvas);
  l->setSelectionMode(multiLine ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [applying, h, l] {
    if (*applying) return;
    const auto rows = selectedRows(l);
    userAction([h, rows] { gfx::selectRows(h, rows, "normal"); });
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [applying, h, l](QListWidgetItem*) {
    if (*applying) return;
    const auto rows = selectedRows(l);
    userAction([h, rows] { gfx::selectRows(h, rows, "open"); });
  });
  return l;
}

QWidget* buildSingleList(QWidget* canvas, Handle h, const std::string&, const bool* applying) {
  return buildList(canvas, h, false, applying);
}

QWidget* buildMultiList(QWidget* canvas, Handle h, const std::string&, const bool* applying) {
  return buildList(canvas, h, true, applying);
}

QWidget* buildPopup(QWidget* canvas, Handle h, const std::string&, const bool* applying) {
  auto* b = new QComboBox(canvas);
  QObject::connect(b, QOverload<int>::of(&QComboBox::activated), b, [applying, h](int i) {
    if (*applying) return;
    userAction([h, i] { gfx::selectRows(h, {double(i + 1)}, "normal"); });
  });
  return b;
}

QWidget* buildFrame(QWidget* canvas, Handle, const std::string&, const bool*) {
  auto* fr = new QFrame(canvas);
  fr->setFrameShape(QFrame::Box);
  fr->setAttribute(Qt::WA_TransparentForMouseEvents);
  return fr;
}

// ---- syncs -----------------------------------------------------------------------------------

using Sync = void (*)(QWidget* w, const ControlState& s);

// A button's picture: CData as an m x n x 3 RGB array (integers 0-255 or fractions).
void syncIcon(QAbstractButton* b, const Value& cd) {
  if (cd.ndims() == 3 && cd.dims()[2] == 3 && !cd.isEmpty()) {
    const std::size_t m = cd.rows(), n = cd.cols();
    QImage img(int(n), int(m), QImage::Format_RGB32);
    const double scale = cd.isInteger() ? 1.0 / 255 : 1.0;
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double rgb[3];
        for (int k = 0; k < 3; ++k) {
          const double x = cd.numAt0(i + m * j + m * n * k) * scale;
          rgb[k] = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0;
        }
        img.setPixel(int(j), int(i), QColor::fromRgbF(rgb[0], rgb[1], rgb[2]).rgb());
      }
    b->setIcon(QIcon(QPixmap::fromImage(img)));
    b->setIconSize(QSize(int(n), int(m)));
  } else if (!b->icon().isNull()) {
    b->setIcon(QIcon());
  }
}

void syncButton(QWidget* w, const ControlState& s) {
  auto* b = static_cast<QAbstractButton*>(w);
  if (b->text() != s.text) b->setText(s.text);
  if (b->isCheckable() || s.style == "radiobutton" || s.style == "checkbox")
    b->setChecked(s.value.numel() == 1 && s.value.numAt0(0) == s.max);
  syncIcon(b, raw(s.c, "CData"));
}

void syncLineEdit(QWidget* w, const ControlState& s) {
  auto* e = static_cast<QLineEdit*>(w);
  if (e->text() != s.text && !e->isModified()) e->setText(s.text);
  e->setAlignment(s.align | Qt::AlignVCenter);
  e->setReadOnly(s.enable == "inactive");
}

void syncEditBox(QWidget* w, const ControlState& s) {
  auto* e = static_cast<EditBox*>(w);
  if (e->toPlainText() != s.text && !e->document()->isModified()) e->setPlainText(s.text);
  e->setReadOnly(s.enable == "inactive");
}

void syncLabel(QWidget* w, const ControlState& s) {
  auto* l = static_cast<QLabel*>(w);
  if (l->text() != s.text) l->setText(s.text);
  l->setAlignment(s.align | Qt::AlignTop);
}

void syncSlider(QWidget* w, const ControlState& s) {
  auto* sl = static_cast<QScrollBar*>(w);
  sl->setOrientation(s.geometry.height() > s.geometry.width() ? Qt::Vertical : Qt::Horizontal);
  // The steps are parts of the range; the larger one also sizes the handle.
  const Value& st = raw(s.c, "SliderStep");
  const auto steps = [](double part) {
    return int(std::clamp(std::lround(part * kSliderSteps), 1L, 1000L * kSliderSteps));
  };
  sl->setSingleStep(steps(st.numAt0(0)));
  sl->setPageStep(steps(st.numAt0(1)));
  const double x = s.value.numel() == 1 ? s.value.numAt0(0) : s.min;
  const int pos =
      s.max > s.min ? int(std::lround((x - s.min) / (s.max - s.min) * kSliderSteps)) : 0;
  const int shown = modelPosition(sl, std::clamp(pos, 0, kSliderSteps));
  if (sl->value() != shown) sl->setValue(shown);
}

QStringList wantedItems(const ControlState& s) {
  QStringList want;
  for (const auto& line : s.lines) want << qs(line);
  return want;
}

void syncList(QWidget* w, const ControlState& s) {
  auto* l = static_cast<QListWidget*>(w);
  const QStringList want = wantedItems(s);
  QStringList have;
  for (int i = 0; i < l->count(); ++i) have << l->item(i)->text();
  if (have != want) {
    l->clear();
    l->addItems(want);
  }
  std::set<int> sel;
  for (std::size_t i = 0; i < s.value.numel(); ++i) sel.insert(int(s.value.numAt0(i)) - 1);
  for (int i = 0; i < l->count(); ++i) {
    const bool on = sel.count(i) > 0;
    if (l->item(i)->isSelected() != on) l->item(i)->setSelected(on);
  }
  const int top = int(raw(s.c, "ListboxTop").numAt0(0)) - 1;
  if (top >= 0 && top < l->count() && l->verticalScrollBar()->value() != top)
    l->scrollToItem(l->item(top), QAbstractItemView::PositionAtTop);
}

void syncPopup(QWidget* w, const ControlState& s) {
  auto* b = static_cast<QComboBox*>(w);
  const QStringList want = wantedItems(s);
  QStringList have;
  for (int i = 0; i < b->count(); ++i) have << b->itemText(i);
  if (have != want) {
    b->clear();
    b->addItems(want);
  }
  const int i = s.value.numel() == 1 ? int(s.value.numAt0(0)) - 1 : -1;
  if (b->currentIndex() != i) b->setCurrentIndex(i);
}

void syncNothing(QWidget*, const ControlState&) {}

// ---- the styles ------------------------------------------------------------------------------

struct StyleOps {
  Builder build;
  Sync sync;
};

// Edit fields and list boxes are built for one or several lines (Max - Min > 1); any other style
// is drawn as a frame.
StyleOps opsOf(const std::string& style, bool multiLine) {
  if (style == "pushbutton" || style == "togglebutton" || style == "radiobutton" ||
      style == "checkbox")
    return {buildButton, syncButton};
  if (style == "edit")
    return multiLine ? StyleOps{buildEditBox, syncEditBox} : StyleOps{buildLineEdit, syncLineEdit};
  if (style == "text") return {buildLabel, syncLabel};
  if (style == "slider") return {buildSlider, syncSlider};
  if (style == "listbox") return {multiLine ? buildMultiList : buildSingleList, syncList};
  if (style == "popupmenu") return {buildPopup, syncPopup};
  return {buildFrame, syncNothing};
}

// The text colour of a disabled control: halfway from the text colour to the background.
QColor greyed(const QColor& fg, const QColor& bg) {
  return QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2,
                (fg.blue() + bg.blue()) / 2);
}

// What every style shares: position, enable state, colours, font and tooltip.
void syncCommon(QWidget* w, const ControlState& s) {
  if (w->geometry() != s.geometry) w->setGeometry(s.geometry);
  // Enable: "off" greys the control out; "off" and "inactive" let presses through to the
  // figure, whose press handling runs the control's ButtonDownFcn.
  w->setEnabled(s.enable != "off");
  if (s.style != "text" && s.style != "frame")
    w->setAttribute(Qt::WA_TransparentForMouseEvents, s.enable != "on");
  // The model's colours hold for the enabled states; a disabled control keeps its background
  // and draws its texts greyed, halfway between text and background colour.
  QPalette pal = w->palette();
  const auto setEnabledColor = [&pal](QPalette::ColorRole role, const QColor& c) {
    pal.setColor(QPalette::Active, role, c);
    pal.setColor(QPalette::Inactive, role, c);
  };
  const auto bg = modelColor(raw(s.c, "BackgroundColor"));
  if (bg) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) {
      setEnabledColor(role, *bg);
      pal.setColor(QPalette::Disabled, role, *bg);
    }
    if (s.style == "edit" || s.style == "listbox" || s.style == "popupmenu") {
      setEnabledColor(QPalette::Base, *bg);
      pal.setColor(QPalette::Disabled, QPalette::Base, *bg);
    }
  }
  if (auto fg = modelColor(raw(s.c, "ForegroundColor"))) {
    const QColor back =
        bg ? *bg
           : pal.color(QPalette::Active, s.style == "edit" ? QPalette::Base : QPalette::Window);
    const QColor grey = greyed(*fg, back);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      setEnabledColor(role, *fg);
      pal.setColor(QPalette::Disabled, role, grey);
    }
  }
  w->setPalette(pal);
  const QFont font =
      modelFont(rawText(s.c, "FontName"), fontPixels(s.c), rawText(s.c, "FontWeight") == "bold",
                rawText(s.c, "FontAngle") != "normal");
  if (w->font() != font) w->setFont(font);
  const QString tip = qs(rawText(s.c, "TooltipString"));
  if (w->toolTip() != tip) w->setToolTip(tip);
}

}  // namespace

void syncControl(Handle h, ControlView& v, QWidget* canvas, const bool& applying) {
  const Object& c = *object(h);
  const StyleOps ops = opsOf(v.style, v.multiLine);
  if (!v.widget) {
    QWidget* w = ops.build(canvas, h, v.style, &applying);
    w->setAutoFillBackground(true);
    v.widget = w;
  }
  QWidget* w = v.widget;
  const std::string ha = rawText(c, "HorizontalAlignment");
  const ControlState s{c,
                       v.style,
                       rawText(c, "Enable"),
                       ha == "left"    ? Qt::AlignLeft
                       : ha == "right" ? Qt::AlignRight
                                       : Qt::AlignHCenter,
                       raw(c, "Value"),
                       raw(c, "Min").numAt0(0),
                       raw(c, "Max").numAt0(0),
                       textLines(raw(c, "String")),
                       qs(text1(raw(c, "String"))),
                       controlRectToQt(pixelPosition(h), canvas->height())};
  syncCommon(w, s);
  ops.sync(w, s);
  const bool vis = rawOn(c, "Visible");
  if (w->isVisibleTo(canvas) != vis) w->setVisible(vis);
}

}  // namespace gfx::qt
