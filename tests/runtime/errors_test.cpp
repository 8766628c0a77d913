#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>

#include "runtime/console.h"
#include "runtime/value.h"

namespace {

TEST(ErrorsTest, FormattedRaiseFillsTheMessage) {
  try {
    rt::raise("Variabele %s niet aanwezig in file %s", "S", "a.bin");
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_STREQ(e.what(), "Variabele S niet aanwezig in file a.bin");
    EXPECT_EQ(e.identifier(), "");
  }
}

TEST(ErrorsTest, MessagesKeepTheTextAfterANulCharacter) {
  using namespace std::string_literals;
  const std::string name = "a\0b.txt"s;
  try {
    rt::raise("File %s could not be opened for reading", name);
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.message(), "File a\0b.txt could not be opened for reading"s);
    EXPECT_EQ(rt::errorMessage(), "File a\0b.txt could not be opened for reading"s);
    EXPECT_EQ(rt::lasterr(), "File a\0b.txt could not be opened for reading"s);
  }
}

TEST(ErrorsTest, ANaNTestedAsLogicalNamesWhatTheCallerKnows) {
  const rt::Value nan(std::numeric_limits<double>::quiet_NaN());
  try {
    nan.isTrue("variable ok in file run.mat");
    FAIL();
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.message(), "NaN's cannot be converted to logicals. (variable ok in file run.mat)");
  }
  EXPECT_THROW(nan.isTrue(), rt::Error);
  EXPECT_TRUE(rt::Value(2.0).isTrue("x"));
  EXPECT_FALSE(rt::Value(0.0).isTrue("x"));
}

TEST(ErrorsTest, CaughtMessagesBecomeTheLastError) {
  rt::setLasterr("");
  EXPECT_EQ(rt::lasterr(), "");
  struct Case {
    std::exception_ptr e;
    const char* message;
  } cases[] = {
      {std::make_exception_ptr(rt::Error("Keyword \"x\" not recognized", "opt:kw")),
       "Keyword \"x\" not recognized"},
      {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
      {std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
      {std::make_exception_ptr(42), "Unknown error."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::errorMessage(c.e), c.message);
    EXPECT_EQ(rt::lasterr(), c.message);
  }
  rt::errorMessage(cases[0].e);
  EXPECT_EQ(rt::lasterrIdentifier(), "opt:kw");
}

}  // namespace
