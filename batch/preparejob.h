// The dialog "Prepare jobfile" with which the interactive program writes a job file from its
// workspace: which of the three stages the job is to run, and the file to write.
#pragma once

#include <string>

#include "graphics/object.h"
#include "runtime/value.h"

namespace pelmora {

// Opens the dialog over a copy of the workspace record `udnew`; `name` is the workspace file
// name the job file's proposed name is made from. Returns the dialog's handle without waiting.
gfx::Handle preparejob(const rt::Value& udnew, const std::string& name);

namespace preparejob_dialog {
// The stage frame: the three ticked check boxes, their handles in stage order.
std::vector<gfx::Handle> define_frame1(const rt::Value& C, gfx::Handle h_parent);
// The button frame with "Prepare job file".
void define_frame2(const rt::Value& C, gfx::Handle h_parent, const rt::Value& udnew,
                   const std::vector<gfx::Handle>& h_opt, const std::string& name);
// The button: asks for the file, writes the job (`locked` 1, the stage codes from the boxes,
// the time now) and closes the dialog; a failing write leaves the dialog open.
void savejob(const rt::Value& source, const rt::Value& event, const rt::Value& ud,
             const std::vector<gfx::Handle>& h_opt, const rt::Value& C, const std::string& name);
}  // namespace preparejob_dialog

// Registers `preparejob` by name. Only the interactive program calls this: the batch program
// holds no prepare-job dialog.
void registerPreparejob();

}  // namespace pelmora
