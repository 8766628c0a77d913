#include "runtime/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/matfile.h"

namespace rt {

namespace {

constexpr const char* kFileName = "pelmoraprefs.mat";
constexpr const char* kLockName = ".pelmoraprefs.lock";
constexpr const char* kVariable = "prefs";

std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}

std::string& dirSlot() {
  static std::string d;
  return d;
}

void checkName(const std::string& n, const char* what) {
  bool ok = !n.empty() && n.size() <= 63 && std::isalpha(static_cast<unsigned char>(n[0]));
  for (char c : n) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!ok) throw Error(std::string("Invalid ") + what + " name: " + n);
}

// The file's variables and the store among them. A preference file that is empty, damaged or
// holds no preference groups counts as no preferences (with a line naming it on the console), so
// that one bad write of another program cannot end the use of the store; the next change writes
// a good file in its place.
struct StoreFile {
  NamedValues vars;  // every variable of the file; the store is the one named kVariable
  Value store = Value::record({});
};

StoreFile readStoreFile() {
  const std::string file = preferenceFile();
  StoreFile sf;
  if (!exists(file)) return sf;
  try {
    sf.vars = loadMat(file);
  } catch (const Error& e) {
    Console::line("The preference file " + file +
                  " cannot be read and is taken as empty: " + e.message());
    sf.vars.clear();
    return sf;
  }
  for (auto it = sf.vars.begin(); it != sf.vars.end(); ++it) {
    if (it->first != kVariable) continue;
    const Value& store = it->second;
    bool ok = store.isStruct() && store.numel() == 1;
    for (std::size_t f = 0; ok && f < store.numFields(); ++f) {
      const Value& g = store.fieldAt0(0, f);
      ok = g.isStruct() && g.numel() == 1;
    }
    if (ok) {
      sf.store = store;
    } else {
      Console::line("The preference file " + file +
                    " holds no preference groups and is taken as empty");
      sf.vars.erase(it);
    }
    break;
  }
  return sf;
}

Value readStore() {
  return readStoreFile().store;
}

// Holds the exclusive lock of the store while a change is read, made and written.
class StoreLock {
 public:
  StoreLock() {
    const std::string lock = fullfile(prefdir(), kLockName);
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw Error("Cannot open the preference lock file " + lock);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        throw Error("Cannot lock the preference file " + preferenceFile());
      }
    }
  }
  ~StoreLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

template <class Change>
void changeStore(Change change) {
  StoreLock lock;
  StoreFile sf = readStoreFile();
  change(sf.store);
  // The other variables of the file are kept as they are.
  bool placed = false;
  for (auto& [name, v] : sf.vars)
    if (name == kVariable) {
      v = sf.store;
      placed = true;
    }
  if (!placed) sf.vars.emplace_back(kVariable, sf.store);
  saveMat(preferenceFile(), sf.vars);
}

const Value* findPref(const Value& store, const std::string& group, const std::string& name) {
  if (!store.isField(group)) return nullptr;
  const Value& g = store.field(group);
  return g.isField(name) ? &g.field(name) : nullptr;
}

void put(Value& store, const std::string& group, const std::string& name, const Value& value) {
  if (!store.isField(group)) store.setField(group, Value::record({}));
  store.fieldMut(group).setField(name, value);
}

}  // namespace

std::string prefdir() {
  std::lock_guard<std::mutex> g(dirMutex());
  if (dirSlot().empty()) dirSlot() = pwd();
  return dirSlot();
}

void setPrefDir(const std::string& dir) {
  std::lock_guard<std::mutex> g(dirMutex());
  dirSlot() = dir;
}

std::string preferenceFile() {
  return fullfile(prefdir(), kFileName);
}

bool ispref(const std::string& group) {
  checkName(group, "preference group");
  return readStore().isField(group);
}

bool ispref(const std::string& group, const std::string& name) {
  checkName(group, "preference group");
  checkName(name, "preference");
  return findPref(readStore(), group, name) != nullptr;
}

Value getpref(const std::string& group, const std::string& name) {
  checkName(group, "preference group");
  checkName(name, "preference");
  const Value store = readStore();
  const Value* v = findPref(store, group, name);
  if (!v) throw Error("Preference " + name + " does not exist in group " + group);
  return *v;
}

Value getpref(const std::string& group, const std::string& name, const Value& fallback) {
  checkName(group, "preference group");
  checkName(name, "preference");
  {
    const Value store = readStore();
    if (const Value* v = findPref(store, group, name)) return *v;
  }
  Value result = fallback;
  changeStore([&](Value& store) {
    // Another program may have stored it meanwhile: its value wins.
    if (const Value* v = findPref(store, group, name))
      result = *v;
    else
      put(store, group, name, fallback);
  });
  return result;
}

Value getpref(const std::string& group) {
  checkName(group, "preference group");
  const Value store = readStore();
  if (!store.isField(group)) throw Error("Preference group " + group + " does not exist");
  return store.field(group);
}

void setpref(const std::string& group, const std::string& name, const Value& value) {
  checkName(group, "preference group");
  checkName(name, "preference");
  changeStore([&](Value& store) { put(store, group, name, value); });
}

void addpref(const std::string& group, const std::string& name, const Value& value) {
  checkName(group, "preference group");
  checkName(name, "preference");
  changeStore([&](Value& store) {
    if (findPref(store, group, name))
      throw Error("Preference " + name + " already exists in group " + group);
    put(store, group, name, value);
  });
}

void rmpref(const std::string& group, const std::string& name) {
  checkName(group, "preference group");
  checkName(name, "preference");
  changeStore([&](Value& store) {
    if (!findPref(store, group, name))
      throw Error("Preference " + name + " does not exist in group " + group);
    store.fieldMut(group).removeField(name);
  });
}

}  // namespace rt
