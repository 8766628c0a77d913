#include "vokutils/getoptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "runtime/console.h"

namespace pelmora {

namespace {

bool isWhite(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\0';
}

// Removes trailing white space.
std::string dewhitesp(std::string s) {
  while (!s.empty() && isWhite(s.back())) s.pop_back();
  return s;
}

std::string trimBoth(const std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && isWhite(s[b])) ++b;
  return dewhitesp(s.substr(b));
}

std::string lowerCASE(std::string s, int CaseSen) {
  if (CaseSen) return s;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
  return true;
}

// Length of the number written at `at` (sign, digits, point, exponent, or Inf/NaN), 0 if none.
std::size_t numberLength(std::string_view s, std::size_t at) {
  std::size_t k = at;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  if (startsWithNoCase(s, k, "inf")) return k + 3 - at;
  if (startsWithNoCase(s, k, "nan")) return k + 3 - at;
  std::size_t digits = 0;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++digits;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++digits;
  }
  if (digits == 0) return 0;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    std::size_t e = k + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) {
      while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
      k = e;
    }
  }
  return k - at;
}

// The numbers read one after another with "%f" until the first text that is not a number.
std::vector<double> scanNumbers(std::string_view s) {
  std::vector<double> out;
  std::size_t at = 0;
  while (true) {
    while (at < s.size() && isWhite(s[at])) ++at;
    const std::size_t len = numberLength(s, at);
    if (len == 0) break;
    const std::string tok(s.substr(at, len));
    out.push_back(std::strtod(tok.c_str(), nullptr));
    at += len;
  }
  return out;
}

// The words of `s` run together ("%s" read over the whole text).
std::string scanWords(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!isWhite(c)) out.push_back(c);
  return out;
}

}  // namespace

rt::Value getoptions(std::string_view fname, const std::vector<std::string>& keywordlist,
                     const std::optional<rt::Value>& defaults, int CaseSen,
                     const std::vector<std::string>& textkeys) {
  rt::Value S = defaults ? *defaults : rt::Value();
  std::vector<std::string> keys, texts;
  keys.reserve(keywordlist.size());
  for (const auto& k : keywordlist) keys.push_back(lowerCASE(k, CaseSen));
  for (const auto& k : textkeys) texts.push_back(lowerCASE(k, CaseSen));

  std::ifstream in{std::string(fname), std::ios::binary};
  if (!in) {
    rt::Console::line(" ");
    throw rt::Error("File " + std::string(fname) + " not found");
  }
  int LINENR = 1;
  std::string raw;
  while (std::getline(in, raw)) {
    // A byte-order mark an editor put before the first line is no part of the keyword.
    if (LINENR == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    const bool hadEnd = !in.eof();
    std::string asRead = hadEnd ? raw + "\n" : raw;
    std::string line = trimBoth(raw);
    if (!line.empty()) line = line.substr(0, line.find('%'));
    if (!line.empty()) {
      std::size_t w = 0;
      while (w < line.size() && !isWhite(line[w])) ++w;
      const std::string keyword = lowerCASE(line.substr(0, w), CaseSen);
      if (std::find(keys.begin(), keys.end(), keyword) != keys.end()) {
        const std::string_view rest =
            w + 1 < line.size() ? std::string_view(line).substr(w + 1) : std::string_view();
        const bool asText = std::find(texts.begin(), texts.end(), keyword) != texts.end();
        const std::vector<double> numbers = asText ? std::vector<double>{} : scanNumbers(rest);
        rt::Value value = asText            ? rt::Value::str(trimBoth(std::string(rest)))
                          : numbers.empty() ? rt::Value::str(scanWords(rest))
                                            : rt::Value::col(std::span<const double>(numbers));
        if (!S.isStruct()) S = rt::Value::record({});
        S.setField(keyword, std::move(value));
      } else {
        char head[32];
        std::snprintf(head, sizeof head, "Line %4d: ", LINENR);
        rt::Console::line(" ");
        rt::Console::line(std::string(18, '>'));
        rt::Console::line("File     : " + std::string(fname));
        rt::Console::line(head + asRead);
        rt::Console::line("Keyword \"" + keyword + "\": not recognized");
        rt::Console::line(std::string(18, '<'));
        rt::Console::line(" ");
        throw rt::Error("Keyword \"" + keyword + "\" not recognized");
      }
    }
    ++LINENR;
  }
  return S;
}

std::string decomment_line(std::string_view str) {
  if (str.empty()) return std::string(str);
  std::size_t quotes = 0, cut = str.size();
  for (std::size_t k = 0; k < str.size(); ++k) {
    if (str[k] == '\'') {
      ++quotes;
    } else if (str[k] == '%' && quotes % 2 == 0) {
      cut = k;
      break;
    }
  }
  return dewhitesp(std::string(str.substr(0, cut)));
}

}  // namespace pelmora
