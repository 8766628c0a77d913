#include "probesim/stages.h"

namespace pelmora {

namespace {

rt::Chain simresultPath(const char* sub = nullptr) {
  rt::Chain c{rt::Subscript::field("network"), rt::Subscript::field("simresult")};
  if (sub) c.push_back(rt::Subscript::field(sub));
  return c;
}

}  // namespace

const std::array<StageEntry, 3>& pipelineStages() {
  static const std::array<StageEntry, 3> stages = {
      StageEntry{PipelineStage::Trips, simresultPath()},
      StageEntry{PipelineStage::Matching, simresultPath("teletrips")},
      StageEntry{PipelineStage::Estimation, simresultPath("estimate")}};
  return stages;
}

const StageEntry& pipelineStage(PipelineStage stage) {
  return pipelineStages()[static_cast<std::size_t>(stage)];
}

}  // namespace pelmora
