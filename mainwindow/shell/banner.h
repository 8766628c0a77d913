// The start banners of the programs: the application, its version and the build stamp of the
// executable, each label right-aligned in 20 characters.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

enum class BannerApplication { Travone, KarvestNetworkViewer, Batchrun };

// Prints the banner of an application on the console, one line per row, and returns it as a
// character matrix of three rows padded with blanks to the longest.
rt::Value exetimestamp(BannerApplication application);

// The build stamp every banner shows ("dd/mm/yyyy HH:MM"). Each program's entry sets the stamp
// fixed into it when it was built; until then it is the build time of this library.
void setBuildStamp(std::string stamp);
const std::string& buildStamp();

}  // namespace pelmora
