// Command strings: the few statement forms that callbacks hold, parsed by hand and dispatched
// through the function registry. There is deliberately no expression evaluation here.
#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/registry.h"

namespace rt {

namespace {

struct Arg {
  enum class Kind { Number, Text, Gcbo, Gcbf, Gcf, Empty };
  Kind kind = Kind::Empty;
  double number = 0;
  std::string text;
};

struct Statement {
  std::string name;
  std::vector<Arg> args;
};

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isNameChar(char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isSeparator(char c) {
  return c == ',' || c == ';' || c == '\n' || c == '\r';
}
// Characters of a word in command syntax (`linedit deleteline`).
bool isWordChar(char c) {
  return isNameChar(c) || c == '.';
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::vector<Statement> parse() {
    std::vector<Statement> out;
    for (;;) {
      skipBlanks();
      if (atEnd()) break;
      if (isSeparator(peek())) {  // empty statement, as in "a;;b" or a trailing ";"
        ++pos_;
        continue;
      }
      out.push_back(statement());
      skipBlanks();
      if (!atEnd() && !isSeparator(peek())) fail("expected \",\" or \";\" between statements");
    }
    return out;
  }

 private:
  Statement statement() {
    Statement st;
    if (!isLetter(peek())) fail("expected a function name");
    st.name = name();
    std::size_t before = pos_;
    skipBlanks();
    bool blank = pos_ > before;
    if (atEnd() || isSeparator(peek())) return st;
    if (peek() == '(') {
      ++pos_;
      arguments(st.args);
      return st;
    }
    if (!blank || !isWordChar(peek())) fail("unsupported statement form");
    // Command syntax: every word becomes a text argument.
    while (!atEnd() && isWordChar(peek())) {
      std::size_t start = pos_;
      while (!atEnd() && isWordChar(peek())) ++pos_;
      Arg a;
      a.kind = Arg::Kind::Text;
      a.text = std::string(s_.substr(start, pos_ - start));
      st.args.push_back(std::move(a));
      skipBlanks();
      if (!atEnd() && !isSeparator(peek()) && !isWordChar(peek()))
        fail("unsupported character in a command word");
    }
    return st;
  }

  void arguments(std::vector<Arg>& args) {
    skipBlanks();
    if (!atEnd() && peek() == ')') {
      ++pos_;
      return;
    }
    for (;;) {
      skipBlanks();
      args.push_back(argument());
      skipBlanks();
      if (atEnd()) fail("missing \")\"");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ')') {
        ++pos_;
        return;
      }
      fail("expected \",\" or \")\" after an argument");
    }
  }

  Arg argument() {
    if (atEnd()) fail("missing argument");
    char c = peek();
    Arg a;
    if (c == '\'') {
      a.kind = Arg::Kind::Text;
      a.text = quoted();
    } else if (c == '-' && s_.substr(pos_ + 1, 3) == "Inf" &&
               (pos_ + 4 >= s_.size() || !isNameChar(s_[pos_ + 4]))) {
      pos_ += 4;
      a.kind = Arg::Kind::Number;
      a.number = -std::numeric_limits<double>::infinity();
    } else if (c == '-' || c == '.' || isDigit(c)) {
      a.kind = Arg::Kind::Number;
      a.number = number();
    } else if (isLetter(c)) {
      std::size_t start = pos_;
      std::string id = name();
      // "%f" writes these for non-finite values, so commands built with it may hold them.
      if (id == "Inf" || id == "NaN") {
        a.kind = Arg::Kind::Number;
        a.number = id == "Inf" ? std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::quiet_NaN();
      } else if (id == "gcbo") {
        a.kind = Arg::Kind::Gcbo;
      } else if (id == "gcbf") {
        a.kind = Arg::Kind::Gcbf;
      } else if (id == "gcf") {
        a.kind = Arg::Kind::Gcf;
      } else {
        pos_ = start;
        fail("only gcbo, gcbf, gcf, Inf and NaN may be named in an argument");
      }
    } else if (c == '[') {
      ++pos_;
      skipBlanks();
      if (atEnd() || peek() != ']') fail("only the empty [] is accepted");
      ++pos_;
      a.kind = Arg::Kind::Empty;
    } else {
      fail("unsupported argument");
    }
    // An argument ends at a blank, "," or ")"; anything else (an operator, an index, a call)
    // is a form this parser does not accept.
    if (!atEnd() && !isBlank(peek()) && peek() != ',' && peek() != ')')
      fail("unsupported argument");
    return a;
  }

  std::string quoted() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (atEnd()) fail("unterminated text");
      char c = s_[pos_++];
      if (c == '\'') {
        if (!atEnd() && peek() == '\'') {
          out.push_back('\'');
          ++pos_;
          continue;
        }
        return out;
      }
      if (c == '\n' || c == '\r') fail("unterminated text");
      out.push_back(c);
    }
  }

  // Decimal literal: [-] digits [. digits] [e [+-] digits], or [-] . digits [...].
  double number() {
    std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    std::size_t intDigits = digits();
    std::size_t fracDigits = 0;
    if (!atEnd() && peek() == '.') {
      ++pos_;
      fracDigits = digits();
    }
    if (intDigits == 0 && fracDigits == 0) fail("malformed number");
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
      if (digits() == 0) fail("malformed number");
    }
    std::string text(s_.substr(start, pos_ - start));
    // from_chars takes neither a leading "." nor "-.", so spell the zero out.
    std::string::size_type dot = text.find('.');
    if (intDigits == 0 && dot != std::string::npos) text.insert(dot, "0");
    double x = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (end != text.data() + text.size()) fail("malformed number");
    if (ec == std::errc::result_out_of_range) {
      // Overflow reads as an infinity, underflow as zero, like the run-time's reader.
      // The decimal order of the first non-zero digit plus the exponent tells which.
      bool neg = text[0] == '-';
      std::size_t e = text.find_first_of("eE");
      const std::string mant = text.substr(0, e);
      long order = 0;
      const std::size_t dotAt = std::min(mant.find('.'), mant.size());
      const std::size_t lead = mant.find_first_of("123456789");
      if (lead != std::string::npos)
        order =
            lead < dotAt ? static_cast<long>(dotAt - lead) - 1 : -static_cast<long>(lead - dotAt);
      if (e != std::string::npos) {
        long ex = 0;
        std::size_t k = e + 1;
        const bool exNeg = k < text.size() && text[k] == '-';
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        for (; k < text.size(); ++k) ex = std::min(ex * 10 + (text[k] - '0'), 1L << 40);
        order += exNeg ? -ex : ex;
      }
      bool tiny = order < 0;
      x = tiny ? (neg ? -0.0 : 0.0)
               : (neg ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity());
    }
    return x;
  }

  std::size_t digits() {
    std::size_t start = pos_;
    while (!atEnd() && isDigit(peek())) ++pos_;
    return pos_ - start;
  }

  std::string name() {
    std::size_t start = pos_;
    while (!atEnd() && isNameChar(peek())) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  [[noreturn]] void fail(const char* why) const {
    throw Error("Unsupported command string \"" + std::string(s_) + "\": " + why +
                    " at character " + std::to_string(pos_ + 1) + ".",
                "rt:unsupportedCommand");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

[[noreturn]] void undefined(const std::string& name) {
  throw Error("Undefined function or variable '" + name + "'.", "rt:undefinedFunction");
}

const std::function<void(const ValueList&)>* builtin(const std::string& name,
                                                     const CommandContext& ctx) {
  if (name == "set") return &ctx.set;
  if (name == "delete") return &ctx.del;
  if (name == "close") return &ctx.close;
  return nullptr;
}

bool callable(const std::string& name, const CommandContext& ctx) {
  const auto* hook = builtin(name, ctx);
  return (hook && *hook) || Registry::has(name);
}

Value argumentValue(const Arg& a, const CommandContext& ctx) {
  switch (a.kind) {
    case Arg::Kind::Number:
      return Value(a.number);
    case Arg::Kind::Text:
      return Value(a.text);
    case Arg::Kind::Gcbo:
      return ctx.gcbo;
    case Arg::Kind::Gcbf:
      return ctx.gcbf;
    case Arg::Kind::Gcf: {
      if (ctx.gcf) return ctx.gcf();
      ValueList r = Registry::feval("gcf", {}, 1);
      return r.empty() ? Value() : r.front();
    }
    case Arg::Kind::Empty:
      break;
  }
  return Value();
}

std::mutex& providerMutex() {
  static std::mutex m;
  return m;
}
CommandContextProvider& provider() {
  static CommandContextProvider p;
  return p;
}

}  // namespace

void evalCommand(std::string_view command, const CommandContext& context) {
  std::vector<Statement> program = Parser(command).parse();
  // Every name is checked before anything runs.
  for (const Statement& st : program) {
    if (!callable(st.name, context)) undefined(st.name);
    for (const Arg& a : st.args)
      if (a.kind == Arg::Kind::Gcf && !context.gcf && !Registry::has("gcf")) undefined("gcf");
  }
  for (const Statement& st : program) {
    ValueList args;
    args.reserve(st.args.size());
    for (const Arg& a : st.args) args.push_back(argumentValue(a, context));
    const auto* hook = builtin(st.name, context);
    if (hook && *hook) {
      (*hook)(args);
    } else {
      Registry::feval(st.name, args, 0);
    }
  }
}

void evalCommand(std::string_view command) {
  CommandContextProvider p;
  {
    std::lock_guard lock(providerMutex());
    p = provider();
  }
  evalCommand(command, p ? p() : CommandContext{});
}

CommandContextProvider setCommandContextProvider(CommandContextProvider p) {
  std::lock_guard lock(providerMutex());
  CommandContextProvider old = std::move(provider());
  provider() = std::move(p);
  return old;
}

void runCallback(const Value& callback, const ValueList& args, const CommandContext& context) {
  if (callback.isEmpty() && !callback.isFunction()) return;
  if (callback.isChar()) {
    evalCommand(callback.toString(), context);
    return;
  }
  if (callback.isFunction()) {
    callFunction(callback, args, 0);
    return;
  }
  if (callback.isCell()) {
    const Value& f = callback.cellAt0(0);
    if (f.isFunction() || (f.isString() && !f.isEmpty())) {
      ValueList all = args;
      for (std::size_t i = 1; i < callback.numel(); ++i) all.push_back(callback.cellAt0(i));
      callFunction(f, all, 0);
      return;
    }
  }
  throw Error("Invalid callback.");
}

}  // namespace rt
