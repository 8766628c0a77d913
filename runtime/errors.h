// Catching and reporting the run-time's errors.
//
// An error is an rt::Error (runtime/value.h) carrying its finished message. The one way to raise
// one with a formatted message is rt::raise (runtime/format.h), with the run-time's sprintf
// rules; the system's eprintf (vokutils/console_log.h) is the same call. A stage that catches
// its errors catches rt::Error: allocation failures and logic errors (faults of the program, and
// the failures of scripted tests) go through to the dispatcher of callbacks or the program's
// main routine, which print their message.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "runtime/format.h"
#include "runtime/value.h"

namespace rt {

// The message of the last error that was caught through errorMessage or reported by
// reportError ("" until then), and its identifier.
std::string lasterr();
std::string lasterrIdentifier();
// Replaces the last error's message (and identifier); lasterr("") clears it.
void setLasterr(std::string message, std::string identifier = {});

// The message of a caught exception: the text of an rt::Error or of any std::exception
// ("Out of memory." for an allocation failure, "Unknown error." for anything else). It becomes
// the last error. The form without argument reads the exception being handled (call it inside
// a catch block).
std::string errorMessage(const std::exception_ptr& e);
std::string errorMessage();

// Prints the message of the exception being handled on the console as one line and records it
// as the last error (call it inside a catch block).
void reportError();

}  // namespace rt
