// Import of a network from six delimited text files (zones, feeders, nodes, links, trip matrix,
// speed-flow curves) named in an import options record.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

struct ImportResult {
  int rc = 0;   // 1: network built; 0: a named file cannot be opened (S is empty)
  rt::Value S;  // the network record: origs, destis, OD, speedflow, nds, lnks
};

// Builds the network from the files named in `Option` (names without a folder are taken in
// `pth`). Writes a run header and a line per step to the console and the run log; every failed
// check raises an error after its lines are written.
ImportResult importdata(const rt::Value& Option, const std::string& pth = "");

namespace importdetail {

// The raw import record: fields zones, feeders, nodes, links, matrix, speedflow, each a record
// of named columns. The six names in `Option` are used as they stand.
rt::Value readdata(const rt::Value& Option);

// The network record built from the raw import record. The trip matrix has one row and one
// column per zone: a matrix file without trips for some zone still fits the zone list.
// `matrixFile` names the matrix file in the errors about its lines.
rt::Value netconvert(const rt::Value& data, const std::string& matrixFile = "");

}  // namespace importdetail

}  // namespace pelmora
