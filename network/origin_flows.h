// The volumes per origin of the assignment's flow vectors (its iterates and all-or-nothing
// solutions), for the exact feasibility test of a combination. An origin loads a fraction of the
// links only (a quarter to a third on road-like grids), and the links it loads change little
// between iterations, so each origin's volumes are kept on the links it has loaded so far, in
// the order it first loaded them (its support), and every flow vector of the origin is a run of
// values along that one support: no link rows per vector, and the positions of two vectors agree.
//
//   OriginSupports supports(links, origins);
//   auto y = std::make_shared<OriginFlows>(origins);
//   supports.load(o, loadedLinks, loadedVolumes, y->origin[o]);   // per origin, in parallel
//   y->dense(supports);                                           // links x origins, for tests
#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pelmora {

class OriginSupports {
 public:
  explicit OriginSupports(std::size_t links = 0, std::size_t origins = 0);

  std::size_t links() const { return links_; }
  std::size_t origins() const { return support_.size(); }
  // The links of origin o (0-based rows) in the order it first loaded them.
  const std::vector<std::int32_t>& support(std::size_t o) const { return support_[o]; }

  // Origin o's loading (its loaded link rows, each once and below links(), and their volumes) as
  // a run along its support, which it first extends by the links loaded (volume not 0) that are
  // not on it yet: out gets one value per link of the support, 0 where the origin loads nothing
  // now. Distinct origins may load at once.
  void load(std::size_t o, std::span<const std::int32_t> links, std::span<const double> volumes,
            std::vector<double>& out);

  std::size_t bytes() const;

 private:
  std::size_t links_ = 0;
  std::vector<std::vector<std::int32_t>> support_;
};

// One flow vector per origin: origin[o] holds the volumes on the first links of the origin's
// support, the volumes on its later links are 0.
struct OriginFlows {
  explicit OriginFlows(std::size_t origins = 0) : origin(origins) {}
  std::vector<std::vector<double>> origin;

  std::size_t bytes() const;
  // The volumes as a links x origins matrix.
  Eigen::MatrixXd dense(const OriginSupports& supports) const;
};

// Flow vectors are kept unchanged once made, so the history, the best iterate and a step's result
// share them.
using OriginFlowsPtr = std::shared_ptr<const OriginFlows>;

}  // namespace pelmora
