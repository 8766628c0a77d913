// The probe pipeline's three stages in the order they run, each with the path where its result
// goes in the workspace record: the trip simulation gives the simulation result
// (network.simresult), the map matching its probe trips (network.simresult.teletrips) and the
// estimation its estimate (network.simresult.estimate). The Simulation menu and the batch
// engine both take their stages and result paths from this list.
#pragma once

#include <array>
#include <cstddef>

#include "runtime/value.h"

namespace pelmora {

enum class PipelineStage : std::size_t { Trips = 0, Matching = 1, Estimation = 2 };

struct StageEntry {
  PipelineStage stage;
  rt::Chain result;  // where the stage's result goes in the workspace record
};

// The stages in their order (a stage's position is its number, 0-based).
const std::array<StageEntry, 3>& pipelineStages();
// The entry of one stage.
const StageEntry& pipelineStage(PipelineStage stage);

}  // namespace pelmora
