#include "graphics/qt/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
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
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <map>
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

// ---- what the widgets need -------------------------------------------------------------------

struct ListMetrics {
  int row = 1;    // the height of one row
  int frame = 0;  // the frame on each side
  int inset = 0;  // from the list's left edge to its rows' text, less a label's own inset
};

// The first column of the image with a dark pixel, -1 when there is none.
int firstInkColumn(const QImage& img) {
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 128) return x;
  return -1;
}

// How the style lays out the rows of a list box in `font`: measured on a list of its own, once
// per font.
const ListMetrics& listMetrics(const QFont& font) {
  static std::map<QString, ListMetrics> cache;
  const QString key = font.key();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  ListMetrics m;
  QListWidget l;
  l.setFont(font);
  l.addItem(QStringLiteral("H"));
  m.row = std::max(1, l.sizeHintForRow(0));
  m.frame = l.frameWidth();
  l.resize(60, 2 * m.frame + m.row);
  QLabel t(QStringLiteral("H"));
  t.setFont(font);
  t.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  t.resize(60, m.row);
  const int a = firstInkColumn(l.grab().toImage()), b = firstInkColumn(t.grab().toImage());
  m.inset = a >= 0 && b >= 0 ? std::max(0, a - b) : 0;
  return cache.emplace(key, m).first->second;
}

// A text on a background of its own colour, a coloured patch on the window, keeps its text
// this far from the patch's left and right edges.
constexpr int kPatchMargin = 3;

bool ownBackground(const Object& c) {
  const auto bg = modelColor(raw(c, "BackgroundColor"));
  const Object* fig = object(figureOf(c.handle));
  const auto under = fig ? modelColor(raw(*fig, "Color")) : std::nullopt;
  return bg && under && *bg != *under;
}

QFont controlFont(const Object& c) {
  return modelFont(rawText(c, "FontName"), fontPixels(c), rawText(c, "FontWeight") == "bold",
                   rawText(c, "FontAngle") != "normal");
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
  QRect geometry;  // where the widget goes (shownGeometry)
  ControlView& view;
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

// A text of one line in a box too low for a second one is a label beside a field, popup or
// check box: it is centred vertically on the box, as their texts are. A text in the fixed-width
// font is a header over the columns of a list or popup: it starts as far in as their rows.
void syncLabel(QWidget* w, const ControlState& s) {
  auto* l = static_cast<QLabel*>(w);
  if (l->text() != s.text) l->setText(s.text);
  const QFontMetrics fm(l->font());
  const bool oneLine = s.lines.size() <= 1 && s.geometry.height() < 2 * fm.height();
  l->setAlignment(s.align | (oneLine ? Qt::AlignVCenter : Qt::AlignTop));
  int indent = 0;
  if ((s.align & Qt::AlignLeft) && QFontInfo(l->font()).fixedPitch()) {
    const int room = s.geometry.width() - fm.horizontalAdvance(s.text);
    indent = std::clamp(listMetrics(l->font()).inset, 0, std::max(0, room));
  }
  if (l->indent() != indent) l->setIndent(indent);
  const int margin = ownBackground(s.c) ? kPatchMargin : 0;
  if (l->contentsMargins().left() != margin) l->setContentsMargins(margin, 0, margin, 0);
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

// A list shows ListboxTop at its top when that changes, and brings its first selected row into
// view when the selection changes; in between the user's scrolling stands.
void syncList(QWidget* w, const ControlState& s) {
  auto* l = static_cast<QListWidget*>(w);
  ControlView& v = s.view;
  const QStringList want = wantedItems(s);
  QStringList have;
  for (int i = 0; i < l->count(); ++i) have << l->item(i)->text();
  const bool rebuilt = have != want;
  if (rebuilt) {
    l->clear();
    l->addItems(want);
  }
  std::set<int> sel;
  for (std::size_t i = 0; i < s.value.numel(); ++i) sel.insert(int(s.value.numAt0(i)) - 1);
  std::vector<int> selection;
  for (int i = 0; i < l->count(); ++i) {
    const bool on = sel.count(i) > 0;
    if (on) selection.push_back(i);
    if (l->item(i)->isSelected() != on) l->item(i)->setSelected(on);
  }
  const int top = int(raw(s.c, "ListboxTop").numAt0(0)) - 1;
  if (top >= 0 && top < l->count() && (top != v.shownTop || rebuilt)) {
    l->scrollToItem(l->item(top), QAbstractItemView::PositionAtTop);
    v.shownTop = top;
  }
  if (selection != v.shownSelection || rebuilt) {
    if (!selection.empty())
      l->scrollToItem(l->item(selection.front()), QAbstractItemView::EnsureVisible);
    v.shownSelection = selection;
  }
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
  // A disabled field or list is filled a shade darker than its background, as the style
  // greys its own.
  const auto bg = modelColor(raw(s.c, "BackgroundColor"));
  const bool field = s.style == "edit" || s.style == "listbox" || s.style == "popupmenu";
  if (bg) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) {
      setEnabledColor(role, *bg);
      pal.setColor(QPalette::Disabled, role, *bg);
    }
    if (field) {
      setEnabledColor(QPalette::Base, *bg);
      pal.setColor(QPalette::Disabled, QPalette::Base, bg->darker(112));
    }
  }
  if (auto fg = modelColor(raw(s.c, "ForegroundColor"))) {
    const QColor back =
        bg ? (s.enable == "off" && field ? bg->darker(112) : *bg)
           : pal.color(QPalette::Active, s.style == "edit" ? QPalette::Base : QPalette::Window);
    const QColor grey = greyed(*fg, back);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      setEnabledColor(role, *fg);
      pal.setColor(QPalette::Disabled, role, grey);
    }
  }
  w->setPalette(pal);
  const QFont font = controlFont(s.c);
  if (w->font() != font) w->setFont(font);
  const QString tip = qs(rawText(s.c, "TooltipString"));
  if (w->toolTip() != tip) w->setToolTip(tip);
}

// Where the widget of a control goes in its Position's rectangle: a list box shows whole rows
// (it keeps its top edge and ends below its last whole row), a check box or radio button is at
// least as tall as its indicator (it grows evenly about its middle).
QRect shownGeometry(const std::string& style, const QFont& font, QRect g) {
  if (style == "listbox") {
    const ListMetrics& m = listMetrics(font);
    const int rows = (g.height() - 2 * m.frame) / m.row;
    if (rows >= 1) g.setHeight(2 * m.frame + rows * m.row);
  } else if (style == "checkbox" || style == "radiobutton") {
    QStyleOptionButton opt;
    opt.fontMetrics = QFontMetrics(font);
    const int need = QApplication::style()->pixelMetric(
        style == "checkbox" ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight,
        &opt);
    if (g.height() < need) g.adjust(0, -(need - g.height()) / 2, 0, (need - g.height() + 1) / 2);
  }
  return g;
}

}  // namespace

Size2 controlNeeds(const Object& c, Size2 text, std::size_t lines) {
  QStyle* st = QApplication::style();
  if (!st) return text;
  const std::string style = rawText(c, "Style");
  const QFont font = controlFont(c);
  const QFontMetrics fm(font);
  if (style == "text") return ownBackground(c) ? Size2{text.w + 2 * kPatchMargin, text.h} : text;
  const int th = std::max(int(std::ceil(text.h)), fm.height());
  QStyleOptionButton opt;
  opt.fontMetrics = fm;
  if ((style == "pushbutton" || style == "togglebutton") && lines > 0) {
    // A button without text (a picture) keeps the extent of no text. The option carries no
    // text: the style's least width for labelled buttons is not wanted, the width being the
    // text's and the margins the caller's.
    const QSize sz = st->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(int(text.w), th));
    return {text.w, std::max(text.h, double(sz.height()))};
  }
  if (style == "checkbox" || style == "radiobutton") {
    const bool check = style == "checkbox";
    const int ih = st->pixelMetric(
        check ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight, &opt);
    const QSize sz = st->sizeFromContents(check ? QStyle::CT_CheckBox : QStyle::CT_RadioButton,
                                          &opt, QSize(int(text.w), std::max(th, ih)));
    return {text.w, std::max(text.h, double(sz.height()))};
  }
  if (style == "listbox") {
    const ListMetrics& m = listMetrics(font);
    return {text.w, double(lines * m.row + 2 * m.frame)};
  }
  return text;
}

void syncControl(Handle h, ControlView& v, QWidget* canvas, const bool& applying) {
  const Object& c = *object(h);
  const StyleOps ops = opsOf(v.style, v.multiLine);
  if (!v.widget) {
    QWidget* w = ops.build(canvas, h, v.style, &applying);
    w->setAutoFillBackground(true);
    v.widget = w;
  }
  QWidget* w = v.widget;
  const QFont font = controlFont(c);
  const std::string ha = rawText(c, "HorizontalAlignment");
  const ControlState s{
      c,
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
      shownGeometry(v.style, font, controlRectToQt(pixelPosition(h), canvas->height())),
      v};
  syncCommon(w, s);
  ops.sync(w, s);
  const bool vis = rawOn(c, "Visible");
  if (w->isVisibleTo(canvas) != vis) w->setVisible(vis);
}

}  // namespace gfx::qt
