#include "system/register_all.h"

#include "backgroundmap/register.h"
#include "batch/register.h"
#include "graphics/register.h"
#include "mainwindow/register.h"
#include "network/register.h"
#include "plotting/register.h"
#include "probesim/register.h"
#include "vokutils/register.h"

namespace pelmora {

namespace {

const LayerRegistration kLayers[] = {
    {"graphics", gfx::registerGraphicsFunctions, gfx::kGraphicsNamesCalled},
    {"vokutils", registerVokutilsFunctions, kVokutilsNamesCalled},
    {"network", registerNetworkFunctions, kNetworkNamesCalled},
    {"backgroundmap", registerBackgroundmapFunctions, {}},
    {"probesim", registerProbesimFunctions, {}},
    {"plotting", registerPlottingFunctions, {}},
    {"mainwindow", registerMainwindowFunctions, kMainwindowNamesCalled},
    {"batch", registerBatchFunctions, {}},
};

}  // namespace

std::span<const LayerRegistration> registeredLayers() {
  return kLayers;
}

void registerAll() {
  for (const LayerRegistration& l : kLayers) l.registerNames();
}

}  // namespace pelmora
