#include "runtime/textscan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/text_codec.h"

namespace rt {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isSpace(char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a whole number (optional sign, at least one digit) from [p, end). Returns the end of
// the number, or nullptr when there is none.
const char* parseWhole(const char* p, const char* end, double& x) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* digits = q;
  std::uint64_t v = 0;
  while (q < end && isDigit(*q) && q - digits < 18) v = v * 10 + static_cast<unsigned>(*q++ - '0');
  if (q == digits) return nullptr;
  if (q < end && isDigit(*q)) {
    // Too long for exact integer accumulation: let the decimal parser take the digits.
    while (q < end && isDigit(*q)) ++q;
    double d = 0;
    // Beyond the range of doubles: the nearest, an infinity (as a decimal number reads).
    if (std::from_chars(digits, q, d).ec == std::errc::result_out_of_range) d = HUGE_VAL;
    x = negative ? -d : d;
    return q;
  }
  x = negative ? -static_cast<double>(v) : static_cast<double>(v);
  return q;
}

// Reads a decimal number (sign, digits with an optional point, optional exponent, or Inf/NaN)
// from [p, end). Returns the end of the number, or nullptr.
const char* parseDecimal(const char* p, const char* end, double& x) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  if (q >= end || *q == '+' || *q == '-') return nullptr;
  char c = static_cast<char>(*q | 0x20);
  if (c == 'i' || c == 'n') {
    auto matches = [&](const char* word) {
      std::size_t n = std::strlen(word);
      if (static_cast<std::size_t>(end - q) < n) return false;
      for (std::size_t k = 0; k < n; ++k)
        if ((q[k] | 0x20) != word[k]) return false;
      return true;
    };
    if (matches("infinity")) {
      x = negative ? -HUGE_VAL : HUGE_VAL;
      return q + 8;
    }
    if (matches("inf")) {
      x = negative ? -HUGE_VAL : HUGE_VAL;
      return q + 3;
    }
    if (matches("nan")) {
      x = std::numeric_limits<double>::quiet_NaN();
      return q + 3;
    }
    return nullptr;
  }
  if (!isDigit(*q) && *q != '.') return nullptr;
  double d = 0;
  auto r = std::from_chars(q, end, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the digits were read; take the limit.
    d = std::strtod(std::string(q, r.ptr).c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return nullptr;
  }
  x = negative ? -d : d;
  return r.ptr;
}

// Escape notation of the separator options.
std::string unescapeSet(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    switch (s[++i]) {
      case 't':
        out.push_back('\t');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case 's':
        out.push_back(' ');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        out.push_back('\\');
        out.push_back(s[i]);
    }
  }
  return out;
}

// ---- sscanf --------------------------------------------------------------------------------

struct ScanItem {
  enum Kind { Space, Literal, Conv } kind = Conv;
  char conv = 0;  // d i u f e g s c
  char literal = 0;
  bool suppress = false;
  std::size_t width = 0;  // 0: none
};

std::vector<ScanItem> parseScanFormat(std::string_view f) {
  std::vector<ScanItem> items;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (isSpace(c)) {
      while (i < f.size() && isSpace(f[i])) ++i;
      items.push_back(ScanItem{ScanItem::Space, 0, 0, false, 0});
      continue;
    }
    if (c == '\\' && i + 1 < f.size() && (f[i + 1] == 'n' || f[i + 1] == 't')) {
      items.push_back(ScanItem{ScanItem::Space, 0, 0, false, 0});
      i += 2;
      continue;
    }
    if (c != '%' || (i + 1 < f.size() && f[i + 1] == '%')) {
      items.push_back(ScanItem{ScanItem::Literal, 0, c, false, 0});
      i += c == '%' ? 2 : 1;
      continue;
    }
    ScanItem it;
    std::size_t j = i + 1;
    if (j < f.size() && f[j] == '*') {
      it.suppress = true;
      ++j;
    }
    while (j < f.size() && isDigit(f[j]))
      it.width = it.width * 10 + static_cast<unsigned>(f[j++] - '0');
    while (j < f.size() && (f[j] == 'l' || f[j] == 'h')) ++j;
    if (j >= f.size() || f[j] == '\0' || !std::strchr("diufegsc", f[j]))
      throw Error("Invalid format \"" + std::string(f) + "\".");
    it.conv = f[j];
    items.push_back(it);
    i = j + 1;
  }
  return items;
}

}  // namespace

Value sscanf(std::string_view text, std::string_view format) {
  const std::vector<ScanItem> items = parseScanFormat(format);
  const char* p = text.data();
  const char* end = p + text.size();
  std::vector<double> numbers;
  std::string chars;  // the characters of %s/%c when only those produce values
  bool onlyChars = true, any = false;
  auto skipSpace = [&] {
    while (p < end && isSpace(*p)) ++p;
  };
  auto pushText = [&](std::string_view t) {
    chars.append(t);
    for (char16_t u : utf8ToU16(t)) numbers.push_back(u);
  };
  bool failed = false;
  while (!failed) {
    const char* passStart = p;
    bool converted = false;
    for (const auto& it : items) {
      if (it.kind == ScanItem::Space) {
        skipSpace();
        continue;
      }
      if (it.kind == ScanItem::Literal) {
        if (p < end && *p == it.literal) {
          ++p;
          continue;
        }
        failed = true;
        break;
      }
      const char* limit = it.width ? std::min(end, p + it.width) : end;
      if (it.conv == 'c') {
        std::size_t n = it.width ? it.width : 1;
        if (static_cast<std::size_t>(end - p) < n) {
          failed = true;
          break;
        }
        if (!it.suppress) {
          pushText(std::string_view(p, n));
          any = true;
        }
        p += n;
        converted = true;
        continue;
      }
      skipSpace();
      limit = it.width ? std::min(end, p + it.width) : end;
      if (it.conv == 's') {
        const char* q = p;
        while (q < limit && !isSpace(*q)) ++q;
        if (q == p) {
          failed = true;
          break;
        }
        if (!it.suppress) {
          pushText(std::string_view(p, static_cast<std::size_t>(q - p)));
          any = true;
        }
        p = q;
        converted = true;
        continue;
      }
      double x = 0;
      const char* q = (it.conv == 'd' || it.conv == 'i' || it.conv == 'u')
                          ? parseWhole(p, limit, x)
                          : parseDecimal(p, limit, x);
      if (!q) {
        failed = true;
        break;
      }
      if (!it.suppress) {
        numbers.push_back(x);
        onlyChars = false;
        any = true;
      }
      p = q;
      converted = true;
    }
    if (p >= end || p == passStart || !converted) break;
  }
  if (!any) {
    bool charFormat = std::all_of(items.begin(), items.end(), [](const ScanItem& it) {
      return it.kind != ScanItem::Conv || it.conv == 's' || it.conv == 'c';
    });
    return charFormat ? Value::str("") : Value();
  }
  if (onlyChars) return Value::str(chars);
  return Value::col(std::span<const double>(numbers));
}

std::vector<double> scanNumbers(std::string_view text, std::string_view format) {
  return sscanf(text, format).toDoubles();
}

double str2double(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && isSpace(*p)) ++p;
  while (end > p && isSpace(end[-1])) --end;
  double x = 0;
  const char* q = parseDecimal(p, end, x);
  if (!q || q != end) return std::numeric_limits<double>::quiet_NaN();
  return x;
}

Value str2double(const Value& v) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (v.isCell()) {
    Value out = Value::zeros(ClassId::Double, v.dims());
    for (std::size_t i = 0; i < v.numel(); ++i) {
      const Value& c = v.cellAt0(i);
      out.setNumAt0(i,
                    c.isChar() && c.rows() <= 1 ? str2double(std::string_view(c.toString())) : nan);
    }
    return out;
  }
  if (v.isChar() && v.rows() <= 1) return Value(str2double(std::string_view(v.toString())));
  return Value(nan);
}

// ---- formatted text files ----------------------------------------------------------------------

namespace {

struct ReadItem {
  enum Kind { Literal, Conv } kind = Conv;
  char conv = 0;  // d u f n s c
  bool suppress = false;
  std::size_t width = 0;
  std::string literal;
  int output = -1;  // index of the result column
};

std::vector<ReadItem> parseReadFormat(std::string_view f) {
  std::vector<ReadItem> items;
  int outputs = 0;
  std::string fmt = unescapeSet(f);
  for (std::size_t i = 0; i < fmt.size();) {
    char c = fmt[i];
    if (isSpace(c)) {
      ++i;
      continue;
    }
    if (c != '%' || (i + 1 < fmt.size() && fmt[i + 1] == '%')) {
      if (items.empty() || items.back().kind != ReadItem::Literal) {
        ReadItem lit;
        lit.kind = ReadItem::Literal;
        items.push_back(lit);
      }
      items.back().literal.push_back(c);
      i += c == '%' ? 2 : 1;
      continue;
    }
    ReadItem it;
    std::size_t j = i + 1;
    if (j < fmt.size() && fmt[j] == '*') {
      it.suppress = true;
      ++j;
    }
    while (j < fmt.size() && isDigit(fmt[j]))
      it.width =
          std::min<std::size_t>(it.width * 10 + static_cast<unsigned>(fmt[j++] - '0'), 1u << 20);
    if (j < fmt.size() && fmt[j] == '.') {  // precision is accepted and has no effect on reading
      ++j;
      while (j < fmt.size() && isDigit(fmt[j])) ++j;
    }
    if (j >= fmt.size() || fmt[j] == '\0' || !std::strchr("dufnsc", fmt[j]))
      throw Error("Unsupported conversion in format \"" + std::string(f) + "\".");
    it.conv = fmt[j];
    if (!it.suppress) it.output = outputs++;
    items.push_back(it);
    i = j + 1;
  }
  if (outputs == 0 && items.empty()) throw Error("Empty format.");
  return items;
}

struct Column {
  char conv;
  std::vector<double> numbers;
  std::vector<std::string_view> texts;  // views into the text being read
};

// One text Value; plain ASCII is copied straight into the 16-bit units.
Value wordValue(std::string_view w) {
  if (w.empty()) return Value::str("");
  if (std::any_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return Value::str(w);
  Value v = Value::zeros(ClassId::Char, Dims(1, w.size()));
  char16_t* d = v.mutableData<char16_t>();
  for (std::size_t i = 0; i < w.size(); ++i) d[i] = static_cast<unsigned char>(w[i]);
  return v;
}

// A cell column of words. Equal words share one buffer (Values copy on write), which keeps
// columns of repeated codes small and quick to build.
Value wordColumn(const std::vector<std::string_view>& words) {
  constexpr std::size_t kMaxShared = 1 << 16;
  std::unordered_map<std::string_view, Value> shared;
  ValueList items;
  items.reserve(words.size());
  for (std::string_view w : words) {
    auto it = shared.find(w);
    if (it != shared.end()) {
      items.push_back(it->second);
      continue;
    }
    items.push_back(wordValue(w));
    if (shared.size() < kMaxShared) shared.emplace(w, items.back());
  }
  return Value::cellCol(std::move(items));
}

class Reader {
 public:
  Reader(const std::vector<ReadItem>& items, const TextReadOptions& o, std::string_view name)
      : items_(items), name_(name), emptyValue_(o.emptyvalue) {
    std::memset(sep_, 0, sizeof sep_);
    std::memset(delim_, 0, sizeof delim_);
    std::memset(skip_, 0, sizeof skip_);
    for (unsigned char c : unescapeSet(o.whitespace)) sep_[c] = true;
    if (sep_[static_cast<unsigned char>('\b')]) sep_[static_cast<unsigned char>(' ')] = true;
    for (unsigned char c : unescapeSet(o.delimiter)) delim_[c] = true;
    for (bool* t : {sep_, delim_}) t['\n'] = t['\r'] = false;
    hasDelim_ = !o.delimiter.empty();
    for (int c = 0; c < 256; ++c) skip_[c] = sep_[c] && !delim_[c];
    skip_[static_cast<unsigned char>(' ')] = !delim_[static_cast<unsigned char>(' ')];
    skip_[static_cast<unsigned char>('\r')] = true;
  }

  ValueList read(std::string_view data, std::size_t headerlines) {
    for (const auto& it : items_)
      if (it.kind == ReadItem::Conv && !it.suppress) columns_.push_back({it.conv, {}, {}});
    std::size_t expected = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1;
    for (auto& c : columns_) {
      if (c.conv == 's' || c.conv == 'c')
        c.texts.reserve(expected);
      else
        c.numbers.reserve(expected);
    }
    const char* p = data.data();
    const char* end = p + data.size();
    if (data.substr(0, 3) == kByteOrderMark) p += 3;  // a UTF-8 byte-order mark is no field
    std::size_t lineNo = 0;
    while (p < end) {
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* le = nl ? nl : end;
      ++lineNo;
      if (lineNo > headerlines) readLine(p, le, lineNo);
      p = nl ? nl + 1 : end;
    }
    ValueList out;
    for (auto& c : columns_) {
      if (c.conv == 's') {
        out.push_back(wordColumn(c.texts));
      } else if (c.conv == 'c') {
        out.push_back(c.texts.empty() ? Value::str("")
                                      : Value::charMatrix({c.texts.begin(), c.texts.end()}));
      } else {
        out.push_back(Value::col(std::span<const double>(c.numbers)));
      }
    }
    return out;
  }

 private:
  bool skippable(char c) const { return skip_[static_cast<unsigned char>(c)]; }
  bool isDelim(char c) const { return delim_[static_cast<unsigned char>(c)]; }
  bool endsWord(char c) const {
    return sep_[static_cast<unsigned char>(c)] || isDelim(c) || c == '\r';
  }
  bool boundary(const char* q, const char* le) const {
    return q >= le || skippable(*q) || isDelim(*q);
  }

  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw Error(
        format("File %s, line %d: %s", std::string(name_), static_cast<double>(line), what));
  }

  std::string fieldText(const char* q, const char* le) const {
    const char* e = q;
    while (e < le && !endsWord(*e) && *e != ' ' && e - q < 40) ++e;
    return std::string(q, e);
  }

  void readLine(const char* p, const char* le, std::size_t line) {
    while (le > p && le[-1] == '\r') --le;
    const char* q = p;
    while (q < le && skippable(*q)) ++q;
    if (q >= le) return;  // empty line
    std::size_t convIndex = 0;
    bool first = true;
    for (std::size_t k = 0; k < items_.size(); ++k) {
      const ReadItem& it = items_[k];
      while (q < le && skippable(*q)) ++q;
      if (it.kind == ReadItem::Literal) {
        if (static_cast<std::size_t>(le - q) < it.literal.size() ||
            std::memcmp(q, it.literal.data(), it.literal.size()) != 0)
          fail(line, "expected \"" + it.literal + "\" but found \"" + fieldText(q, le) + "\"");
        q += it.literal.size();
        continue;
      }
      ++convIndex;
      // A delimiter separates this field from the previous one.
      bool delimited = false;
      if (hasDelim_ && !first) {
        if (q < le && isDelim(*q)) {
          ++q;
          delimited = true;
          while (q < le && skippable(*q)) ++q;
        } else if (q >= le) {
          tooFew(line, convIndex);
        }
      }
      first = false;
      // Without delimiters an empty field means the line ended early; with them a field
      // between two delimiters (or before the first, or after the last) may be empty.
      bool emptyField = q >= le || (hasDelim_ && isDelim(*q));
      if (emptyField && !(hasDelim_ && (q < le || delimited))) tooFew(line, convIndex);
      Column* col = it.output >= 0 ? &columns_[static_cast<std::size_t>(it.output)] : nullptr;
      const char* limit = it.width ? std::min(le, q + it.width) : le;
      switch (it.conv) {
        case 'c': {
          std::size_t n = it.width ? it.width : 1;
          if (static_cast<std::size_t>(le - q) < n) tooFew(line, convIndex);
          if (col) col->texts.emplace_back(q, n);
          q += n;
          break;
        }
        case 's': {
          const char* e = q;
          while (e < limit && !endsWord(*e)) ++e;
          const char* t = e;
          while (t > q && t[-1] == ' ') --t;
          if (col) col->texts.emplace_back(q, static_cast<std::size_t>(t - q));
          q = e;
          break;
        }
        default: {
          double x = 0;
          if (emptyField) {
            x = emptyValue_;
          } else {
            const char* e = (it.conv == 'd' || it.conv == 'u') ? parseWhole(q, limit, x)
                                                               : parseDecimal(q, limit, x);
            bool nextTakesRest =
                k + 1 < items_.size() &&
                (items_[k + 1].kind == ReadItem::Literal || items_[k + 1].conv == 'c');
            if (!e || (!it.width && !nextTakesRest && !boundary(e, le)))
              fail(line, "field " + std::to_string(convIndex) + " \"" + fieldText(q, le) +
                             "\" is not " +
                             (it.conv == 'd' || it.conv == 'u' ? "an integer" : "a number"));
            // A whole number never reads as an infinity unless its digits were too many.
            if ((it.conv == 'd' || it.conv == 'u') && std::isinf(x))
              fail(line, "field " + std::to_string(convIndex) + " \"" + fieldText(q, le) +
                             "\" is an integer too large to be read");
            if (it.conv == 'u' && x < 0)
              fail(line, "field " + std::to_string(convIndex) + " \"" + fieldText(q, le) +
                             "\" is not an unsigned integer");
            q = e;
          }
          if (col) col->numbers.push_back(x);
        }
      }
    }
    while (q < le && (skippable(*q) || isDelim(*q))) ++q;
    if (q < le) fail(line, "more fields than the format reads (\"" + fieldText(q, le) + "\")");
  }

  [[noreturn]] void tooFew(std::size_t line, std::size_t field) const {
    std::size_t n = 0;
    for (const auto& it : items_) n += it.kind == ReadItem::Conv;
    fail(line, "too few fields (field " + std::to_string(field) + " of " + std::to_string(n) +
                   " is missing)");
  }

  const std::vector<ReadItem>& items_;
  std::string_view name_;
  double emptyValue_;
  bool sep_[256], delim_[256], skip_[256];
  bool hasDelim_ = false;
  std::vector<Column> columns_;
};

std::string textArg(const Value& v, const char* what) {
  if (!v.isChar() || v.rows() > 1) throw Error(std::string(what) + " must be a text.");
  return v.toString();
}

}  // namespace

ValueList textreadString(std::string_view content, std::string_view format,
                         const TextReadOptions& options, std::string_view name) {
  std::vector<ReadItem> items = parseReadFormat(format);
  Reader reader(items, options, name);
  return reader.read(content, options.headerlines);
}

ValueList textread(const std::string& fileName, std::string_view format,
                   const TextReadOptions& options) {
  std::string content = readFile(fileName);
  return textreadString(content, format, options, fileName);
}

TextReadOptions textReadOptions(const ValueList& args, std::size_t first) {
  TextReadOptions o;
  if ((args.size() - std::min(first, args.size())) % 2 != 0)
    throw Error("Options must be given as name and value pairs.");
  for (std::size_t i = first; i + 1 < args.size(); i += 2) {
    std::string name = textArg(args[i], "An option name");
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Value& v = args[i + 1];
    if (name == "headerlines") {
      double h = v.isDenseNumberLike() && !v.isChar() && v.isScalar() ? v.scalarValue() : -1;
      if (!(h >= 0) || h != std::floor(h)) throw Error("Illegal value for headerlines.");
      o.headerlines = static_cast<std::size_t>(h);
    } else if (name == "whitespace") {
      o.whitespace = v.isEmpty() ? std::string() : textArg(v, "The whitespace option");
    } else if (name == "delimiter") {
      o.delimiter = v.isEmpty() ? std::string() : textArg(v, "The delimiter option");
    } else if (name == "emptyvalue") {
      o.emptyvalue = v.scalarValue();
    } else {
      throw Error("Unknown option \"" + name + "\".");
    }
  }
  return o;
}

namespace {
ValueList takeOutputs(ValueList cols, int nargout) {
  std::size_t want = static_cast<std::size_t>(std::max(nargout, 1));
  if (want > cols.size()) throw Error("Too many output arguments.");
  cols.resize(want);
  return cols;
}
}  // namespace

ValueList dataread(const ValueList& args, int nargout) {
  if (args.size() < 3) throw Error("Not enough input arguments.");
  std::string mode = textArg(args[0], "The source kind");
  std::string src = textArg(args[1], "The file name");
  std::string fmt = textArg(args[2], "The format");
  TextReadOptions o = textReadOptions(args, 3);
  if (mode == "file") return takeOutputs(textread(src, fmt, o), nargout);
  if (mode == "string") return takeOutputs(textreadString(src, fmt, o, "string"), nargout);
  throw Error("The source kind must be \"file\" or \"string\".");
}

ValueList textread(const ValueList& args, int nargout) {
  if (args.size() < 2) throw Error("Not enough input arguments.");
  std::string src = textArg(args[0], "The file name");
  std::string fmt = textArg(args[1], "The format");
  return takeOutputs(textread(src, fmt, textReadOptions(args, 2)), nargout);
}

// ---- text files line by line -------------------------------------------------------------------

std::string readFile(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) raise("File %s could not be opened for reading", fileName);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, &std::fclose);
  std::string out;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (std::ferror(f)) raise("File %s could not be opened for reading", fileName);
  return out;
}

std::vector<std::string> splitLines(std::string_view text, bool keepLineEnds) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
    std::size_t e = j;
    if (j < text.size())
      e = (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? j + 2 : j + 1;
    lines.emplace_back(text.substr(i, (keepLineEnds ? e : j) - i));
    i = e;
  }
  return lines;
}

std::vector<std::string> readLines(const std::string& fileName, std::size_t maxLines) {
  std::string text = readFile(fileName);
  if (text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
  std::vector<std::string> lines = splitLines(text);
  if (lines.size() > maxLines) lines.resize(maxLines);
  return lines;
}

std::size_t countLines(const std::string& fileName) {
  // Streamed through a fixed buffer, counting line ends as splitLines splits: "\n", "\r\n" or a
  // lone "\r", and a last line without line end.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"),
                                                    &std::fclose);
  if (!f) raise("File %s could not be opened for reading", fileName);
  std::vector<char> buf(1 << 20);
  std::size_t count = 0;
  bool prevCR = false, open = false;  // open: characters after the last line end
  for (;;) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        if (!prevCR) ++count;
        prevCR = false;
        open = false;
      } else if (c == '\r') {
        ++count;
        prevCR = true;
        open = false;
      } else {
        prevCR = false;
        open = true;
      }
    }
  }
  if (std::ferror(f.get())) raise("File %s could not be opened for reading", fileName);
  return count + (open ? 1 : 0);
}

void writeLines(const std::string& fileName, const std::vector<std::string>& lines,
                std::string_view lineEnd) {
  // Through a temporary beside the file, renamed over it once all is on disk: a failed write
  // leaves the file as it was.
  bool opened = false;
  try {
    atomicReplace(fileName, [&](const std::string& tmp) {
      const int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) raise("File %s could not be opened for writing", fileName);
      opened = true;
      try {
        std::string buf;
        buf.reserve(1 << 16);
        for (const auto& l : lines) {
          buf.append(l).append(lineEnd);
          if (buf.size() >= (1 << 16)) {
            writeAll(fd, buf.data(), buf.size(), fileName);
            buf.clear();
          }
        }
        writeAll(fd, buf.data(), buf.size(), fileName);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (::close(fd) != 0) raise("File %s could not be written", fileName);
    });
  } catch (const Error&) {
    if (!opened) raise("File %s could not be opened for writing", fileName);
    throw;
  }
}

LineReader::LineReader(const std::string& fileName) : f_(std::fopen(fileName.c_str(), "rb")) {
  if (!f_) raise("File %s could not be opened for reading", fileName);
  // A byte-order mark before the first line is no part of it.
  char head[3];
  if (std::fread(head, 1, 3, f_) != 3 || std::memcmp(head, kByteOrderMark, 3) != 0) std::rewind(f_);
}

LineReader::~LineReader() {
  if (f_) std::fclose(f_);
}

std::optional<std::string> LineReader::getLine() {
  return next(false);
}
std::optional<std::string> LineReader::getLineWithEnd() {
  return next(true);
}

std::optional<std::string> LineReader::next(bool keepEnd) {
  std::string line;
  int c = std::getc(f_);
  if (c == EOF) return std::nullopt;
  while (c != EOF) {
    if (c == '\n') {
      if (keepEnd) line.push_back('\n');
      break;
    }
    if (c == '\r') {
      int d = std::getc(f_);
      if (keepEnd) line.push_back('\r');
      if (d == '\n') {
        if (keepEnd) line.push_back('\n');
      } else if (d != EOF) {
        std::ungetc(d, f_);
      }
      break;
    }
    line.push_back(static_cast<char>(c));
    c = std::getc(f_);
  }
  return line;
}

}  // namespace rt
