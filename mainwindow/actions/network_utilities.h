// Network utilities of the network editor: flow exports of the assignment and their
// comparison, the network density and the network report. They read the workspace of the main
// window (global HPROBEMAINWIN); only the density changes it.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// Writes the assignment's link flows (kind 1), origin-based flows (2) or origin factors (3) as a
// text file and beside it a MAT-file with the matrix `M`.
void NW_expflows(const rt::Value& obj, const rt::Value& event, double kind);
// The flow matrix `M` of an export: link numbers and the kind's value columns. Raises when the
// network carries no assignment results of that kind.
rt::Value flowexport_matrix(const rt::Value& network, int kind);
// The matrix `M` of an exported flow file, checked to be a numeric matrix with link numbers.
rt::Value read_flowfile(const std::string& fname);
// The rows of M1 whose link number is in M2, followed by M2's value columns.
rt::Value join_flows(const rt::Value& M1, const rt::Value& M2);
// Asks for two exported flow files and prints their join on the console.
void NW_compare(const rt::Value& obj, const rt::Value& event);

// Computes the road density of every link and stores it as the network's `networkdens`,
// joining the change group before it.
void NW_dens(const rt::Value& obj, const rt::Value& event);
// Shows the network's hull on the map for two seconds, then prints the network's counts,
// length and area.
void NW_report(const rt::Value& obj, const rt::Value& event);

}  // namespace pelmora
