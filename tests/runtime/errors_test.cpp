#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "runtime/console.h"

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
