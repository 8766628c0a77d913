#include "network/netconst.h"

namespace pelmora {

rt::Value tolvaconstantes() {
  rt::Value rand = rt::Value::record(
      {{"EVENT", 1}, {"SEIZOEN", 10}, {"ROADWORK", 100}, {"WEER", 1000}, {"ACCIDENT", 10000}});
  return rt::Value::record({{"MINSPEED", 0.1},
                            {"LARGETIME", 120},
                            {"ACCESSEGRESS", -1},
                            {"FIXTT", -2},
                            {"LNKLEN", static_cast<double>(LNKLEN)},
                            {"LNKTYPE", static_cast<double>(LNKTYPE)},
                            {"LNKTIME", static_cast<double>(LNKTIME)},
                            {"LNKCAP", static_cast<double>(LNKCAP)},
                            {"LNKLANE", static_cast<double>(LNKLANE)},
                            {"LNKCAT", static_cast<double>(LNKCAT)},
                            {"FWLINK", 1},
                            {"BWLINK", 2},
                            {"ACCESS", 3},
                            {"EGRESS", 4},
                            {"RAND", rand}});
}

NetConstants NetConstants::fromRecord(const rt::Value& C) {
  NetConstants k;
  auto num = [&](const char* name) { return C.field(name).scalarValue(); };
  auto col = [&](const char* name) { return static_cast<int>(num(name)); };
  k.MINSPEED = num("MINSPEED");
  k.LARGETIME = num("LARGETIME");
  k.ACCESSEGRESS = num("ACCESSEGRESS");
  k.FIXTT = num("FIXTT");
  k.LNKLEN = col("LNKLEN");
  k.LNKTYPE = col("LNKTYPE");
  k.LNKTIME = col("LNKTIME");
  k.LNKCAP = col("LNKCAP");
  k.LNKLANE = col("LNKLANE");
  k.LNKCAT = col("LNKCAT");
  k.FWLINK = num("FWLINK");
  k.BWLINK = num("BWLINK");
  k.ACCESS = num("ACCESS");
  k.EGRESS = num("EGRESS");
  return k;
}

rt::Value emptynetwork() {
  return rt::Value::record({{"nds", rt::Value()},
                            {"lnks", rt::Value()},
                            {"origs", rt::Value()},
                            {"destis", rt::Value()},
                            {"simresult", rt::Value()},
                            {"networkdens", rt::Value()}});
}

}  // namespace pelmora
