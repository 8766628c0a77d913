#include "vokutils/options.h"

#include <cctype>

#include "runtime/console.h"

namespace pelmora {

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The matching of one name against the lower-cased list; `valid` gives the names as written.
const std::string& matchName(std::string_view name, const std::vector<std::string>& valid,
                             const std::vector<std::string>& lowerValid) {
  const std::string key = lowered(name);
  std::vector<std::size_t> hits;
  for (std::size_t k = 0; k < lowerValid.size(); ++k)
    if (lowerValid[k].compare(0, key.size(), key) == 0 && lowerValid[k].size() >= key.size())
      hits.push_back(k);
  if (hits.empty()) {
    rt::Console::line(std::string(33, '>'));
    rt::Console::line("Valid attributes:");
    rt::Console::line(std::string(17, '='));
    for (const auto& v : valid) rt::Console::line(v);
    rt::Console::line(std::string(33, '<'));
    throw rt::Error("Invalid attribute: " + key);
  }
  if (hits.size() > 1) {
    rt::Console::line("Matching attributes:");
    for (std::size_t k : hits) rt::Console::line(valid[k]);
    throw rt::Error("Ambiguous attribute value: " + key);
  }
  return valid[hits.front()];
}

std::vector<std::string> loweredList(const std::vector<std::string>& valid) {
  std::vector<std::string> out;
  out.reserve(valid.size());
  for (const auto& v : valid) out.push_back(lowered(v));
  return out;
}

bool isRecord(const rt::Value& v) {
  return v.isStruct() && v.numel() == 1;
}

}  // namespace

std::string getproperty(std::string_view name, const std::vector<std::string>& validProps) {
  return matchName(name, validProps, loweredList(validProps));
}

rt::Value varargin2struct(rt::Value S, const std::vector<std::string>& validProps,
                          const rt::ValueList& pairs) {
  if (pairs.size() % 2 != 0) throw rt::Error("missing attrribute");
  if (pairs.empty()) return S;
  if (!S.isStruct() && S.isEmpty()) S = rt::Value::record({});
  const std::vector<std::string> lowerValid = loweredList(validProps);
  rt::Value out = S;  // the caller's record stays as it was when a name fails
  for (std::size_t k = 0; k < pairs.size(); k += 2) {
    const std::string& field = matchName(pairs[k].toString(), validProps, lowerValid);
    out.setField(field, pairs[k + 1]);
  }
  return out;
}

rt::Value copystructure(const rt::Value& copyfrom, rt::Value copyto) {
  if (copyfrom.isEmpty()) return copyto;
  // Record arrays and non-records are taken whole: the stored value wins.
  if (!isRecord(copyfrom) || !isRecord(copyto)) return copyfrom;
  const rt::Value& from = copyfrom;
  const auto& names = from.fieldNames();
  for (std::size_t f = 0; f < names.size(); ++f) {
    const rt::Value& source = from.fieldAt0(0, f);
    if (isRecord(source) && copyto.isField(names[f]) && isRecord(copyto.field(names[f]))) {
      rt::Value merged = copystructure(source, copyto.field(names[f]));
      copyto.setField(names[f], std::move(merged));
    } else {
      copyto.setField(names[f], source);
    }
  }
  return copyto;
}

rt::ValueList withProps(const rt::Value& set, rt::ValueList more) {
  rt::ValueList args;
  if (set.isStruct())
    for (const std::string& n : set.fieldNames()) {
      args.emplace_back(n);
      args.push_back(set.field(n));
    }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace pelmora
