// Quality indicators of finished batch jobs (estimated against simulated link times, flows, OD
// and path times, match quality) and the report that prints them side by side.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// performance(jobfiles, verbose, mode): one indicator record per job file (a 1 x n struct
// array); mode 0 main indicators, 1 with the road-density split, 2 with the six fixed paths.
rt::Value performance(const std::vector<std::string>& jobfiles, double verbose, double mode);

// Checks the shapes of the parts of a job's workspace record `ud` that the indicators use (the
// link table, the estimate, the simulated times and flows, the reports and matched points of
// every matched trip) and raises "Job file %s: %s" naming the file and the field otherwise.
void checkIndicatorRecord(const rt::Value& ud, const std::string& file);

// The indicator record of one job's network record (exposed for tests).
rt::Value performance1(const rt::Value& network, const std::string& name, rt::Value siminput,
                       double mode);

// Statistics of compared values x against true values y (the entries where y is not 0).
rt::Value performance_link(const std::vector<double>& x, const std::vector<double>& y);

// The route entry (1-based position into route) of every time of tvec along cumTT.
std::vector<double> time2route(const rt::Value& route, const rt::Value& cumTT,
                               const std::vector<double>& tvec);

// The nested record flattened: field names joined by "_", depth first.
rt::Value FlatStruct(const rt::Value& s);

// Prints one line per flattened field: the name, then ";" and the value of every record.
void structurepresent(const rt::Value& records);

}  // namespace pelmora
