// Files and directories: existence tests, deleting and renaming, the working directory, path
// splitting and joining, temporary files and the atomic replace of a file.
//
// Paths are UTF-8 texts. The separator is '/'.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

char filesep();

bool isFile(const std::string& path);       // an existing entry that is not a directory
bool isDirectory(const std::string& path);  // an existing directory
bool exists(const std::string& path);       // an entry of any kind
// Whether the file opens for reading.
bool isReadable(const std::string& path);

// Raise rt::Error naming the file when the operation fails.
void deleteFile(const std::string& path);
void renameFile(const std::string& from, const std::string& to);

std::string pwd();
void cd(const std::string& dir);  // rt::Error "Cannot change directory to %s"

// The run-time's fileparts: directory (without trailing separator, except a root "/"), name,
// and extension from the last "." of the name on (dot included, empty when there is none).
struct PathParts {
  std::string dir, name, ext;
};
PathParts fileparts(std::string_view path);
// Joins the non-empty parts with exactly one separator between two neighbours.
std::string fullfile(const std::vector<std::string>& parts);
std::string fullfile(const std::string& a, const std::string& b);

// The directory for temporary files (with no trailing separator) and a fresh name in it (or in
// `dir`) that no entry has; nothing is created.
std::string tempdir();
std::string tempname(const std::string& dir = {});

// Writes `target` atomically: `write` fills a temporary file beside the file that is replaced
// (same directory, so the final rename does not cross file systems), which then replaces it in
// one rename. A target that is a symbolic link is written through the link: the file it points
// to is replaced and the link stays. The temporary is flushed to disk (and the directory after
// the rename) with every call checked; when `write` throws or any step fails, the temporary is
// removed and the target is left as it was: an error `write` raises passes on, a failure of
// the file system raises rt::Error "Cannot write file %s: %s" with the system's reason. A
// new file's mode follows the umask; a replaced file keeps its mode.
//
// Temporaries are named ".<target's name>.pelmora-<process id>-<n>.tmp"; each write first removes
// the temporaries of the same target left by processes that no longer run.
void atomicReplace(const std::string& target,
                   const std::function<void(const std::string& tmp)>& write);
void writeFileAtomic(const std::string& target, std::string_view contents);
// Writes all of `data` to the open descriptor; raises the system's reason ("No space left on
// device") as rt::Error naming `target` when a write fails.
void writeAll(int fd, const void* data, std::size_t n, const std::string& target);
// Whether a file name (without directory) is one of the temporaries atomicReplace makes.
bool isWriteTemporary(std::string_view name);
// The file a write of `target` lands in: the target, or the end of the chain of symbolic links
// that starts at it (a missing end included).
std::string writeDestination(const std::string& target);
// Removes the temporaries of `target` whose process no longer runs.
void removeStaleTemporaries(const std::string& target);

// (Reading a whole file: readFile of runtime/textscan.h.)

}  // namespace rt
