// Deterministic mutations by value of a stored record, for the hostile-value corpora: every
// field (inside nested records and the first element of record arrays) replaced by the values
// that decode correctly but that no writer of ours stores there. Header-only.
//
//   for (const testkit::Mutant& m : testkit::valueMutations(ud, "ud"))
//     check(m.what, m.value);   // m.what: "ud.siminput.stdlocerr = NaN"
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace testkit {

struct Mutant {
  std::string what;
  rt::Value value;
};

namespace mutation_detail {

inline void replaceAt(rt::Value& root, const std::vector<std::string>& path, std::size_t depth,
                      const rt::Value& v) {
  if (depth + 1 == path.size()) {
    root.setField(path[depth], v);
    return;
  }
  replaceAt(root.fieldMut(path[depth]), path, depth + 1, v);
}

inline void removeAt(rt::Value& root, const std::vector<std::string>& path, std::size_t depth) {
  if (depth + 1 == path.size()) {
    root.removeField(path[depth]);
    return;
  }
  removeAt(root.fieldMut(path[depth]), path, depth + 1);
}

inline std::string joined(const std::string& name, const std::vector<std::string>& path) {
  std::string s = name;
  for (const std::string& p : path) s += "." + p;
  return s;
}

// The replacements of one stored value.
inline std::vector<std::pair<std::string, rt::Value>> replacements(const rt::Value& v) {
  std::vector<std::pair<std::string, rt::Value>> out;
  const bool numeric = (v.isNumeric() || v.isLogical()) && !v.isSparse();
  if (numeric && !v.isEmpty()) {
    const double specials[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 2147483648.0, -1};
    const char* names[] = {"NaN", "Inf", "-Inf", "1e308", "-1e308", "2^31", "-1"};
    for (int k = 0; k < 7; ++k) {
      rt::Value d = v.as(rt::ClassId::Double);
      d.setNumAt0(0, specials[k]);
      out.push_back({std::string(names[k]) + " first", d});
      if (v.numel() > 1) {
        rt::Value e = v.as(rt::ClassId::Double);
        e.setNumAt0(v.numel() - 1, specials[k]);
        out.push_back({std::string(names[k]) + " last", e});
      }
    }
    if (v.numel() == 1)
      out.push_back({"three numbers", rt::Value::row({v.numAt0(0), v.numAt0(0), v.numAt0(0)})});
    if (v.ndims() == 2 && v.rows() != v.cols() && v.numel() > 1) {
      rt::Value t = rt::Value::zeros(v.cols(), v.rows());
      const rt::Value d = v.as(rt::ClassId::Double);
      for (std::size_t r = 0; r < v.rows(); ++r)
        for (std::size_t c = 0; c < v.cols(); ++c)
          t.setNumAt0(r * v.cols() + c, d.numAt0(c * v.rows() + r));
      out.push_back({"transposed", t});
    }
    out.push_back({"a text", rt::Value("x")});
    out.push_back({"a cell", rt::Value::cellRow({v})});
  } else if (v.isChar()) {
    out.push_back({"a number", rt::Value(1)});
    out.push_back({"a cell", rt::Value::cellRow({v})});
    out.push_back({"two rows", rt::Value::charMatrix({"ab", "cd"})});
  } else if (v.isStruct()) {
    out.push_back({"a number", rt::Value(1)});
    out.push_back({"a text", rt::Value("x")});
  }
  if (!v.isEmpty()) out.push_back({"empty", rt::Value()});
  return out;
}

inline void walk(const rt::Value& root, const rt::Value& here, const std::string& name,
                 std::vector<std::string>& path, int depth, std::vector<Mutant>& out) {
  if (!here.isStruct() || here.numel() < 1 || depth > 4) return;  // arrays: their first element
  {
    rt::Value m = root;
    if (path.empty())
      m.setField("extra_field", rt::Value(1));
    else
      replaceAt(m, path, 0, [&] {
        rt::Value r = here;
        r.setField("extra_field", rt::Value(1));
        return r;
      }());
    out.push_back({joined(name, path) + " with an extra field", m});
  }
  for (const std::string& f : here.fieldNames()) {
    path.push_back(f);
    const rt::Value& v = here.field(f);
    for (auto& [what, value] : replacements(v)) {
      rt::Value m = root;
      replaceAt(m, path, 0, value);
      out.push_back({joined(name, path) + " = " + what, m});
    }
    rt::Value gone = root;
    removeAt(gone, path, 0);
    out.push_back({joined(name, path) + " missing", gone});
    walk(root, v, name, path, depth + 1, out);
    path.pop_back();
  }
}

}  // namespace mutation_detail

// Every mutation of `record` (a 1x1 record), named by its field path under `name`.
inline std::vector<Mutant> valueMutations(const rt::Value& record, const std::string& name) {
  std::vector<Mutant> out;
  std::vector<std::string> path;
  mutation_detail::walk(record, record, name, path, 0, out);
  return out;
}

}  // namespace testkit
