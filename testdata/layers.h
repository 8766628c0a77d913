// The registration of the layers for tests and benchmarks: every layer up to the one a test works
// on, in the order registerAll() registers them, as one call. Header-only, so that a test program
// links only the layers it registers.
//
//   testkit::registerLayersUpTo<testkit::Layer::Plotting>();  // graphics, vokutils, network,
//                                                            // backgroundmap, probesim, plotting
//
// A test that puts stand-ins in place of some names adds them after this call.
#pragma once

#include "backgroundmap/register.h"
#include "batch/register.h"
#include "graphics/register.h"
#include "mainwindow/register.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/register.h"
#include "vokutils/register.h"

namespace testkit {

// The layers in registration order (system/register_all.cpp).
enum class Layer {
  Graphics,
  Vokutils,
  Network,
  Backgroundmap,
  Probesim,
  Plotting,
  Mainwindow,
  Batch
};

template <Layer top>
void registerLayersUpTo() {
  gfx::registerGraphicsFunctions();
  if constexpr (top >= Layer::Vokutils) pelmora::registerVokutilsFunctions();
  if constexpr (top >= Layer::Network) pelmora::registerNetworkFunctions();
  if constexpr (top >= Layer::Backgroundmap) pelmora::registerBackgroundmapFunctions();
  if constexpr (top >= Layer::Probesim) pelmora::registerProbesimFunctions();
  if constexpr (top >= Layer::Plotting) pelmora::registerPlottingFunctions();
  if constexpr (top >= Layer::Mainwindow) pelmora::registerMainwindowFunctions();
  if constexpr (top >= Layer::Batch) pelmora::registerBatchFunctions();
}

}  // namespace testkit
