#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/registry.h"

namespace {

using rt::CommandContext;
using rt::Registry;
using rt::Value;
using rt::ValueList;

// Writes a call as name(arg,arg) with numbers in %g-like form, texts quoted and [] for empty.
std::string describe(const std::string& name, const ValueList& args) {
  std::ostringstream o;
  o.precision(17);
  o << name << "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) o << ",";
    const Value& a = args[i];
    if (a.isChar())
      o << "'" << a.toString() << "'";
    else if (a.isEmpty())
      o << "[]";
    else
      o << a.scalarValue();
  }
  o << ")";
  return o.str();
}

// Registers the functions that callback strings name, and context hooks, all writing into one
// call log.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"zoomtool", "linedit", "rbline", "linkinfo", "probeconstant", "vokresize",
                          "nodeinfo", "func_shiftlnk"}) {
      std::string name = n;
      Registry::add(name, -1, -1, [this, name](const ValueList& args, int) {
        log.push_back(describe(name, args));
        return ValueList{};
      });
    }
    ctx.gcbo = Value(12.5);
    ctx.gcbf = Value(3);
    ctx.gcf = [this] {
      log.push_back("gcf");
      return Value(4);
    };
    ctx.set = [this](const ValueList& a) { log.push_back(describe("set", a)); };
    ctx.del = [this](const ValueList& a) { log.push_back(describe("delete", a)); };
    ctx.close = [this](const ValueList& a) { log.push_back(describe("close", a)); };
  }
  void TearDown() override {
    for (const char* n : {"zoomtool", "linedit", "rbline", "linkinfo", "probeconstant", "vokresize",
                          "nodeinfo", "func_shiftlnk"})
      Registry::remove(n);
  }
  std::string run(const std::string& command) {
    log.clear();
    rt::evalCommand(command, ctx);
    std::string all;
    for (const auto& l : log) all += (all.empty() ? "" : " ") + l;
    return all;
  }

  std::vector<std::string> log;
  CommandContext ctx;
};

TEST_F(CommandTest, InstalledFormsCallWithTheRightArguments) {
  struct Case {
    const char* command;
    const char* calls;
  } cases[] = {
      {"zoomtool(14);", "zoomtool(14)"},
      {"linedit deleteline;", "linedit('deleteline')"},
      {"rbline(2);", "rbline(2)"},
      {"linkinfo('CLOSE')", "linkinfo('CLOSE')"},
      {"probeconstant(1);", "probeconstant(1)"},
      {"vokresize", "vokresize()"},
      {"vokresize;", "vokresize()"},
      {"func_shiftlnk()", "func_shiftlnk()"},
      {"rbline(0),set(gcbo,'lab','Xmovie','callb','zoomtool(14)'),set(gcbf,'pointer','crossh')",
       "rbline(0) set(12.5,'lab','Xmovie','callb','zoomtool(14)') set(3,'pointer','crossh')"},
      {"delete(gcbo);", "delete(12.5)"},
      {"close(gcf)", "gcf close(4)"},
      {"close", "close()"},
      {"  zoomtool ( 14 ) ;  rbline(2) ", "zoomtool(14) rbline(2)"},
      {"nodeinfo(-1.5, 2e3, .25, -3.5E-2, 7.)", "nodeinfo(-1.5,2000,0.25,-0.035000000000000003,7)"},
      {"linkinfo('it''s', '')", "linkinfo('it's','')"},
      {"zoomtool([], [ ])", "zoomtool([],[])"},
      // What "%s,%f,%f);" makes of a range selector's command.
      {"zoomtool(15,100.000000,250.500000);", "zoomtool(15,100,250.5)"},
      {"func_shiftlnk(-12.500000,Inf);", "func_shiftlnk(-12.5,inf)"},
      {"func_shiftlnk(-Inf,NaN)", "func_shiftlnk(-inf,nan)"},
      {"linedit add node", "linedit('add','node')"},
      {"rbline(1);;rbline(2);", "rbline(1) rbline(2)"},
      {"", ""},
      {" ; ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), c.calls);
  }
}

TEST_F(CommandTest, ArgumentsHaveTheRunTimeClasses) {
  ValueList got;
  Registry::add("probe_args", -1, 0, [&](const ValueList& a, int) {
    got = a;
    return ValueList{};
  });
  rt::evalCommand("probe_args(3, 'ab', [])", ctx);
  Registry::remove("probe_args");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].isDouble() && got[0].isScalar());
  EXPECT_TRUE(got[1].isChar());
  EXPECT_EQ(got[1].cols(), 2u);
  EXPECT_TRUE(got[2].isDouble() && got[2].isEmpty());
}

TEST_F(CommandTest, UnknownNameRaisesAndRunsNothing) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"nosuchfn(1)", "Undefined function or variable 'nosuchfn'."},
      {"zoomtool(1); nosuchfn", "Undefined function or variable 'nosuchfn'."},
      {"nosuchfn word", "Undefined function or variable 'nosuchfn'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    log.clear();
    try {
      rt::evalCommand(c.command, ctx);
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(CommandTest, BuiltinsWithoutHooksNeedARegisteredFunction) {
  CommandContext bare;
  EXPECT_THROW(rt::evalCommand("delete(gcbo)", bare), rt::Error);
  EXPECT_THROW(rt::evalCommand("zoomtool(gcf)", bare), rt::Error);
  EXPECT_EQ(log.size(), 0u);
  Registry::add("delete", 1, 0, [this](const ValueList& a, int) {
    log.push_back(describe("registered_delete", a));
    return ValueList{};
  });
  rt::evalCommand("delete(gcbo)", bare);
  Registry::remove("delete");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "registered_delete([])");
}

TEST_F(CommandTest, OtherFormsAreRejectedBeforeAnythingRuns) {
  const char* rejected[] = {
      "zoomtool(1+2)",  // operator
      "x = 3",          // assignment
      "x=3",
      "zoomtool(rbline(2))",  // nested call
      "zoomtool(x)",          // variable other than gcbo/gcbf/gcf
      "zoomtool([1 2])",      // brackets other than []
      "zoomtool({})",
      "zoomtool(1)(2)",  // index of a result
      "zoomtool(1",      // unbalanced
      "zoomtool 1)",
      "zoomtool('abc)",  // unterminated text
      "zoomtool(1,)",    // missing argument
      "zoomtool(,1)",
      "zoomtool(1 2)",
      "zoomtool(--1)",
      "zoomtool(-Infinity)",
      "zoomtool(- 1)",
      "zoomtool(inf)",
      "zoomtool(1e)",
      "zoomtool(-)",
      "zoomtool(.)",
      "zoomtool(0x10)",
      "zoomtool(1.2.3)",
      "zoomtool(gcbo.tag)",  // field of an object
      "zoomtool(gcbo(1))",
      "rbline(0) zoomtool(1)",  // statements not separated
      "a.b(1)",                 // field call
      "zoomtool(1); rbline(2) % comment",
      "[a, b] = zoomtool(1)",
      "1",
      "'text'",
      "zoomtool -in",  // command words are plain words
      "linedit 'deleteline'",
      "linedit(deleteline",
      "rbline(2)'",
      "eval('rbline(2)')",  // unknown, and never evaluated
      "zoomtool(\"14\")",
      "zoomtool(14)\x01",
  };
  for (const char* command : rejected) {
    SCOPED_TRACE(command);
    log.clear();
    EXPECT_THROW(rt::evalCommand(command, ctx), rt::Error);
    EXPECT_TRUE(log.empty()) << log.front();
  }
}

TEST_F(CommandTest, RejectionNamesTheStringAndPosition) {
  try {
    rt::evalCommand("zoomtool(1+2)", ctx);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unsupported command string \"zoomtool(1+2)\": unsupported argument at character "
              "11.");
  }
}

TEST_F(CommandTest, ProviderSuppliesTheContextOfTheSimpleForm) {
  auto old = rt::setCommandContextProvider([this] { return ctx; });
  log.clear();
  rt::evalCommand("delete(gcbo)");
  rt::setCommandContextProvider(old);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "delete(12.5)");
  // Without a provider the context is empty: gcbo is [] and no built-in hook exists.
  log.clear();
  rt::evalCommand("zoomtool(gcbo)");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "zoomtool([])");
}

TEST_F(CommandTest, OverflowingLiteralsReadAsInfinityOrZero) {
  ValueList got;
  Registry::add("probe_args", -1, 0, [&](const ValueList& a, int) {
    got = a;
    return ValueList{};
  });
  // Underflow without an exponent ("0.000...01") and a mantissa that moves the order across
  // the limit read by their size, not by the sign of the exponent.
  const std::string zeros(400, '0');
  rt::evalCommand("probe_args(1e999, -1e999, 1e-999, 0." + zeros + "1, -." + zeros +
                      "5, 0.0001e-999, 0.00001e1000, 1" + zeros + ", 1" + zeros + "e-800)",
                  ctx);
  Registry::remove("probe_args");
  ASSERT_EQ(got.size(), 9u);
  const double inf = std::numeric_limits<double>::infinity();
  const double want[] = {inf, -inf, 0, 0, -0.0, 0, inf, inf, 0};
  for (std::size_t k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].scalarValue(), want[k]);
  }
  EXPECT_TRUE(std::signbit(got[4].scalarValue()));
}

}  // namespace
