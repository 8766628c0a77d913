// The names the batch layer provides to command strings and by-name calls. The prepare-job
// dialog registers apart (batch/preparejob.h), for the interactive program only.
#pragma once

namespace pelmora {

void registerBatchFunctions();

}  // namespace pelmora
