// The network record's constructor and the network constants record.
#pragma once

#include <cstddef>

#include "runtime/value.h"

namespace pelmora {

// Columns of the link table `lnks` (1-based, as stored): link ID, from-node and to-node IDs,
// length, the network plot's loop marker (0 in an imported network), speed-flow class, fixed
// travel time, capacity, kind (FWLINK, BWLINK, ACCESS or EGRESS), lanes and road type. Every
// stored table's columns are named here and nowhere else; code reads them through these names.
inline constexpr std::size_t LNKID = 1;
inline constexpr std::size_t LNKFROM = 2;
inline constexpr std::size_t LNKTO = 3;
inline constexpr std::size_t LNKLEN = 4;
inline constexpr std::size_t LNKLOOP = 5;
inline constexpr std::size_t LNKTYPE = 6;
inline constexpr std::size_t LNKTIME = 7;
inline constexpr std::size_t LNKCAP = 8;
inline constexpr std::size_t LNKKIND = 9;
inline constexpr std::size_t LNKLANE = 10;
inline constexpr std::size_t LNKCAT = 11;
// The width of a full link table.
inline constexpr std::size_t LNKCOLS = 11;

// Columns of the node table `nds`: node ID, x and y.
inline constexpr std::size_t NDSID = 1;
inline constexpr std::size_t NDSX = 2;
inline constexpr std::size_t NDSY = 3;

// Columns of the speed-flow table `speedflow`: class ID (a link's LNKTYPE), volume/capacity
// ratio and speed.
inline constexpr std::size_t SFCLASS = 1;
inline constexpr std::size_t SFRATIO = 2;
inline constexpr std::size_t SFSPEED = 3;

// The routing table of the tree searches: the first columns of the link table, with the routing
// cost in column RTECOST.
inline constexpr std::size_t RTECOST = 4;

// Where column c (1-based) of a table of `rows` rows starts in its column-major buffer.
constexpr std::size_t colStart(std::size_t c, std::size_t rows) {
  return (c - 1) * rows;
}

// The network constants in typed form, for the kernels.
struct NetConstants {
  double MINSPEED = 0.1;
  double LARGETIME = 120;
  double ACCESSEGRESS = -1;
  double FIXTT = -2;
  int LNKLEN = static_cast<int>(pelmora::LNKLEN);
  int LNKTYPE = static_cast<int>(pelmora::LNKTYPE);
  int LNKTIME = static_cast<int>(pelmora::LNKTIME);
  int LNKCAP = static_cast<int>(pelmora::LNKCAP);
  int LNKLANE = static_cast<int>(pelmora::LNKLANE);
  int LNKCAT = static_cast<int>(pelmora::LNKCAT);
  double FWLINK = 1;
  double BWLINK = 2;
  double ACCESS = 3;
  double EGRESS = 4;

  // Reads the fields of a constants record; a missing field raises the run-time's error.
  static NetConstants fromRecord(const rt::Value& C);
};

// The network constants record: link-table columns, link kinds, special speed-flow classes,
// MINSPEED, LARGETIME and the random-event codes RAND.
rt::Value tolvaconstantes();

// An empty network record: nds, lnks, origs, destis, simresult, networkdens, all 0x0.
rt::Value emptynetwork();

}  // namespace pelmora
