#include "network/origin_flows.h"

#include "runtime/error.h"

namespace pelmora {

OriginSupports::OriginSupports(std::size_t links, std::size_t origins)
    : links_(links), support_(origins) {}

void OriginSupports::load(std::size_t o, std::span<const std::int32_t> links,
                          std::span<const double> volumes, std::vector<double>& out) {
  if (o >= support_.size() || links.size() != volumes.size())
    throw rt::Error("Matrix dimensions must agree.");
  // The loading spread over the links (one buffer per thread, all 0 between calls): the run
  // along the support takes its volumes, and whatever it does not take lies off the support.
  static thread_local std::vector<double> spread;
  if (spread.size() < links_) spread.assign(links_, 0.0);
  std::size_t loaded = 0;
  for (std::size_t k = 0; k < links.size(); ++k)
    if (volumes[k] != 0) {
      spread[static_cast<std::size_t>(links[k])] = volumes[k];
      ++loaded;
    }
  std::vector<std::int32_t>& sup = support_[o];
  out.clear();
  out.reserve(sup.size());
  std::size_t taken = 0;
  for (std::int32_t l : sup) {
    double& x = spread[static_cast<std::size_t>(l)];
    out.push_back(x);
    taken += x != 0;
    x = 0;
  }
  if (taken == loaded) return;
  // Links new to the support, in the order of the loading; both grow to the size they need only.
  std::size_t fresh = 0;
  for (std::int32_t l : links) fresh += spread[static_cast<std::size_t>(l)] != 0;
  sup.reserve(sup.size() + fresh);
  out.reserve(out.size() + fresh);
  for (std::int32_t l : links) {
    double& x = spread[static_cast<std::size_t>(l)];
    if (x == 0) continue;
    sup.push_back(l);
    out.push_back(x);
    x = 0;
  }
}

std::size_t OriginSupports::bytes() const {
  std::size_t b = 0;
  for (const auto& s : support_) b += s.capacity() * sizeof(std::int32_t);
  return b;
}

std::size_t OriginFlows::bytes() const {
  std::size_t b = 0;
  for (const auto& v : origin) b += v.capacity() * sizeof(double);
  return b;
}

Eigen::MatrixXd OriginFlows::dense(const OriginSupports& supports) const {
  if (origin.size() != supports.origins()) throw rt::Error("Matrix dimensions must agree.");
  Eigen::MatrixXd F = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(supports.links()),
                                            static_cast<Eigen::Index>(origin.size()));
  for (std::size_t o = 0; o < origin.size(); ++o) {
    const std::vector<std::int32_t>& sup = supports.support(o);
    if (origin[o].size() > sup.size()) throw rt::Error("Index exceeds matrix dimensions.");
    for (std::size_t s = 0; s < origin[o].size(); ++s)
      F(sup[s], static_cast<Eigen::Index>(o)) = origin[o][s];
  }
  return F;
}

}  // namespace pelmora
