// The preference store: values by group and name, kept in one MAT-file ("pelmoraprefs.mat",
// variable `prefs`: a struct whose fields are the groups, each a struct whose fields are the
// preferences) in the preference directory.
//
// The preference directory is the working directory at the first use of prefdir and stays so
// for the rest of the run; tests set it with setPrefDir.
//
// Every read reads the file afresh, and every change re-reads it under an exclusive lock
// (a lock file beside it) and writes it back through a temporary file that replaces it in one
// rename, so two programs sharing the store lose none of each other's changes; the file's other
// variables are kept. A preference file that is empty or damaged counts as no preferences (a
// console line names it) and the next change replaces it with a good one.
//
// Group and preference names must be valid variable names (a letter, then letters, digits and
// underscores, at most 63 characters).
#pragma once

#include <string>

#include "runtime/value.h"

namespace rt {

std::string prefdir();
void setPrefDir(const std::string& dir);
// Full name of the preference file.
std::string preferenceFile();

bool ispref(const std::string& group);
bool ispref(const std::string& group, const std::string& name);
// Raises rt::Error "Preference %s does not exist in group %s" when absent.
Value getpref(const std::string& group, const std::string& name);
// When absent, stores `fallback` and returns it.
Value getpref(const std::string& group, const std::string& name, const Value& fallback);
// All preferences of a group as a 1x1 struct; rt::Error when the group does not exist.
Value getpref(const std::string& group);
// Creates or replaces the preference (and its group).
void setpref(const std::string& group, const std::string& name, const Value& value);
// Creates the preference; rt::Error "Preference %s already exists in group %s" when present.
void addpref(const std::string& group, const std::string& name, const Value& value);
// Removes a preference (rt::Error when absent).
void rmpref(const std::string& group, const std::string& name);

}  // namespace rt
