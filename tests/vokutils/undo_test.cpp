#include "vokutils/undo.h"

#include <gtest/gtest.h>

#include "runtime/dates.h"
#include "runtime/globals.h"
#include "runtime/registry.h"
#include "runtime/substruct.h"
#include "testdata/gfx_session.h"

namespace {

using pelmora::vokflush;
using pelmora::voksubsasgn;
using pelmora::vokundoobj;
using rt::Chain;
using rt::Subscript;
using rt::Value;

Chain path(std::initializer_list<const char*> names) {
  Chain c;
  for (const char* n : names) c.push_back(Subscript::field(n));
  return c;
}

// The readable form "a.b" of each chain in a cell array of chain values.
std::vector<std::string> names(const Value& paths) {
  std::vector<std::string> out;
  for (const Chain& c : rt::chainsOf(paths)) {
    std::string s;
    for (const auto& sub : c) s += (s.empty() ? "" : ".") + sub.name;
    out.push_back(s);
  }
  return out;
}

// A display function that records its calls.
struct Shown {
  std::vector<Value> data;
  std::vector<std::vector<std::string>> paths;
  bool fail = false;
  Value ref() {
    return rt::functionRef("show", [this](const rt::ValueList& a, int) -> rt::ValueList {
      if (fail) throw rt::Error("display failed");
      data.push_back(a.at(0));
      paths.push_back(names(a.at(1)));
      return {};
    });
  }
};

const Value& hist(const Value& s) {
  return s.field("undoredodata").field("history");
}
double current(const Value& s) {
  return s.field("undoredodata").field("current").scalarValue();
}
std::vector<double> groups(const Value& s) {
  std::vector<double> g;
  const Value& h = hist(s);
  if (h.isStruct())
    for (std::size_t k = 1; k <= h.numel(); ++k) g.push_back(h.field("groupID", k).scalarValue());
  return g;
}
std::size_t queued(const Value& s) {
  return s.field("undoredodata").field("queued").numel();
}

Value set(const Value& s, const char* field, double x, double newgroup, double drawnow = 1) {
  return voksubsasgn(s, path({field}), Value(x),
                     {Value("new"), Value(newgroup), Value("draw"), Value(drawnow)});
}

TEST(UndoStoreTest, MakesAStoreWithItsDefaultsAndOptions) {
  rt::ClockOverride clock([] { return 731000.5; });
  const Value data = Value::record({{"a", Value(1)}});
  const Value s = vokundoobj(data, {Value("backupf"), Value("x.tmp"), Value("DISP"), Value("f")});
  EXPECT_EQ(s.fieldNames(),
            (std::vector<std::string>{"undoredodata", "data", "comitted", "timeoflastbackup",
                                      "backupfile", "backupinterval", "displayfunction",
                                      "storehandle", "storefield"}));
  EXPECT_EQ(s.field("undoredodata").fieldNames(),
            (std::vector<std::string>{"history", "current", "queued", "initialdata"}));
  EXPECT_TRUE(hist(s).isDouble() && hist(s).isEmpty());
  EXPECT_TRUE(s.field("undoredodata").field("queued").isCell());
  EXPECT_TRUE(rt::isequal(s.field("undoredodata").field("initialdata"), data));
  EXPECT_EQ(s.field("comitted").scalarValue(), 1);
  EXPECT_EQ(s.field("timeoflastbackup").scalarValue(), 731000.5);
  EXPECT_EQ(s.field("backupfile").toString(), "x.tmp");
  EXPECT_DOUBLE_EQ(s.field("backupinterval").scalarValue(), 5.0 / 1440);
  EXPECT_EQ(s.field("displayfunction").toString(), "f");
  // A store given to the constructor is taken as it stands.
  const Value again = vokundoobj(s, {Value("comitted"), Value(0)});
  EXPECT_EQ(again.field("comitted").scalarValue(), 0);
  EXPECT_EQ(again.field("backupfile").toString(), "x.tmp");
  EXPECT_EQ(pelmora::vokiscommitted(pelmora::voksetcommitted(again)), 1);
}

TEST(UndoStoreTest, StoreHandleAndFieldGoTogether) {
  struct Case {
    rt::ValueList pairs;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{Value("storehandle"), Value(3)}, "\"storefield\" property missing"},
      {{Value("storefield"), Value("ud")}, "\"storehandle\" property missing"},
      {{Value("storeh"), Value(3), Value("storef"), Value("ud")}, nullptr},
  };
  for (const Case& c : cases) {
    if (c.error == nullptr) {
      EXPECT_EQ(vokundoobj(Value(1), c.pairs).field("storefield").toString(), "ud");
      continue;
    }
    try {
      vokundoobj(Value(1), c.pairs);
      ADD_FAILURE() << c.error;
    } catch (const rt::Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(UndoStoreTest, GroupNumbersFollowNewgroupAndTheCurrentStep) {
  gfxkit::Session session;
  Value s = voksubsasgn(Value::record({{"a", Value(0)}}), path({"a"}), Value(1),
                        {Value("newgroup"), Value(0)});
  EXPECT_TRUE(
      rt::isequal(s.field("undoredodata").field("initialdata"), Value::record({{"a", Value(0)}})));
  EXPECT_EQ(groups(s), (std::vector<double>{1}));
  EXPECT_EQ(s.field("comitted").scalarValue(), 0);
  s = set(s, "a", 2, 1);
  s = set(s, "b", 3, 0);
  s = set(s, "a", 4, 1);
  EXPECT_EQ(groups(s), (std::vector<double>{1, 2, 2, 3}));
  EXPECT_EQ(current(s), 4);

  // newgroup 0 after an undo joins the current group; the redo tail goes.
  Value u = pelmora::vokundo(s);
  u = set(u, "c", 5, 0);
  EXPECT_EQ(groups(u), (std::vector<double>{1, 2, 2, 2}));
  EXPECT_EQ(hist(u).field("ind", 4).field("subs").toString(), "c");

  // After everything is undone a step starts group 1 and replaces the history.
  Value none = pelmora::vokundo(s, 10);
  EXPECT_EQ(current(none), 0);
  none = set(none, "z", 9, 1);
  EXPECT_EQ(groups(none), (std::vector<double>{1}));
  EXPECT_EQ(hist(none).field("ind").field("subs").toString(), "z");
}

TEST(UndoStoreTest, DisplayGetsTheNewDataAndTheQueue) {
  gfxkit::Session session;
  Shown shown;
  Value s = vokundoobj(Value::record({{"a", Value(0)}}), {Value("disp"), shown.ref()});
  s = set(s, "a", 1, 1, 0);
  s = set(s, "b", 2, 0, 0);
  EXPECT_TRUE(shown.data.empty());
  EXPECT_EQ(queued(s), 2u);
  s = set(s, "c", 3, 0, 1);
  ASSERT_EQ(shown.data.size(), 1u);
  EXPECT_EQ(shown.paths[0], (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(shown.data[0].field("c").scalarValue(), 3);
  EXPECT_EQ(queued(s), 0u);

  // A failing display leaves the caller's store as it was.
  shown.fail = true;
  const Value before = s;
  EXPECT_THROW(set(s, "d", 4, 1), rt::Error);
  EXPECT_TRUE(rt::isequal(s, before));
  EXPECT_FALSE(s.field("data").isField("d"));

  // The option's display function serves a store without one.
  Shown option;
  Value plain = voksubsasgn(Value(), path({"x"}), Value(1), {Value("disp"), option.ref()});
  ASSERT_EQ(option.paths.size(), 1u);
  EXPECT_EQ(option.paths[0], (std::vector<std::string>{"x"}));
}

TEST(UndoStoreTest, QueueWithoutADisplayFunction) {
  gfxkit::Session session;
  // drawnow 1 and no display function anywhere: the queue is emptied.
  Value s = set(Value::record({}), "a", 1, 1, 1);
  EXPECT_EQ(queued(s), 0u);
  // vokflush with no display function keeps the queue.
  s = set(s, "b", 2, 1, 0);
  EXPECT_EQ(queued(vokflush(s)), 1u);
  EXPECT_EQ(queued(vokflush(s, path({"extra"}))), 1u);

  // vokflush with current 0 does nothing, even with a display function and a queue.
  Shown shown;
  Value t = vokundoobj(Value::record({}), {Value("displayfunction"), shown.ref()});
  t = set(t, "a", 1, 1, 0);
  t = pelmora::vokundo(t);
  shown.data.clear();
  shown.paths.clear();
  EXPECT_EQ(queued(t), 1u);
  const Value f = vokflush(t, path({"extra"}));
  EXPECT_TRUE(shown.data.empty());
  EXPECT_EQ(queued(f), 1u);
}

TEST(UndoStoreTest, FlushUsesTheCurrentStepsDisplayAndQueuesExtra) {
  gfxkit::Session session;
  Shown shown;
  Value s = voksubsasgn(Value::record({}), path({"a"}), Value(1),
                        {Value("disp"), shown.ref(), Value("drawnow"), Value(0)});
  s = vokflush(s, path({"extra"}));
  ASSERT_EQ(shown.paths.size(), 1u);
  EXPECT_EQ(shown.paths[0], (std::vector<std::string>{"a", "extra"}));
  EXPECT_EQ(queued(s), 0u);
}

TEST(UndoStoreTest, AnAssignmentTheChainRefusesLeavesTheStore) {
  gfxkit::Session session;
  const Value s = vokundoobj(Value::record({{"a", Value(1)}}));
  const Chain bad = {Subscript::field("a"), Subscript::brace({rt::IndexEntry(2)})};
  EXPECT_THROW(voksubsasgn(s, bad, Value(3)), rt::Error);
  EXPECT_EQ(current(s), 0);
}

TEST(CommitStateTest, ChangesAndSavesAgainstTheCommitTime) {
  gfxkit::Session session;
  double t = 732000.25;
  rt::ClockOverride clock([&] { return t; });
  rt::Globals::set("timeofcommit", Value(t));
  Shown shown;
  const Value ws = Value::record({{"timeofchange", Value(t)}, {"x", Value(0)}});
  Value s = vokundoobj(ws, {Value("displayfunction"), shown.ref()});
  EXPECT_EQ(pelmora::vokcheck(s.field("data").field("timeofchange").scalarValue(), "check"), 0);

  // The first change after a save adds the time stamp to its group, a second change nothing.
  t += 0.01;
  s = set(s, "x", 1, 1, 0);
  s = pelmora::vokcheck(s, "change", false, false);
  EXPECT_EQ(groups(s), (std::vector<double>{1, 1}));
  EXPECT_EQ(s.field("data").field("timeofchange").scalarValue(), t);
  EXPECT_TRUE(shown.data.empty());
  s = vokflush(s);
  EXPECT_EQ(shown.paths.back(), (std::vector<std::string>{"x", "timeofchange"}));
  EXPECT_EQ(pelmora::vokcheck(s.field("data").field("timeofchange").scalarValue(), "check"), 1);
  t += 0.01;
  s = set(s, "x", 2, 0, 0);
  s = pelmora::vokcheck(s, "change", false, false);
  EXPECT_EQ(groups(s), (std::vector<double>{1, 1, 1}));

  // A save: the labelled step in a new group, shown at once.
  t += 0.01;
  const double saved = t;
  shown.paths.clear();
  s = pelmora::vokcheck(s, "reset");
  EXPECT_EQ(groups(s), (std::vector<double>{1, 1, 1, 2}));
  EXPECT_EQ(hist(s).field("menustring", 4).toString(),
            "Data bewaard (undo/redo niet van toepassing)");
  EXPECT_EQ(rt::Globals::get("timeofcommit").scalarValue(), saved);
  ASSERT_EQ(shown.paths.size(), 1u);  // with the change still queued
  EXPECT_EQ(shown.paths[0], (std::vector<std::string>{"x", "timeofchange"}));

  t += 0.01;
  s = set(s, "x", 3, 1, 0);
  s = pelmora::vokcheck(s, "change", false, false);
  EXPECT_EQ(groups(s), (std::vector<double>{1, 1, 1, 2, 3, 3}));
  auto state = [](const Value& st) {
    return pelmora::vokcheck(st.field("data").field("timeofchange"), "check").scalarValue();
  };
  EXPECT_EQ(state(s), 1);
  s = pelmora::vokundo(s);
  EXPECT_EQ(state(s), 0);
  s = pelmora::vokundo(s);
  EXPECT_EQ(state(s), -1);
  s = pelmora::vokredo(s);
  EXPECT_EQ(state(s), 0);

  // A failing display during the save leaves the commit time as it was.
  shown.fail = true;
  t += 0.01;
  EXPECT_THROW(pelmora::vokcheck(s, "reset"), rt::Error);
  EXPECT_EQ(rt::Globals::get("timeofcommit").scalarValue(), saved);
  rt::Globals::clear("timeofcommit");
}

}  // namespace
