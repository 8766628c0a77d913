#include "runtime/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/value.h"

namespace rt {

namespace fs = std::filesystem;

char filesep() {
  return '/';
}

bool isFile(const std::string& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool isReadable(const std::string& path) {
  if (isDirectory(path)) return false;
  std::ifstream f(path, std::ios::binary);
  return f.good();
}

void deleteFile(const std::string& path) {
  std::error_code ec;
  if (isDirectory(path) || !fs::remove(path, ec) || ec) throw Error("Cannot delete file " + path);
}

void renameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw Error("Cannot rename " + from + " to " + to + ": " + ec.message());
}

std::string pwd() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  if (ec) throw Error("Cannot read the working directory: " + ec.message());
  return p.string();
}

void cd(const std::string& dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) throw Error("Cannot change directory to " + dir);
}

PathParts fileparts(std::string_view path) {
  PathParts p;
  const std::size_t sep = path.rfind('/');
  std::string_view file = path;
  if (sep != std::string_view::npos) {
    p.dir = std::string(path.substr(0, sep == 0 ? 1 : sep));
    file = path.substr(sep + 1);
  }
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    p.name = std::string(file);
  } else {
    p.name = std::string(file.substr(0, dot));
    p.ext = std::string(file.substr(dot));
  }
  return p;
}

std::string fullfile(const std::vector<std::string>& parts) {
  std::string r;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (r.empty()) {
      r = part;
      continue;
    }
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    std::size_t b = 0;
    while (b < part.size() && part[b] == '/') ++b;
    if (r.back() != '/') r += '/';
    r.append(part, b);
  }
  return r;
}

std::string fullfile(const std::string& a, const std::string& b) {
  return fullfile({a, b});
}

std::string tempdir() {
  std::error_code ec;
  std::string d = fs::temp_directory_path(ec).string();
  if (ec || d.empty()) d = "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

std::string tempname(const std::string& dir) {
  static std::atomic<unsigned> counter{0};
  const std::string base = dir.empty() ? tempdir() : dir;
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (;;) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "tp%lx_%llx_%x", static_cast<unsigned long>(::getpid()), stamp,
                  counter++);
    std::string name = fullfile(base, buf);
    if (!exists(name)) return name;
  }
}

std::string writeDestination(const std::string& target) {
  fs::path p = target;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p.string();
    fs::path to = fs::read_symlink(p, ec);
    if (ec) return p.string();
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  throw Error("Cannot write file " + target + ": Too many levels of symbolic links");
}

namespace {

constexpr std::string_view kTempMark = ".pelmora-";
constexpr std::string_view kTempEnd = ".tmp";

[[noreturn]] void writeFailed(const std::string& target, int err) {
  throw Error("Cannot write file " + target + ": " + std::strerror(err));
}

// The process id in a temporary's name made for the file named `base`, 0 when the name is not
// one of its temporaries.
long temporaryOwner(std::string_view name, std::string_view base) {
  if (name.size() < 1 + base.size() + kTempMark.size() + kTempEnd.size() || name[0] != '.' ||
      name.substr(1, base.size()) != base || !isWriteTemporary(name))
    return 0;
  std::string_view rest = name.substr(1 + base.size());
  if (rest.substr(0, kTempMark.size()) != kTempMark) return 0;
  rest.remove_prefix(kTempMark.size());
  long pid = 0;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < 1L << 40; ++i)
    pid = pid * 10 + (rest[i] - '0');
  return i > 0 && i < rest.size() && rest[i] == '-' ? pid : 0;
}

void syncDirectory(const std::string& dir, const std::string& target) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) writeFailed(target, errno);
  // Some file systems cannot sync a directory; that is no failure of this write.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd);
    writeFailed(target, err);
  }
  ::close(fd);
}

}  // namespace

bool isWriteTemporary(std::string_view name) {
  const std::size_t mark = name.find(kTempMark);
  return !name.empty() && name[0] == '.' && mark != std::string_view::npos &&
         name.size() >= kTempEnd.size() && name.substr(name.size() - kTempEnd.size()) == kTempEnd;
}

void removeStaleTemporaries(const std::string& target) {
  const fs::path dest = writeDestination(target);
  const fs::path dir = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
  const std::string base = dest.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long pid = temporaryOwner(name, base);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still runs
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

void writeAll(int fd, const void* data, std::size_t n, const std::string& target) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) writeFailed(target, w < 0 ? errno : ENOSPC);
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void atomicReplace(const std::string& target,
                   const std::function<void(const std::string& tmp)>& write) {
  static std::atomic<unsigned> counter{0};
  const std::string dest = writeDestination(target);
  const PathParts parts = fileparts(dest);
  const std::string dir = parts.dir.empty() ? "." : parts.dir;
  removeStaleTemporaries(dest);
  struct stat st {};
  const bool replacing = ::stat(dest.c_str(), &st) == 0;
  // Created by name with O_EXCL (not mkstemp) so that a new file's mode follows the umask like
  // any file the program writes.
  std::string tmp;
  for (int attempt = 0; tmp.empty(); ++attempt) {
    std::string name = fullfile(
        dir, "." + parts.name + parts.ext + std::string(kTempMark) + std::to_string(::getpid()) +
                 "-" + std::to_string(counter.fetch_add(1)) + std::string(kTempEnd));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    if (fd < 0) writeFailed(target, errno);
    if (replacing) ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    tmp = name;
  }
  try {
    write(tmp);
    // The contents reach the disk before the rename makes them the target's.
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) writeFailed(target, errno);
    if (::fsync(fd) != 0) {
      const int err = errno;
      ::close(fd);
      writeFailed(target, err);
    }
    if (::close(fd) != 0) writeFailed(target, errno);
    if (::rename(tmp.c_str(), dest.c_str()) != 0) writeFailed(target, errno);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  syncDirectory(dir, target);
}

void writeFileAtomic(const std::string& target, std::string_view contents) {
  atomicReplace(target, [&](const std::string& tmp) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) writeFailed(target, errno);
    try {
      writeAll(fd, contents.data(), contents.size(), target);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) writeFailed(target, errno);
  });
}

}  // namespace rt
