#include "vokutils/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "runtime/files.h"
#include "runtime/matfile.h"
#include "runtime/text_codec.h"
#include "vokutils/console_log.h"

namespace pelmora {

namespace {

bool readableFile(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// A scratch name that no other test of this or another process uses at the same moment.
std::string scratchName() {
  static std::atomic<unsigned long> counter{0};
  static const unsigned long seed = static_cast<unsigned long>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}());
  return "jhbjhvbbvhbkjhe." + std::to_string(::getpid()) + "." + std::to_string(seed % 1000003) +
         "." + std::to_string(counter++);
}

bool writableDirectory(std::string dir) {
  if (dir.back() != '/') dir.push_back('/');
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = dir + scratchName();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(name.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

std::string trimRight(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
          s.back() == '\v' || s.back() == '\f' || s.back() == '\0'))
    s.pop_back();
  return s;
}

}  // namespace

int exist_cmp(std::string_view str, std::string_view mode) {
  // A name holding a NUL names no file: the system would open the name cut at the NUL.
  if (str.find('\0') != std::string_view::npos) return 0;
  if (mode == "file") return readableFile(std::string(str)) ? 2 : 0;
  if (mode == "dir") return !str.empty() && writableDirectory(std::string(str)) ? 7 : 0;
  return 0;
}

rt::ValueList load_cmp(std::string_view fname, const std::vector<std::string>& names,
                       std::size_t nargout) {
  if (nargout > names.size()) throw rt::Error("Too many output arguments.");
  const std::string path(fname);
  if (nargout == 0) {
    rt::loadMat(path);
    return {};
  }
  const std::vector<std::string> wanted(names.begin(), names.begin() + static_cast<long>(nargout));
  const rt::NamedValues vars = rt::loadMat(path, wanted);
  rt::ValueList out;
  out.reserve(nargout);
  for (const auto& name : wanted) {
    auto it =
        std::find_if(vars.begin(), vars.end(), [&](const auto& nv) { return nv.first == name; });
    if (it == vars.end()) eprintf("Variabele %s niet aanwezig in file %s", name, path);
    out.push_back(it->second);
  }
  return out;
}

rt::Value load_cmp(std::string_view fname, const std::string& name) {
  return load_cmp(fname, {name}, 1).front();
}

rt::Value readstr(std::string_view fname, double n) {
  std::ifstream in{std::string(fname), std::ios::binary};
  if (!in) throw rt::Error("File " + std::string(fname) + " could not be opened for reading");
  std::vector<std::string> rows;
  std::string line;
  double count = 0;
  while (count < n && std::getline(in, line)) {
    ++count;
    if (count == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.push_back(line);
  }
  if (rows.empty()) return rt::Value::str("");
  return rt::Value::charMatrix(rows);
}

namespace {

// Whether `name` could be opened for writing: an existing file that may be written, or a new
// name in a directory that may be written. Nothing is created or changed.
bool writableName(const std::string& name) {
  const std::string dest = rt::writeDestination(name);
  struct stat st {};
  if (::stat(dest.c_str(), &st) == 0)
    return !S_ISDIR(st.st_mode) && ::access(dest.c_str(), W_OK) == 0;
  const std::string dir = rt::fileparts(dest).dir;
  const std::string d = dir.empty() ? "." : dir;
  return ::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(d.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

void writestr(std::string_view fname, const rt::Value& str) {
  const std::string name(fname);
  if (!writableName(name)) throw rt::Error("File " + name + " could not be opened for writing");
  std::string text;
  if (!str.isEmpty()) {
    std::vector<std::string> rows;
    if (str.isChar()) {
      rows = str.charRows();
    } else {
      for (std::size_t i = 0; i < str.rows(); ++i) {
        std::u16string row;
        for (std::size_t j = 0; j < str.cols(); ++j)
          row.push_back(static_cast<char16_t>(str.numAt0(j * str.rows() + i)));
        rows.push_back(rt::u16ToUtf8(row));
      }
    }
    for (const auto& r : rows) text += trimRight(r) + "   \r\n";
  }
  // Through a temporary and one rename: a write that fails (a full disk) keeps the old file.
  rt::writeFileAtomic(name, text);
}

int runmode() {
  return readableFile("compile.log") ? 0 : 1;
}

}  // namespace pelmora
