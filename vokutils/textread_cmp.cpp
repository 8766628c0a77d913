#include <sys/stat.h>

#include "runtime/textscan.h"
#include "vokutils/console_log.h"
#include "vokutils/files.h"

namespace pelmora {

namespace {

// The run-time's existence code of a name on disk: 2 a file, 7 a directory, 0 nothing.
int existCode(const std::string& name) {
  // A name holding a NUL names no file: the system would find the name cut at the NUL.
  if (name.find('\0') != std::string::npos) return 0;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 7 : 2;
}

}  // namespace

rt::ValueList textread_cmp(const rt::ValueList& args, int nargout) {
  if (args.empty()) throw rt::Error("Not enough input arguments.");
  const int code = args.front().isChar() ? existCode(args.front().toString()) : 0;
  if (code == 0) {
    dprintf("Illegal file exist code: %d", code);
    // The name follows the message, as the other file errors name theirs.
    throw rt::Error(args.front().isChar() ? "File not found. (" + args.front().toString() + ")"
                                          : std::string("File not found."));
  }
  rt::ValueList call;
  call.reserve(args.size() + 1);
  call.emplace_back("file");
  call.insert(call.end(), args.begin(), args.end());
  return rt::dataread(call, nargout < 1 ? 1 : nargout);
}

}  // namespace pelmora
