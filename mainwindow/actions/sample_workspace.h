// The sample workspace that ships with the program (samples/studyarea.wrk): the study area of
// the end-to-end test data imported from its control file, assigned headless, with its
// antennas, the default simulation parameters and a fixed time stamp, so that building it again
// gives the same record. scripts/make_sample_workspace writes it with programs/make_sample.
#pragma once

#include <string>

#include "runtime/value.h"

namespace pelmora {

// The time stamp of the sample: 1 January 2026, 00:00.
double sampleWorkspaceStamp();

// The workspace record of the study area in `folder`: the network imported from
// `folder`/pipeline.ctr and assigned, the antenna table of `folder`/antennas.txt (one header
// line, six numbers a line). Raises the import's error when the control file does not import.
rt::Value makesampleworkspace(const std::string& folder);

// The antenna table of the study area's antenna file: one header line above six tab-separated
// numbers a line (not the antenna panel's headerless *.ant format).
rt::Value readstudyareaantennas(const std::string& file);

// The background-map configuration the sample names as its `dxf_config`: a file beside the
// workspace file.
inline constexpr const char* kSampleMap = "studyarea.top";

// Writes the sample's background map into `folder`: the drawings studyarea_groen.dxf and
// studyarea_water.dxf there (scripts/make_sample_map.py) imported as the two layers of one map
// display through the background-map setup window (its DXF import, which leaves each
// converted *.dxm beside its drawing, and its colour choices), and saved as kSampleMap. The
// window runs headless with its dialogs answered. Every file is named relative to `folder`.
void writesamplemap(const std::string& folder);

// Writes the record as a workspace file (variable `ud`).
void writesampleworkspace(const std::string& folder, const std::string& wrkfile);

}  // namespace pelmora
