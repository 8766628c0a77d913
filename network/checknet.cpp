#include "network/checknet.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "network/area.h"
#include "network/netconst.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "vokutils/console_log.h"
#include "vokutils/lists.h"

namespace pelmora {

namespace {

using Rows = std::vector<std::vector<double>>;

// Number rows as aligned text: every column right-aligned to its widest entry, columns two
// blanks apart.
std::vector<std::string> numberRows(const Rows& rows) {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> width;
  for (const auto& r : rows) {
    cells.emplace_back();
    for (std::size_t c = 0; c < r.size(); ++c) {
      cells.back().push_back(rt::num2str(r[c]));
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], cells.back().back().size());
    }
  }
  std::vector<std::string> out;
  for (const auto& r : cells) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (c) line += "  ";
      line += std::string(width[c] - r[c].size(), ' ') + r[c];
    }
    out.push_back(line);
  }
  return out;
}

// The repeated values of a list, each once, ascending.
std::vector<double> repeated(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::vector<double> out;
  for (std::size_t k = 0; k + 1 < v.size(); ++k)
    if (v[k] == v[k + 1] && (out.empty() || out.back() != v[k])) out.push_back(v[k]);
  return out;
}

Rows singleColumn(const std::vector<double>& v) {
  Rows r;
  for (double d : v) r.push_back({d});
  return r;
}

rt::Value indexColumn(const std::vector<std::size_t>& pos) {
  rt::Value out = rt::Value::zeros(pos.size(), 1);
  for (std::size_t k = 0; k < pos.size(); ++k) out.setNumAt0(k, static_cast<double>(pos[k]));
  return out;
}

struct Style {
  std::function<void(const std::string&)> out;
  const char* originsMissing;
  const char* destinationsMissing;
  const char* endHeading;
  std::string endSeparator;
  bool bothEnds;  // links with a missing end listed with both node IDs, through real2str
};

NetCheck check(const Style& st, const rt::Value& nds, const rt::Value& lnks,
               const std::optional<rt::Value>& origs, const std::optional<rt::Value>& destis,
               const std::optional<rt::Value>& OD) {
  const std::string sep(15, '=');
  NetCheck r;
  const auto block = [&](std::initializer_list<std::string> head,
                         const std::vector<std::string>& list) {
    for (const auto& h : head) st.out(h);
    for (const auto& l : list) st.out(l);
    r.errorcode = 1;
  };

  const std::size_t N = nds.rows();
  std::vector<double> nodeIds;
  for (std::size_t i = 0; i < N; ++i) nodeIds.push_back(nds.numAt0(i));

  // Test 1: node IDs.
  const std::vector<double> dupNodes = repeated(nodeIds);
  if (!dupNodes.empty())
    block({"Checking node IDs ...", "The following node IDs are not unique:", "Node_ID", sep},
          numberRows(singleColumn(dupNodes)));
  r.str = rt::Value::str("");
  r.a_nd_ptr = rt::Value();
  r.b_nd_ptr = rt::Value();

  // Tests 2 to 5: links.
  const std::size_t L = lnks.rows();
  if (L > 0) {
    if (lnks.cols() < LNKLEN) throw rt::Error("Index exceeds matrix dimensions.");
    std::vector<double> id(L), a(L), b(L), len(L);
    for (std::size_t k = 0; k < L; ++k) {
      id[k] = lnks.numAt0(colStart(LNKID, L) + k);
      a[k] = lnks.numAt0(colStart(LNKFROM, L) + k);
      b[k] = lnks.numAt0(colStart(LNKTO, L) + k);
      len[k] = lnks.numAt0(colStart(LNKLEN, L) + k);
    }
    const std::vector<std::size_t> ap = is_in(a, nodeIds), bp = is_in(b, nodeIds);
    r.a_nd_ptr = indexColumn(ap);
    r.b_nd_ptr = indexColumn(bp);
    const auto missingEnds = [&](const std::vector<std::size_t>& ptr,
                                 const std::vector<double>& end) {
      Rows rows;
      for (std::size_t k = 0; k < L; ++k)
        if (ptr[k] == 0)
          rows.push_back(st.bothEnds ? std::vector<double>{id[k], a[k], b[k]}
                                     : std::vector<double>{id[k], end[k]});
      if (rows.empty() || !st.bothEnds) return std::make_pair(!rows.empty(), numberRows(rows));
      rt::Value m = rt::Value::zeros(rows.size(), 3);
      for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c) m.setNumAt0(c * rows.size() + i, rows[i][c]);
      return std::make_pair(true, real2str(m).charRows());
    };
    if (auto [found, list] = missingEnds(ap, a); found)
      block({"Checking link origins ...", st.originsMissing, st.endHeading, st.endSeparator}, list);
    if (auto [found, list] = missingEnds(bp, b); found)
      block({st.destinationsMissing, st.endHeading, st.endSeparator}, list);
    const std::vector<double> dupLinks = repeated(id);
    if (!dupLinks.empty())
      block({"Checking Link IDs ...", "The following Link IDs are not unique:", "Link_ID", sep},
            numberRows(singleColumn(dupLinks)));
    Rows negative;
    for (std::size_t k = 0; k < L; ++k)
      if (len[k] < 0) negative.push_back({id[k], len[k]});
    if (!negative.empty())
      block({"Checking link lengths ...",
             "The following link lengths are negative:", "Link_ID Length", sep},
            numberRows(negative));
  }

  // Tests 6 to 12: zones and trip matrix.
  r.origs_index = rt::Value();
  r.destis_index = rt::Value();
  if (!origs || origs->isEmpty()) return r;
  const auto zoneTests = [&](const rt::Value& z, rt::Value& index,
                             std::initializer_list<std::string> missingHead,
                             std::initializer_list<std::string> repeatHead) {
    const std::vector<double> ids = netdetail::numbers(z);
    const std::vector<std::size_t> pos = is_in(ids, nodeIds);
    index = indexColumn(pos);
    std::vector<double> missing;
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (pos[k] == 0) missing.push_back(ids[k]);
    if (!missing.empty()) block(missingHead, numberRows(singleColumn(missing)));
    const std::vector<double> dup = repeated(ids);
    if (!dup.empty()) block(repeatHead, numberRows(singleColumn(dup)));
  };
  zoneTests(
      *origs, r.origs_index,
      {"Checking network origins ...", "The following origins are missing:", "Node_ID", sep},
      {"Checking Origins ...", "The following Origins are repeated in list:", "Origin_ID", sep});
  if (destis && !destis->isEmpty())
    zoneTests(*destis, r.destis_index,
              {"Checking network destinations ...",
               "The following destinations are missing:", "Node_ID", sep},
              {"Checking Destinations ...",
               "The following Destinations are repeated in list:", "Destination_ID", sep});
  if (destis && OD) {
    const std::size_t rows = OD->rows(), cols = OD->cols();
    if (rows > 0 && cols > 0) {
      if (rows != origs->numel())
        block({"Checking OD matrix ...", sep,
               "  height of OD matrix inconsistent with number of origins"},
              {});
      if (cols != destis->numel())
        block({"Checking OD matrix ...", sep,
               "  width of OD matrix inconsistent with number of destinations"},
              {});
    } else if (!destis->isEmpty()) {
      block({"Checking OD matrix ...",
             "  size of OD matrix inconsistent with size of origins and destinations"},
            {});
    }
  }
  return r;
}

}  // namespace

NetCheck checknet(const rt::Value& nds, const rt::Value& lnks,
                  const std::optional<rt::Value>& origs, const std::optional<rt::Value>& destis,
                  const std::optional<rt::Value>& OD) {
  const Style st{[](const std::string& l) { rt::Console::line(l); },
                 "The following link origins are missing:",
                 "The following link destinations are missing:",
                 "Link_ID Node_ID",
                 std::string(15, '='),
                 false};
  return check(st, nds, lnks, origs, destis, OD);
}

NetCheck checknet_tolva(const rt::Value& nds, const rt::Value& lnks,
                        const std::optional<rt::Value>& origs,
                        const std::optional<rt::Value>& destis,
                        const std::optional<rt::Value>& OD) {
  const Style st{[](const std::string& l) { dispdump(l); },
                 "The following links have their origins missing:",
                 "The following links have their destinations missing:",
                 "Link_ID A_Node_ID B_Node_ID",
                 std::string(27, '='),
                 true};
  return check(st, nds, lnks, origs, destis, OD);
}

}  // namespace pelmora
