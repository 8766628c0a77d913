// The one parallel loop of the system, and the one setting of how many threads it uses.
//
//   // Every origin sorts its own column: results are written by index, so they are the same for
//   // any number of threads. Scratch space is kept per worker.
//   std::vector<std::vector<double>> scratch(rt::parallelWorkers(O, 1));
//   rt::parallelFor(O, 1, [&](std::size_t o, std::size_t worker) {
//     sortColumn(o, scratch[worker]);
//   });
//
//   // Workers that keep a schedule of their own (a barrier between phases, a cursor):
//   rt::parallelTeam(rt::parallelWorkers(O, 1), [&](std::size_t worker) { phases(worker); });
//
// parallelFor hands the indices 0..n-1 out in chunks of `grain` consecutive indices, in order, to
// at most threadCount() workers; worker 0 is the calling thread. The body of an index may write
// only what belongs to that index, and what must be combined (sums, console lines) is combined
// by index afterwards, so that no result depends on the number of threads. An error stops the
// handing out of chunks; once every worker has finished, the error of the lowest index is raised
// again (every chunk before the failing one has run whole, so that is the error a loop in order
// would raise). With one worker the loop runs in order on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

namespace rt {

// The number of threads parallel work uses: 0 (the default) is one per processor of the
// process's CPU set (all hardware threads unless the set was narrowed). Tests set it to show that
// results do not depend on it.
void setThreadCount(int threads);
// The setting as it was set (0 until set).
int threadSetting();
// The setting resolved: at least 1.
int threadCount();

// The number of workers parallelFor(n, grain) uses with the current setting (0 when n is 0).
std::size_t parallelWorkers(std::size_t n, std::size_t grain);

void parallelFor(std::size_t n, std::size_t grain,
                 const std::function<void(std::size_t index, std::size_t worker)>& body);

// Runs body(worker) once for each of `workers` workers, worker 0 on the calling thread, and waits
// for all of them; errors as in parallelFor, the lowest worker's winning.
void parallelTeam(std::size_t workers, const std::function<void(std::size_t worker)>& body);

}  // namespace rt
