/*
 * Reorders the top-level menus of a window by giving each a numeric key, at first its present
 * position, and writing the ranks of the keys back as positions. arrangemenus normalises the words
 * and hands each window to arrangemenus2, where shift moves the keys of matching menus beyond all
 * others. The word shifted last ends outermost, so the order of these calls decides the result.
 */
#include "mainwindow/display/menus.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pelmora {

namespace {

using rt::Value;

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// An empty value that is not a cell gives no words, so that end of the bar is left unarranged.
std::vector<std::string> words(const Value& v) {
  std::vector<std::string> out;
  if (v.isCell()) {
    for (const std::string& s : v.cellTexts()) out.push_back(gfx::lower(trimRight(s)));
  } else if (v.isChar() && !v.isEmpty()) {
    for (const std::string& s : v.charRows()) out.push_back(gfx::lower(trimRight(s)));
  } else if (!v.isEmpty()) {
    throw rt::Error("arrangemenus: word lists must be texts.");
  }
  return out;
}

// An empty word begins every label; shift then moves all keys alike and the order stays.
bool beginsWith(const std::string& label, const std::string& word) {
  return label.compare(0, word.size(), word) == 0;
}

// Moves the keys of the labels that begin with `word` before (sign -1) or after (+1) all others.
void shift(const std::string& word, const std::vector<std::string>& labels,
           std::vector<double>& val, double sign) {
  // The distance is fixed before any key changes, since lo and hi point into val. Keys 1 2 3 4
  // give delta 4: moving the menus at 2 and 4 forward yields -2 and 0, both below 1 and still in
  // their order.
  const auto [lo, hi] = std::minmax_element(val.begin(), val.end());
  const double delta = *hi - *lo + 1;
  for (std::size_t k = 0; k < labels.size(); ++k)
    if (beginsWith(labels[k], word)) val[k] += sign * delta;
}

void arrangemenus2(gfx::Handle win, const std::vector<std::string>& first,
                   const std::vector<std::string>& last) {
  std::vector<gfx::Handle> h;
  for (gfx::Handle k : gfx::allChildren(win))
    if (gfx::typeOf(k) == gfx::Type::UIMenu) h.push_back(k);
  // shift needs at least one key to find a minimum and maximum.
  if (h.empty()) return;
  std::vector<std::string> labels;
  std::vector<double> val;
  for (gfx::Handle k : h) {
    labels.push_back(gfx::lower(gfx::get(k, "Label").toString()));
    val.push_back(gfx::get(k, "Position").scalarValue());
  }
  // Runs backwards so that the first word is shifted last and ends leftmost.
  for (auto w = first.rbegin(); w != first.rend(); ++w) shift(*w, labels, val, -1);
  for (const std::string& w : last) shift(w, labels, val, +1);
  // Each menu's place is one more than the number of keys below its own. Setting the places
  // from the left leaves the menus already placed where they are.
  std::vector<std::size_t> order(h.size());
  for (std::size_t k = 0; k < h.size(); ++k)
    order[k] =
        std::size_t(std::count_if(val.begin(), val.end(), [&](double v) { return v < val[k]; }));
  for (std::size_t p = 0; p < h.size(); ++p)
    for (std::size_t k = 0; k < h.size(); ++k)
      if (order[k] == p) gfx::set(h[k], "Position", Value(double(p + 1)));
}

}  // namespace

void arrangemenus(const std::vector<gfx::Handle>& hwin, const std::vector<std::string>& firstIn,
                  const std::vector<std::string>& lastIn) {
  std::vector<std::string> first, last;
  for (const std::string& w : firstIn) first.push_back(gfx::lower(trimRight(w)));
  for (const std::string& w : lastIn) last.push_back(gfx::lower(trimRight(w)));
  const std::vector<gfx::Handle> wins = hwin.empty() ? std::vector<gfx::Handle>{gfx::gcf()} : hwin;
  for (gfx::Handle w : wins) arrangemenus2(w, first, last);
}

void arrangemenus(const rt::ValueList& args) {
  std::vector<gfx::Handle> wins;
  if (!args.empty())
    for (double x : args[0].toDoubles()) wins.push_back(x);
  // The default applies only when the argument is left out; an empty list given explicitly means
  // no words.
  const std::vector<std::string> first =
      args.size() > 1 ? words(args[1]) : std::vector<std::string>{"file"};
  const std::vector<std::string> last =
      args.size() > 2 ? words(args[2]) : std::vector<std::string>{"zoom", "help"};
  arrangemenus(wins, first, last);
}

}  // namespace pelmora
