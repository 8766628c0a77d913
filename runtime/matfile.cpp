#include "runtime/matfile.h"

#include <fcntl.h>
#include <matio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <type_traits>
#include <utility>

#include "runtime/files.h"
#include "runtime/inflate.h"
#include "runtime/text_codec.h"

namespace rt {

namespace {

// The library's header is used for the codes of the array classes and data types only: files are
// written and read by the code below.

// What a file of this system may hold: the reader refuses, and the writer will not write,
// anything beyond these limits.
struct Limits {
  static constexpr int depth = 200;  // cells and structs nested in one another
  static constexpr std::size_t rank = 32;
  static constexpr std::size_t nameLength = 63;  // variable and field names
  // A struct without fields stores nothing per element, so its size is not backed by data.
  static constexpr std::size_t fieldlessElements = std::size_t{1} << 20;
};

// ---- saving ------------------------------------------------------------------------------------

bool isValidName(const std::string& n) {
  if (n.empty() || n.size() > Limits::nameLength) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(n[0])) return false;
  return std::all_of(n.begin(), n.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '_'; });
}

struct DenseKind {
  matio_classes cls;
  matio_types type;
};

bool denseKind(ClassId c, DenseKind& k) {
  switch (c) {
    case ClassId::Double:
      k = {MAT_C_DOUBLE, MAT_T_DOUBLE};
      return true;
    case ClassId::Single:
      k = {MAT_C_SINGLE, MAT_T_SINGLE};
      return true;
    case ClassId::Logical:
      k = {MAT_C_UINT8, MAT_T_UINT8};
      return true;
    // Character data always as 16-bit units: 8-bit character data corrupts compressed files.
    case ClassId::Char:
      k = {MAT_C_CHAR, MAT_T_UINT16};
      return true;
    case ClassId::Int8:
      k = {MAT_C_INT8, MAT_T_INT8};
      return true;
    case ClassId::UInt8:
      k = {MAT_C_UINT8, MAT_T_UINT8};
      return true;
    case ClassId::Int16:
      k = {MAT_C_INT16, MAT_T_INT16};
      return true;
    case ClassId::UInt16:
      k = {MAT_C_UINT16, MAT_T_UINT16};
      return true;
    case ClassId::Int32:
      k = {MAT_C_INT32, MAT_T_INT32};
      return true;
    case ClassId::UInt32:
      k = {MAT_C_UINT32, MAT_T_UINT32};
      return true;
    case ClassId::Int64:
      k = {MAT_C_INT64, MAT_T_INT64};
      return true;
    case ClassId::UInt64:
      k = {MAT_C_UINT64, MAT_T_UINT64};
      return true;
    default:
      return false;
  }
}

// Refuses, before anything is written, what the reader would refuse in a file.
void checkStorable(const Value& v, const std::string& where, int depth = 0) {
  if (depth > Limits::depth)
    throw Error("Variable " + where + " is nested more than " + std::to_string(Limits::depth) +
                " levels deep and cannot be stored in a MAT-file.");
  if (v.dims().toVector().size() > Limits::rank)
    throw Error("Variable " + where + " has more than " + std::to_string(Limits::rank) +
                " dimensions and cannot be stored in a MAT-file.");
  if (v.isFunction())
    throw Error("Cannot save the function reference in variable " + where + " to a MAT-file.");
  if (v.isCell()) {
    for (std::size_t i = 0; i < v.numel(); ++i) checkStorable(v.cellAt0(i), where, depth + 1);
  } else if (v.isStruct()) {
    for (const std::string& f : v.fieldNames())
      if (!isValidName(f))
        throw Error("Variable " + where + " has the invalid field name '" + f +
                    "' and cannot be stored in a MAT-file.");
    if (v.numFields() == 0 && v.numel() > Limits::fieldlessElements)
      throw Error("Variable " + where +
                  " is a struct array without fields that is too large to store in a MAT-file.");
    for (std::size_t e = 0; e < v.numel(); ++e)
      for (std::size_t f = 0; f < v.numFields(); ++f)
        checkStorable(v.fieldAt0(e, f), where, depth + 1);
  }
}

// ---- the version-5 writer -------------------------------------------------------------------
//
// Each variable is one compressed element (miCOMPRESSED) holding a zlib stream of its array
// element (miMATRIX), laid out as the library writes it: array flags, dimensions, name (small
// form up to four characters, an empty name in cells and structs), then the data of the class,
// every data element padded to 8 bytes. The stream is written from the values' own buffers;
// numeric arrays of kFastBytes or more are deflated at level 1, everything else at the default
// level: a zlib stream may change its level between blocks, and any reader inflates it alike.

constexpr std::uint32_t kMatrix = 14, kCompressed = 15, kTypeInt8 = 1, kTypeUInt8 = 2,
                        kTypeInt32 = 5, kTypeUInt32 = 6;
constexpr std::uint32_t kFlagLogical = 0x0200;
constexpr std::size_t kFastBytes = std::size_t{1} << 20, kFastVariable = std::size_t{64} << 20;

std::size_t pad8(std::size_t n) {
  return (n + 7) / 8 * 8;
}

// The element class and data type of a dense class.
std::uint32_t classCode(ClassId c) {
  DenseKind k{};
  if (denseKind(c, k)) return static_cast<std::uint32_t>(k.cls);
  if (c == ClassId::Cell) return MAT_C_CELL;
  if (c == ClassId::Struct) return MAT_C_STRUCT;
  return MAT_C_SPARSE;
}

// The longest field name plus its terminating zero, raised until the names fill 8-byte units.
std::size_t fieldNameSlot(const std::vector<std::string>& names) {
  std::size_t slot = 0;
  for (const std::string& n : names) slot = std::max(slot, n.size());
  ++slot;
  while (names.size() * slot % 8 != 0) ++slot;
  return slot;
}

// Bytes of a value's array element after its 8-byte tag.
std::uint64_t arrayBytes(const Value& v, std::size_t nameLength) {
  const std::size_t rank = v.dims().toVector().size();
  std::uint64_t b = 16 + 8 + pad8(4 * rank) + (nameLength <= 4 ? 8 : 8 + pad8(nameLength));
  const std::size_t n = v.numel();
  if (v.isDenseNumberLike()) {
    b += 8 + pad8(n * elementSize(v.classId()));
  } else if (v.isCell()) {
    for (std::size_t i = 0; i < n; ++i) b += 8 + arrayBytes(v.cellAt0(i), 0);
  } else if (v.isStruct()) {
    const auto& names = v.fieldNames();
    if (names.empty()) {
      b += 16;
    } else {
      b += 16 + names.size() * fieldNameSlot(names);
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t f = 0; f < names.size(); ++f) b += 8 + arrayBytes(v.fieldAt0(e, f), 0);
    }
  } else {  // sparse
    const SparseData& s = v.sparseData();
    b += 8 + pad8(4 * s.ir.size()) + 8 + pad8(4 * s.jc.size()) + 8 +
         pad8(s.ir.size() * (s.logical ? 1 : 8));
  }
  return b;
}

// Writes the compressed elements into an open file; `fail` records the reason of a failed write
// (errno) and stops further writes.
class CompressedWriter {
 public:
  CompressedWriter(int fd, int& reason) : fd_(fd), reason_(reason), out_(kOut) {}
  ~CompressedWriter() {
    if (open_) deflateEnd(&z_);
  }
  CompressedWriter(const CompressedWriter&) = delete;
  CompressedWriter& operator=(const CompressedWriter&) = delete;

  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    while (n > 0 && !reason_) {
      const ssize_t w = ::write(fd_, b, n);
      if (w <= 0) {
        reason_ = w < 0 && errno ? errno : EIO;
        return;
      }
      b += w;
      n -= static_cast<std::size_t>(w);
      at_ += static_cast<std::size_t>(w);
    }
  }

  void variable(const std::string& name, const Value& v) {
    const std::uint64_t bytes = arrayBytes(v, name.size());
    if (bytes > std::numeric_limits<std::uint32_t>::max())
      throw Error("Variable " + name + " is too large to store in a MAT-file.");
    const std::size_t tagAt = at_;
    const std::uint32_t tag[2] = {kCompressed, 0};
    raw(tag, 8);
    begin(bytes >= kFastVariable ? 1 : Z_DEFAULT_COMPRESSION);
    const std::uint32_t head[2] = {kMatrix, static_cast<std::uint32_t>(bytes)};
    put(head, 8);
    array(v, name);
    finish();
    if (reason_) return;
    const std::size_t compressed = at_ - tagAt - 8;
    if (compressed > std::numeric_limits<std::uint32_t>::max())
      throw Error("Variable " + name + " is too large to store in a MAT-file.");
    const std::uint32_t size = static_cast<std::uint32_t>(compressed);
    if (::pwrite(fd_, &size, 4, static_cast<off_t>(tagAt + 4)) != 4) reason_ = errno ? errno : EIO;
  }

 private:
  static constexpr std::size_t kOut = std::size_t{1} << 20, kPending = 64 * 1024;

  // The stream is deflated raw between the zlib header and checksum written here (the bytes
  // zlib's own wrapper writes, with a faster checksum).
  void begin(int level) {
    z_ = z_stream{};
    if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
    open_ = true;
    level_ = base_ = level;
    adler_ = 1;
    pending_.clear();
    // Deflate with a 32 KB window, and the level's class as zlib notes it (0 fastest, 2 default).
    const unsigned levelClass = level == 1 ? 0 : 2;
    unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | levelClass << 6;
    header += 31 - header % 31;
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(header >> 8),
                                   static_cast<std::uint8_t>(header)};
    raw(bytes, 2);
  }

  void finish() {
    flushPending();
    run(nullptr, 0, Z_FINISH);
    deflateEnd(&z_);
    open_ = false;
    const std::uint8_t check[4] = {
        static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
        static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    raw(check, 4);
  }

  // Deflates `n` bytes with `flush`, writing the output as it fills.
  void run(const std::uint8_t* p, std::size_t n, int flush) {
    if (n > 0) adler_ = adler32(adler_, p, n);
    z_.next_in = const_cast<Bytef*>(p);
    std::size_t left = n;
    for (;;) {
      const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
      z_.next_in = const_cast<Bytef*>(p + (n - left));
      z_.avail_in = chunk;
      const bool last = left == chunk;
      int r;
      do {
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
        r = deflate(&z_, last ? flush : Z_NO_FLUSH);
        if (r == Z_STREAM_ERROR) throw Error("The MAT-file compression failed.");
        raw(out_.data(), out_.size() - z_.avail_out);
      } while (z_.avail_out == 0 || (last && flush == Z_FINISH && r != Z_STREAM_END));
      left -= chunk - z_.avail_in;
      if (last && z_.avail_in == 0) return;
    }
  }

  void setLevel(int level) {
    if (level == level_) return;
    flushPending();
    for (;;) {
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      const int r = deflateParams(&z_, level, Z_DEFAULT_STRATEGY);
      raw(out_.data(), out_.size() - z_.avail_out);
      if (r == Z_OK) break;
      if (r != Z_BUF_ERROR) throw Error("The MAT-file compression failed.");
    }
    level_ = level;
  }

  void flushPending() {
    if (pending_.empty()) return;
    run(pending_.data(), pending_.size(), Z_NO_FLUSH);
    pending_.clear();
  }

  void put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    pending_.insert(pending_.end(), b, b + n);
    if (pending_.size() >= kPending) flushPending();
  }
  void put32(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t w[2] = {a, b};
    put(w, 8);
  }
  void zeros(std::size_t n) {
    static constexpr std::uint8_t z[8] = {};
    put(z, n);
  }

  // A data element: its tag, the bytes, zeros to the next 8-byte boundary.
  void data(std::uint32_t type, const void* p, std::size_t bytes) {
    put32(type, static_cast<std::uint32_t>(bytes));
    if (bytes == 0) return;
    if (bytes >= kFastBytes) {
      setLevel(1);
      flushPending();
      // In pieces that stay in the cache between the checksum and the compression.
      constexpr std::size_t kPiece = std::size_t{1} << 18;
      const auto* b = static_cast<const std::uint8_t*>(p);
      for (std::size_t at = 0; at < bytes; at += kPiece)
        run(b + at, std::min(kPiece, bytes - at), Z_NO_FLUSH);
      setLevel(base_);
    } else {
      put(p, bytes);
    }
    zeros(pad8(bytes) - bytes);
  }

  void array(const Value& v, const std::string& name) {
    const std::vector<std::size_t> dims = v.dims().toVector();
    std::uint32_t flags = classCode(v.classId());
    if (v.isLogical() || (v.isSparse() && v.sparseData().logical)) flags |= kFlagLogical;
    const std::uint32_t nzmax =
        v.isSparse() ? static_cast<std::uint32_t>(v.sparseData().ir.size()) : 0;
    put32(kTypeUInt32, 8);
    put32(flags, nzmax);
    put32(kTypeInt32, static_cast<std::uint32_t>(4 * dims.size()));
    for (std::size_t d : dims) {
      const auto d32 = static_cast<std::uint32_t>(d);
      put(&d32, 4);
    }
    zeros(pad8(4 * dims.size()) - 4 * dims.size());
    if (name.size() <= 4) {
      std::uint8_t small[8] = {};
      const std::uint32_t w = static_cast<std::uint32_t>(name.size()) << 16 | kTypeInt8;
      std::memcpy(small, &w, 4);
      std::memcpy(small + 4, name.data(), name.size());
      put(small, 8);
    } else {
      put32(kTypeInt8, static_cast<std::uint32_t>(name.size()));
      put(name.data(), name.size());
      zeros(pad8(name.size()) - name.size());
    }
    const std::size_t n = v.numel();
    DenseKind k{};
    if (denseKind(v.classId(), k)) {
      data(static_cast<std::uint32_t>(k.type), n ? v.data<std::uint8_t>() : nullptr,
           n * elementSize(v.classId()));
    } else if (v.isCell()) {
      for (std::size_t i = 0; i < n; ++i) element(v.cellAt0(i));
    } else if (v.isStruct()) {
      const auto& names = v.fieldNames();
      const std::size_t slot = names.empty() ? 1 : fieldNameSlot(names);
      put32(4u << 16 | kTypeInt32, static_cast<std::uint32_t>(slot));
      put32(kTypeInt8, static_cast<std::uint32_t>(names.size() * slot));
      for (const std::string& f : names) {
        put(f.data(), f.size());
        for (std::size_t z = f.size(); z < slot; z += 8) zeros(std::min<std::size_t>(8, slot - z));
      }
      for (std::size_t e = 0; e < n; ++e)
        for (std::size_t f = 0; f < names.size(); ++f) element(v.fieldAt0(e, f));
    } else {
      const SparseData& s = v.sparseData();
      constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
      if (s.ir.size() >= kMax || s.rows >= kMax || s.cols >= kMax)
        throw Error("A sparse array is too large to store in a MAT-file.");
      std::vector<std::uint32_t> ir(s.ir.begin(), s.ir.end()), jc(s.jc.begin(), s.jc.end());
      data(kTypeUInt32, ir.data(), 4 * ir.size());
      data(kTypeUInt32, jc.data(), 4 * jc.size());
      if (s.logical) {
        std::vector<std::uint8_t> flagsOf(s.pr.size());
        for (std::size_t i = 0; i < s.pr.size(); ++i) flagsOf[i] = s.pr[i] != 0 ? 1 : 0;
        data(kTypeUInt8, flagsOf.data(), flagsOf.size());
      } else {
        data(static_cast<std::uint32_t>(MAT_T_DOUBLE), s.pr.data(), 8 * s.pr.size());
      }
    }
  }

  // An unnamed array inside a cell or struct, with its own tag.
  void element(const Value& v) {
    put32(kMatrix, static_cast<std::uint32_t>(arrayBytes(v, 0)));
    array(v, std::string());
  }

  int fd_;
  int& reason_;
  z_stream z_{};
  bool open_ = false;
  int level_ = Z_DEFAULT_COMPRESSION, base_ = Z_DEFAULT_COMPRESSION;
  std::uint32_t adler_ = 1;
  std::vector<std::uint8_t> out_, pending_;
  std::size_t at_ = 0;
};

// The 128-byte header: descriptive text, no subsystem data, version 0x0100, native byte order.
std::array<char, 128> fileHeader() {
  std::array<char, 128> h;
  h.fill(' ');
  const std::time_t now = std::time(nullptr);
  char date[64] = "";
  std::tm tm{};
  if (localtime_r(&now, &tm)) std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tm);
  const std::string text =
      std::string("MATLAB 5.0 MAT-file, Platform: GLNXA64, Created on: ") + date;
  std::memcpy(h.data(), text.data(), std::min<std::size_t>(text.size(), 116));
  std::memset(h.data() + 116, 0, 8);
  const std::uint16_t version = 0x0100;
  std::memcpy(h.data() + 124, &version, 2);
  h[126] = 'I';
  h[127] = 'M';
  return h;
}

// ---- reading -----------------------------------------------------------------------------------
//
// Files are read by our own decoder of the version-5 layout rather than the library's: every
// size in a file is checked against the bytes that are really there before anything is
// allocated, so a hostile or damaged file can neither make the reader run past its data nor
// make it reserve memory the file does not back.

constexpr std::uint32_t miINT8 = 1, miUINT8 = 2, miINT16 = 3, miUINT16 = 4, miINT32 = 5,
                        miUINT32 = 6, miSINGLE = 7, miDOUBLE = 9, miINT64 = 12, miUINT64 = 13,
                        miMATRIX = 14, miCOMPRESSED = 15, miUTF8 = 16, miUTF16 = 17;

// Storage size of a numeric data type, 0 for others.
std::size_t storedSize(std::uint32_t t) {
  switch (t) {
    case miINT8:
    case miUINT8:
    case miUTF8:
      return 1;
    case miINT16:
    case miUINT16:
    case miUTF16:
      return 2;
    case miINT32:
    case miUINT32:
    case miSINGLE:
      return 4;
    case miDOUBLE:
    case miINT64:
    case miUINT64:
      return 8;
    default:
      return 0;
  }
}

constexpr std::size_t kHeaderPrefix = 4096;  // enough for a variable's flags, size and name

// Raised inside the decoder; the reader turns it into the message naming file and variable.
struct Damaged {
  std::string why;
};
struct Unsupported {
  std::string what;
};

struct Element {
  std::uint32_t type = 0;
  const std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
};

// A compressed variable decoded as the decoder walks it: the buffer has the variable's whole
// size but is filled only up to where the decoder has read, and the data of a large numeric
// element may go straight into its array instead (that stretch of the buffer stays unwritten and
// is never read). The first failure of the stream is kept and raised again by every later call.
class LazyBuffer {
 public:
  LazyBuffer(std::span<const std::uint8_t> in, std::size_t total) : z_(in, total), buf_(total) {}
  const std::uint8_t* data() const { return buf_.data(); }
  // Makes the buffer's bytes before `end` present.
  void ensure(const std::uint8_t* end) {
    const std::size_t upto = static_cast<std::size_t>(end - buf_.data());
    if (upto <= z_.produced()) return;
    guarded([&] { pull(buf_.data() + z_.produced(), upto - z_.produced()); });
  }
  // Whether the bytes at `p` are the next the stream gives, so they can go elsewhere.
  bool next(const std::uint8_t* p) const {
    return !failed_ && static_cast<std::size_t>(p - buf_.data()) == z_.produced();
  }
  // Decodes the next `n` bytes into `out` in place of the buffer.
  void readInto(std::uint8_t* out, std::size_t n) {
    guarded([&] { pull(out, n); });
  }
  // Decodes the rest and checks that the stream ends with the variable; returns the input bytes
  // the stream took.
  std::size_t finish() {
    std::size_t used = 0;
    guarded([&] {
      pull(buf_.data() + z_.produced(), buf_.size() - z_.produced());
      used = z_.end();
    });
    return used;
  }

 private:
  void pull(std::uint8_t* out, std::size_t n) {
    if (z_.read(out, n) != n) throw Damaged{"is cut short"};
  }
  template <class F>
  void guarded(F f) {
    if (failed_) std::rethrow_exception(failed_);
    try {
      f();
    } catch (...) {
      failed_ = std::current_exception();
      throw;
    }
  }
  InflateStream z_;
  Bytes buf_;
  std::exception_ptr failed_;
};

class Cursor {
 public:
  Cursor(const std::uint8_t* p, std::size_t n, bool swap, LazyBuffer* lazy = nullptr)
      : p_(p), n_(n), swap_(swap), lazy_(lazy) {}
  LazyBuffer* lazy() const { return lazy_; }
  std::size_t remaining() const { return n_ - pos_; }
  bool atEnd() const { return pos_ >= n_; }
  std::uint32_t u32(const std::uint8_t* q) const {
    std::uint32_t x;
    std::memcpy(&x, q, 4);
    return swap_ ? __builtin_bswap32(x) : x;
  }
  // The next data element (small form included); its padding is skipped. The data of an array
  // element, or with `dataLater` of any element, may not be present yet in a lazily decoded
  // buffer: array() reads it through a cursor of its own, and the caller of `dataLater` through
  // the buffer.
  Element next(bool dataLater = false) {
    if (remaining() < 8) throw Damaged{"ends inside an element"};
    const std::uint8_t* q = p_ + pos_;
    if (lazy_) lazy_->ensure(q + 8);
    const std::uint32_t w = u32(q);
    Element e;
    if (w >> 16) {  // small element: type and size share the first word, data the second
      e.type = w & 0xffff;
      e.bytes = w >> 16;
      if (e.bytes > 4) throw Damaged{"has an invalid element"};
      e.data = q + 4;
      pos_ += 8;
      return e;
    }
    e.type = w;
    e.bytes = u32(q + 4);
    if (e.bytes > remaining() - 8) throw Damaged{"has an element larger than its container"};
    e.data = q + 8;
    std::size_t adv = 8 + e.bytes;
    if (e.type != miCOMPRESSED) adv = std::min(remaining(), (adv + 7) / 8 * 8);
    if (lazy_ && !dataLater && e.type != miMATRIX) lazy_->ensure(q + adv);
    pos_ += adv;
    return e;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool swap_;
  LazyBuffer* lazy_;
};

template <class T>
T loadAs(const std::uint8_t* q, bool swap) {
  T x;
  std::memcpy(&x, q, sizeof x);
  if (swap && sizeof x > 1) {
    auto* b = reinterpret_cast<unsigned char*>(&x);
    std::reverse(b, b + sizeof x);
  }
  return x;
}

// Casts a number into the destination type, saturating (and NaN to 0) for integers, so no
// stored value can make the conversion undefined.
template <class D, class S>
D castNumber(S x) {
  if constexpr (std::is_floating_point_v<D>) {
    if constexpr (std::is_same_v<D, float> && std::is_floating_point_v<S>) {
      if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
        return x > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    }
    return static_cast<D>(x);
  } else if constexpr (std::is_floating_point_v<S>) {
    if (std::isnan(x)) return 0;
    if (x <= static_cast<S>(std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
    if (x >= static_cast<S>(std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
    return static_cast<D>(x);
  } else {
    if (std::cmp_less(x, std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
    if (std::cmp_greater(x, std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
    return static_cast<D>(x);
  }
}

template <class D, class S>
void convertRun(D* out, const std::uint8_t* src, std::size_t n, bool swap) {
  if constexpr (std::is_same_v<D, S>) {
    std::memcpy(out, src, n * sizeof(D));
    if (swap && sizeof(D) > 1)
      for (std::size_t i = 0; i < n; ++i) out[i] = loadAs<D>(src + i * sizeof(D), true);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = castNumber<D>(loadAs<S>(src + i * sizeof(S), swap));
  }
}

// Converts n stored numbers of type `t` into the destination buffer.
template <class D>
void convertNumbers(D* out, const Element& e, std::size_t n, bool swap) {
  switch (e.type) {
    case miINT8:
      return convertRun<D, std::int8_t>(out, e.data, n, swap);
    case miUINT8:
      return convertRun<D, std::uint8_t>(out, e.data, n, swap);
    case miINT16:
      return convertRun<D, std::int16_t>(out, e.data, n, swap);
    case miUINT16:
      return convertRun<D, std::uint16_t>(out, e.data, n, swap);
    case miINT32:
      return convertRun<D, std::int32_t>(out, e.data, n, swap);
    case miUINT32:
      return convertRun<D, std::uint32_t>(out, e.data, n, swap);
    case miSINGLE:
      return convertRun<D, float>(out, e.data, n, swap);
    case miDOUBLE:
      return convertRun<D, double>(out, e.data, n, swap);
    case miINT64:
      return convertRun<D, std::int64_t>(out, e.data, n, swap);
    case miUINT64:
      return convertRun<D, std::uint64_t>(out, e.data, n, swap);
    default:
      throw Damaged{"has numbers of an unknown type"};
  }
}

// The stored data type that holds numbers of type T as they are.
template <class T>
constexpr std::uint32_t storedType() {
  if constexpr (std::is_same_v<T, double>) return miDOUBLE;
  if constexpr (std::is_same_v<T, float>) return miSINGLE;
  if constexpr (std::is_same_v<T, std::int8_t>) return miINT8;
  if constexpr (std::is_same_v<T, std::uint8_t>) return miUINT8;
  if constexpr (std::is_same_v<T, std::int16_t>) return miINT16;
  if constexpr (std::is_same_v<T, std::uint16_t>) return miUINT16;
  if constexpr (std::is_same_v<T, std::int32_t>) return miINT32;
  if constexpr (std::is_same_v<T, std::uint32_t>) return miUINT32;
  if constexpr (std::is_same_v<T, std::int64_t>) return miINT64;
  if constexpr (std::is_same_v<T, std::uint64_t>) return miUINT64;
  return 0;
}

// Number of stored numbers in a numeric data element (checked to divide evenly).
std::size_t countOf(const Element& e) {
  const std::size_t s = storedSize(e.type);
  if (!s || e.type == miUTF8 || e.type == miUTF16 || e.bytes % s)
    throw Damaged{"has numbers of an unknown type"};
  return e.bytes / s;
}

// The class, flags, size and name that start every array.
struct ArrayHeader {
  std::uint32_t cls = 0;
  bool complex = false, logical = false;
  std::vector<std::size_t> dims;
  std::size_t numel = 0;
  std::string name;
};

ArrayHeader readHeader(Cursor& c) {
  ArrayHeader h;
  Element flags = c.next();
  if (flags.type != miUINT32 || flags.bytes != 8) throw Damaged{"has invalid array flags"};
  const std::uint32_t w = c.u32(flags.data);
  h.cls = w & 0xff;
  h.complex = (w & 0x0800) != 0;
  h.logical = (w & 0x0200) != 0;
  Element dims = c.next();
  if (dims.type != miINT32 || dims.bytes % 4) throw Damaged{"has an invalid size"};
  const std::size_t rank = dims.bytes / 4;
  if (rank < 2 || rank > Limits::rank) throw Damaged{"has an invalid number of dimensions"};
  h.numel = 1;
  for (std::size_t k = 0; k < rank; ++k) {
    const auto d = static_cast<std::int32_t>(c.u32(dims.data + 4 * k));
    if (d < 0) throw Damaged{"has an invalid size"};
    h.dims.push_back(static_cast<std::size_t>(d));
    if (__builtin_mul_overflow(h.numel, h.dims.back(), &h.numel))
      throw Damaged{"has an invalid size"};
  }
  Element name = c.next();
  if (name.type != miINT8 && name.type != miUINT8 && name.type != miUTF8)
    throw Damaged{"has an invalid name"};
  const auto* b = reinterpret_cast<const char*>(name.data);
  h.name.assign(b, std::find(b, b + name.bytes, '\0'));
  return h;
}

// Strict UTF-8 to UTF-16: false for bytes that are not UTF-8.
bool decodeUtf8(const std::uint8_t* p, std::size_t n, std::u16string& out) {
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const unsigned b = p[i];
    unsigned len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (!len || i + len > n) return false;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
    for (unsigned k = 1; k < len; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      c = c << 6 | (p[i + k] & 0x3f);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return true;
}

// Characters of a UTF-16 text, a surrogate pair counted once.
std::size_t codePoints(const std::u16string& u) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < u.size(); ++i, ++n)
    if (u[i] >= 0xd800 && u[i] < 0xdc00 && i + 1 < u.size() && u[i + 1] >= 0xdc00 &&
        u[i + 1] < 0xe000)
      ++i;
  return n;
}

class Decoder {
 public:
  explicit Decoder(bool swap, LazyBuffer* lazy = nullptr) : swap_(swap), lazy_(lazy) {}

  // An array element (miMATRIX) into a Value; `name` receives its name.
  Value array(const Element& e, int depth, std::string* name = nullptr) {
    if (e.type != miMATRIX) throw Damaged{"holds an element that is not an array"};
    if (depth > Limits::depth) throw Damaged{"is nested too deeply"};
    if (e.bytes == 0) return Value();  // the empty array some writers store as nothing
    Cursor c(e.data, e.bytes, swap_, lazy_);
    ArrayHeader h = readHeader(c);
    if (name) *name = h.name;
    const Dims d{std::span<const std::size_t>(h.dims)};
    Value v = contents(c, d, h, depth);
    if (!c.atEnd()) throw Damaged{"has more data than its size"};
    return v;
  }

 private:
  Value contents(Cursor& c, const Dims& d, const ArrayHeader& h, int depth) {
    const std::size_t n = h.numel;
    switch (h.cls) {
      case 1: {  // cell
        if (n > c.remaining() / 8) throw Damaged{"has fewer cells than its size"};
        ValueList items(n);
        for (std::size_t i = 0; i < n; ++i) items[i] = array(c.next(), depth + 1);
        return Value::cellArray(d, std::move(items));
      }
      case 2:
        return structure(c, d, n, depth);
      case 3:
        throw Unsupported{"an object"};
      case 4:
        return chars(c, d, n, h);
      case 5:
        return sparse(c, d, h);
      case 6:
        return numbers<double>(c, ClassId::Double, d, n, h);
      case 7:
        return numbers<float>(c, ClassId::Single, d, n, h);
      case 8:
        return numbers<std::int8_t>(c, ClassId::Int8, d, n, h);
      case 9:
        return h.logical ? numbers<std::uint8_t>(c, ClassId::Logical, d, n, h)
                         : numbers<std::uint8_t>(c, ClassId::UInt8, d, n, h);
      case 10:
        return numbers<std::int16_t>(c, ClassId::Int16, d, n, h);
      case 11:
        return numbers<std::uint16_t>(c, ClassId::UInt16, d, n, h);
      case 12:
        return numbers<std::int32_t>(c, ClassId::Int32, d, n, h);
      case 13:
        return numbers<std::uint32_t>(c, ClassId::UInt32, d, n, h);
      case 14:
        return numbers<std::int64_t>(c, ClassId::Int64, d, n, h);
      case 15:
        return numbers<std::uint64_t>(c, ClassId::UInt64, d, n, h);
      case 16:
        throw Unsupported{"a function reference"};
      case 17:
        throw Unsupported{"an object"};
      default:
        throw Damaged{"has an unknown class"};
    }
  }

  template <class T>
  Value numbers(Cursor& c, ClassId cls, const Dims& d, std::size_t n, const ArrayHeader& h) {
    if (h.complex) throw Unsupported{"complex"};
    if (n == 0 && c.atEnd()) return Value::zeros(cls, d);
    Element re = c.next(true);
    if (countOf(re) != n) throw Damaged{"has a number of elements that does not match its size"};
    Value v = Value::uninitialised(cls, d);
    if (n) {
      T* out = v.mutableData<T>();
      if (lazy_ && re.type == storedType<T>() && !swap_ && lazy_->next(re.data)) {
        lazy_->readInto(reinterpret_cast<std::uint8_t*>(out), re.bytes);
      } else {
        if (lazy_) lazy_->ensure(re.data + re.bytes);
        convertNumbers(out, re, n, swap_);
      }
      if (cls == ClassId::Logical)
        for (std::size_t i = 0; i < n; ++i) out[i] = out[i] ? 1 : 0;
    }
    if (h.logical && cls != ClassId::Logical) v = v.as(ClassId::Logical);
    return v;
  }

  Value chars(Cursor& c, const Dims& d, std::size_t n, const ArrayHeader& h) {
    if (h.complex) throw Unsupported{"complex"};
    if (n == 0 && c.atEnd()) return Value::zeros(ClassId::Char, d);
    Element e = c.next();
    // At least one byte per character must be there before the array is made.
    if (e.bytes < n) throw Damaged{"has text that does not match its size"};
    std::u16string u;
    if (e.type == miUTF8) {
      if (!decodeUtf8(e.data, e.bytes, u)) throw Damaged{"has text that does not decode"};
    } else {
      if (e.type == miUTF16) e.type = miUINT16;
      const std::size_t units = countOf(e);
      u.resize(units);
      convertNumbers(reinterpret_cast<std::uint16_t*>(u.data()), e, units, swap_);
    }
    if (u.size() == n) {
      Value v = Value::zeros(ClassId::Char, d);
      std::copy(u.begin(), u.end(), v.mutableData<char16_t>());
      return v;
    }
    // Some writers size a text by its characters: one beyond U+FFFF is two 16-bit units here.
    if (h.dims.size() == 2 && d.rows() == 1 && codePoints(u) == n) {
      Value v = Value::zeros(ClassId::Char, Dims{1, u.size()});
      std::copy(u.begin(), u.end(), v.mutableData<char16_t>());
      return v;
    }
    throw Damaged{"has text that does not match its size"};
  }

  // Reads a stored index list (ir or jc) as non-negative integers.
  std::vector<std::size_t> indices(const Element& e) {
    if (e.type != miINT32 && e.type != miUINT32) throw Damaged{"has invalid sparse indices"};
    const std::size_t n = e.bytes / 4;
    if (e.bytes % 4) throw Damaged{"has invalid sparse indices"};
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t x = loadAs<std::uint32_t>(e.data + 4 * i, swap_);
      if (e.type == miINT32 && static_cast<std::int32_t>(x) < 0)
        throw Damaged{"has invalid sparse indices"};
      out[i] = x;
    }
    return out;
  }

  Value sparse(Cursor& c, const Dims& d, const ArrayHeader& h) {
    if (h.complex) throw Unsupported{"complex"};
    if (h.dims.size() != 2) throw Damaged{"is a sparse array with more than two dimensions"};
    SparseData s;
    s.rows = d.rows();
    s.cols = d.cols();
    s.logical = h.logical;
    std::vector<std::size_t> ir = indices(c.next());
    std::vector<std::size_t> jc = indices(c.next());
    if (jc.size() < s.cols + 1 || jc[0] != 0) throw Damaged{"has invalid sparse indices"};
    jc.resize(s.cols + 1);
    for (std::size_t j = 0; j < s.cols; ++j)
      if (jc[j] > jc[j + 1]) throw Damaged{"has invalid sparse indices"};
    const std::size_t nnz = jc[s.cols];
    if (ir.size() < nnz) throw Damaged{"has invalid sparse indices"};
    ir.resize(nnz);
    for (std::size_t j = 0; j < s.cols; ++j)
      for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
        if (ir[k] >= s.rows || (k > jc[j] && ir[k] <= ir[k - 1]))
          throw Damaged{"has invalid sparse indices"};
    s.pr.assign(nnz, 0.0);
    if (nnz || !c.atEnd()) {
      Element pr = c.next();
      if (countOf(pr) < nnz) throw Damaged{"has fewer sparse values than indices"};
      if (nnz) convertNumbers(s.pr.data(), pr, nnz, swap_);
    }
    if (s.logical)
      for (double& x : s.pr) x = x != 0 ? 1 : 0;
    s.ir = std::move(ir);
    s.jc = std::move(jc);
    return Value::sparse(std::move(s));
  }

  Value structure(Cursor& c, const Dims& d, std::size_t n, int depth) {
    Element lenElem = c.next();
    if (lenElem.type != miINT32 || lenElem.bytes != 4) throw Damaged{"has invalid field names"};
    const auto len = static_cast<std::int32_t>(c.u32(lenElem.data));
    Element namesElem = c.next();
    if (len < 0 || (namesElem.type != miINT8 && namesElem.type != miUINT8))
      throw Damaged{"has invalid field names"};
    std::vector<std::string> fields;
    if (namesElem.bytes) {
      if (len == 0 || namesElem.bytes % static_cast<std::size_t>(len))
        throw Damaged{"has invalid field names"};
      const auto L = static_cast<std::size_t>(len);
      std::set<std::string> seen;
      for (std::size_t off = 0; off < namesElem.bytes; off += L) {
        const auto* b = reinterpret_cast<const char*>(namesElem.data + off);
        std::string f(b, std::find(b, b + L, '\0'));
        if (f.empty()) throw Damaged{"has a field without a name"};
        // What the writer refuses is refused here too, so that every file that opens can be
        // saved again.
        if (!isValidName(f)) throw Damaged{"has the invalid field name '" + f + "'"};
        if (!seen.insert(f).second) throw Damaged{"has a repeated field name"};
        fields.push_back(std::move(f));
      }
    }
    const std::size_t nf = fields.size();
    if (nf == 0 && n > Limits::fieldlessElements)
      throw Damaged{"is a struct array without fields of an impossible size"};
    std::size_t total = 0;
    if (__builtin_mul_overflow(n, nf, &total) || total > c.remaining() / 8)
      throw Damaged{"has fewer field values than its size"};
    Value v = Value::structArray(d, fields);
    for (std::size_t e = 0; nf && e < n; ++e)
      for (std::size_t f = 0; f < nf; ++f) v.fieldAt0Mut(e, f) = array(c.next(), depth + 1);
    return v;
  }

  bool swap_;
  LazyBuffer* lazy_;
};

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) throw Error("File " + path + " not found");
  if (!std::filesystem::is_regular_file(st)) throw Error("File " + path + " is not a MAT-file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Cannot open file " + path);
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  if (end < 0) throw Error("Cannot read file " + path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
  in.seekg(0);
  if (!bytes.empty() &&
      !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw Error("Cannot read file " + path);
  return bytes;
}

// Whether the bytes start like a version-4 MAT-file: a matrix header of five 32-bit words (type,
// rows, columns, imaginary flag, name length, in either byte order) and a name ending in NUL.
bool version4(const std::vector<std::uint8_t>& f) {
  if (f.size() < 21) return false;
  for (const bool big : {false, true}) {
    const auto word = [&](std::size_t k) {
      const std::uint8_t* b = f.data() + 4 * k;
      return big ? std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                       std::uint32_t(b[2]) << 8 | b[3]
                 : std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 |
                       std::uint32_t(b[1]) << 8 | b[0];
    };
    const std::uint32_t type = word(0), imagf = word(3), namlen = word(4);
    // type = 1000 M + 100 O + 10 P + T: machine 0-4, O 0, precision 0-5, kind 0-2.
    const bool typeOk = type < 5000 && type / 100 % 10 == 0 && type / 10 % 10 <= 5 &&
                        type % 10 <= 2 && (type / 1000 == 1) == big;
    if (!typeOk || imagf > 1 || namlen < 2 || namlen > 64 || 20 + namlen > f.size()) continue;
    if (f[20 + namlen - 1] == 0) return true;
  }
  return false;
}

// Checks the 128-byte header; returns whether the file's numbers are byte-swapped.
bool checkHeader(const std::vector<std::uint8_t>& f, const std::string& path) {
  if (version4(f))
    throw Error("File " + path + " is a version 4 MAT-file; version 4 MAT-files are not read");
  if (f.size() < 128) throw Error("File " + path + " is not a MAT-file");
  bool swap;
  if (f[126] == 'I' && f[127] == 'M')
    swap = false;
  else if (f[126] == 'M' && f[127] == 'I')
    swap = true;
  else
    throw Error("File " + path + " is not a MAT-file");
  // A version-5 header starts with text; a version-4 file starts with a zero type word.
  if (f[0] == 0) throw Error("File " + path + " is not a MAT-file");
  const unsigned version = swap ? (f[124] << 8 | f[125]) : (f[125] << 8 | f[124]);
  if (version == 0x0200)
    throw Error("File " + path +
                " is a version 7.3 MAT-file; only version 5 MAT-files can be read");
  if (version != 0x0100) throw Error("File " + path + " is not a MAT-file");
  return swap;
}

// A top-level variable: its element, uncompressed when it was stored compressed.
struct TopVar {
  Element elem;  // miMATRIX or miCOMPRESSED
  Bytes inflated;
};

// The most bytes a zlib stream of `in` bytes can give (deflate expands at most 1032 times).
std::size_t inflateBound(std::size_t in) {
  return in > (std::size_t{1} << 40) ? std::numeric_limits<std::size_t>::max() : in * 1032 + 64;
}

// Adds a decoded variable to `out` once its name and the end of its stream are checked.
void addDecoded(const std::string& name, bool trailing, Value v, NamedValues& out) {
  if (name.empty()) throw Damaged{"has no name"};
  if (!isValidName(name)) throw Damaged{"has an invalid name"};
  if (trailing) throw Damaged{"has data after the end of its compressed stream"};
  if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == name; }))
    throw Damaged{"is stored twice"};
  out.emplace_back(name, std::move(v));
}

// Adds the value of a whole compressed array variable to `out`, decoded while its stream is
// inflated, numeric data straight into the arrays. The file's faults come out as when the
// stream is inflated first: a fault of the stream before any fault of its contents, and those
// without the variable's name; `name` holds the name where a fault is reported with it.
void decodeLazily(std::span<const std::uint8_t> in, std::size_t total, bool swap, std::string& name,
                  NamedValues& out) {
  LazyBuffer buf(in, total);
  buf.ensure(buf.data() + 8);
  const Element e{miMATRIX, buf.data() + 8, total - 8};
  Decoder dec(swap, &buf);
  Value v;
  std::string found;
  try {
    v = dec.array(e, 0, &found);
  } catch (...) {
    buf.finish();
    name = found;
    throw;
  }
  const bool trailing = buf.finish() != in.size();
  name = found;
  addDecoded(name, trailing, std::move(v), out);
}

// Decodes one top-level element into `out`; `want` filters by name (null: all); `namesOnly`
// decodes only the name. The element may be cut short when only its name is asked for; then
// decoding the name raises like a damaged element.
void decodeTop(const Element& t, bool swap, const std::string& path,
               const std::vector<std::string>* want, bool namesOnly, NamedValues& out) {
  std::string name;
  try {
    Bytes inflated;
    Element e = t;
    const bool headerOnly = namesOnly || want;
    bool trailing = false;  // bytes after the compressed stream, reported once the name is known
    if (t.type == miCOMPRESSED) {
      std::span<const std::uint8_t> in(t.data, t.bytes);
      // Tag first, to learn the size the variable claims.
      const Bytes tag = inflateZlib(in, 8, true);
      if (tag.size() < 8) throw Damaged{"is cut short"};
      Cursor tc(tag.data(), 8, swap);
      const std::size_t claimed = tc.u32(tag.data() + 4);
      const std::size_t total = 8 + claimed;
      if (!headerOnly && tc.u32(tag.data()) == miMATRIX && total <= inflateBound(in.size())) {
        decodeLazily(in, total, swap, name, out);
        return;
      }
      std::size_t used = 0;
      inflated =
          inflateZlib(in, headerOnly ? std::min(total, kHeaderPrefix) : total, headerOnly, &used);
      if (!headerOnly && inflated.size() != total) throw Damaged{"is cut short"};
      trailing = !headerOnly && used != t.bytes;
      e.type = tc.u32(inflated.data());
      e.data = inflated.data() + 8;
      e.bytes = std::min(claimed, inflated.size() - 8);
    }
    if (e.type != miMATRIX) throw Damaged{"holds an element that is not an array"};
    if (headerOnly) {
      if (e.bytes == 0) throw Damaged{"has no name"};
      Cursor c(e.data, e.bytes, swap);
      name = readHeader(c).name;
      if (name.empty()) throw Damaged{"has no name"};
      if (!isValidName(name)) throw Damaged{"has an invalid name"};
      if (namesOnly) {
        out.emplace_back(name, Value());
        return;
      }
      if (std::find(want->begin(), want->end(), name) == want->end()) return;
      if (t.type == miCOMPRESSED) {
        // Decode the whole of a wanted variable.
        std::span<const std::uint8_t> in(t.data, t.bytes);
        const std::size_t claimed = Cursor(inflated.data(), 8, swap).u32(inflated.data() + 4);
        std::size_t used = 0;
        inflated = inflateZlib(in, 8 + claimed, false, &used);
        if (inflated.size() != 8 + claimed) throw Damaged{"is cut short"};
        if (used != t.bytes) throw Damaged{"has data after the end of its compressed stream"};
        e.data = inflated.data() + 8;
        e.bytes = claimed;
      }
    }
    Decoder dec(swap);
    Value v = dec.array(e, 0, &name);
    addDecoded(name, trailing, std::move(v), out);
  } catch (const Damaged& d) {
    throw Error("File " + path + " is damaged: variable " + (name.empty() ? "" : name + " ") +
                d.why);
  } catch (const InflateError& d) {
    throw Error("File " + path + " is damaged: " +
                (name.empty() ? std::string("compressed data") : "variable " + name) + ": " +
                d.what());
  } catch (const Unsupported& u) {
    throw Error("Variable " + name + " in file " + path + " is " + u.what +
                ", which cannot be read");
  }
}

// Reads every variable of a file: the whole file in memory, then decoded.
NamedValues readAll(const std::string& path) {
  const std::vector<std::uint8_t> f = readWholeFile(path);
  const bool swap = checkHeader(f, path);
  // The list of top-level elements first: a file cut short raises before anything is decoded.
  std::vector<Element> top;
  {
    std::size_t pos = 128;
    Cursor c(f.data() + pos, f.size() - pos, swap);
    while (!c.atEnd()) {
      Element e;
      try {
        e = c.next();
      } catch (const Damaged&) {
        throw Error("File " + path + " is truncated");
      }
      if (e.type == 0 && e.bytes == 0 &&
          std::all_of(e.data, f.data() + f.size(), [](std::uint8_t b) { return b == 0; }))
        break;  // zero padding at the end
      if (e.type != miMATRIX && e.type != miCOMPRESSED) throw Error("File " + path + " is damaged");
      top.push_back(e);
    }
  }
  NamedValues out;
  for (const Element& t : top) decodeTop(t, swap, path, nullptr, false, out);
  return out;
}

// Bytes of a file read at positions, for the readers that pass over variables they do not want
// without reading them.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) : path_(path) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) throw Error("File " + path + " not found");
    if (!std::filesystem::is_regular_file(st)) throw Error("File " + path + " is not a MAT-file");
    in_.open(path, std::ios::binary);
    if (!in_) throw Error("Cannot open file " + path);
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    if (end < 0) throw Error("Cannot read file " + path);
    size_ = static_cast<std::size_t>(end);
  }
  std::size_t size() const { return size_; }
  std::vector<std::uint8_t> read(std::size_t pos, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(pos));
    if (n > 0 && !in_.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n)))
      throw Error("Cannot read file " + path_);
    return b;
  }

 private:
  std::string path_;
  std::ifstream in_;
  std::size_t size_ = 0;
};

// How much of a variable is read to learn its name; a name that lies further in (a variable
// with very many dimensions) makes the reader take the whole variable.
constexpr std::size_t kNamePrefixIn = 16384;

// Reads the variables named in `want` (or, with `namesOnly`, the names of all), reading of every
// other variable only its start: the size each variable states lets the reader step over it, so
// that a small variable beside a large one is read without the large one.
NamedValues readSelected(const std::string& path, const std::vector<std::string>* want,
                         bool namesOnly) {
  FileBytes file(path);
  const bool swap = checkHeader(file.read(0, std::min<std::size_t>(file.size(), 128)), path);
  NamedValues out;
  std::set<std::string> seen;
  std::size_t pos = 128;
  const auto u32 = [swap](const std::uint8_t* q) {
    std::uint32_t x;
    std::memcpy(&x, q, 4);
    return swap ? __builtin_bswap32(x) : x;
  };
  while (pos < file.size()) {
    const std::size_t left = file.size() - pos;
    std::vector<std::uint8_t> tag = file.read(pos, std::min<std::size_t>(left, 8));
    if (std::all_of(tag.begin(), tag.end(), [](std::uint8_t b) { return b == 0; })) {
      // Zero padding at the end, or a damaged file.
      const std::vector<std::uint8_t> rest = file.read(pos, left);
      if (std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; })) break;
      throw Error("File " + path + " is damaged");
    }
    if (left < 8) throw Error("File " + path + " is truncated");
    const std::uint32_t type = u32(tag.data());
    if (type >> 16) throw Error("File " + path + " is damaged");
    const std::size_t bytes = u32(tag.data() + 4);
    if (type != miMATRIX && type != miCOMPRESSED) throw Error("File " + path + " is damaged");
    if (bytes > left - 8) throw Error("File " + path + " is truncated");
    std::size_t advance = 8 + bytes;
    if (type != miCOMPRESSED) advance = std::min(left, (advance + 7) / 8 * 8);

    std::vector<std::uint8_t> data = file.read(pos + 8, std::min(bytes, kNamePrefixIn));
    NamedValues named;
    try {
      decodeTop({type, data.data(), data.size()}, swap, path, nullptr, true, named);
    } catch (const Error&) {
      if (data.size() == bytes) throw;
      data = file.read(pos + 8, bytes);
      decodeTop({type, data.data(), data.size()}, swap, path, nullptr, true, named);
    }
    const std::string& name = named.front().first;
    if (!seen.insert(name).second)
      throw Error("File " + path + " is damaged: variable " + name + " is stored twice");
    if (namesOnly) {
      out.emplace_back(name, Value());
    } else if (std::find(want->begin(), want->end(), name) != want->end()) {
      if (data.size() != bytes) data = file.read(pos + 8, bytes);
      decodeTop({type, data.data(), data.size()}, swap, path, nullptr, false, out);
    }
    pos += advance;
  }
  return out;
}

// Whether a file just written holds `count` top-level variables that end exactly at its end: a
// write that failed part of the way leaves a variable claiming more bytes than there are, or
// fewer variables.
bool writtenWhole(const std::string& path, std::size_t count) {
  try {
    FileBytes file(path);
    const std::vector<std::uint8_t> head = file.read(0, std::min<std::size_t>(file.size(), 128));
    const bool swap = checkHeader(head, path);
    std::size_t pos = 128, seen = 0;
    while (pos < file.size()) {
      if (file.size() - pos < 8) return false;
      const std::vector<std::uint8_t> tag = file.read(pos, 8);
      Cursor c(tag.data(), 8, swap);
      const std::uint32_t type = c.u32(tag.data());
      const std::size_t bytes = c.u32(tag.data() + 4);
      if ((type != miMATRIX && type != miCOMPRESSED) || bytes > file.size() - pos - 8) return false;
      std::size_t advance = 8 + bytes;
      if (type != miCOMPRESSED) advance = std::min(file.size() - pos, (advance + 7) / 8 * 8);
      pos += advance;
      ++seen;
    }
    return seen == count;
  } catch (const Error&) {
    return false;
  }
}

// The reason a file cannot grow, found by trying to add a byte (a full disk or a size limit
// refuses it again); EIO when the byte can be written after all.
int whyWritesFail(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno;
  const char byte = 0;
  int reason = EIO;
  if (::write(fd, &byte, 1) != 1) reason = errno ? errno : EIO;
  ::close(fd);
  return reason;
}

}  // namespace

void saveMat(const std::string& path, const NamedValues& vars) {
  std::set<std::string> seen;
  for (const auto& [name, value] : vars) {
    if (!isValidName(name)) throw Error("Invalid variable name '" + name + "'.");
    if (!seen.insert(name).second) throw Error("Variable " + name + " is named twice.");
    checkStorable(value, name);
  }
  atomicReplace(path, [&](const std::string& tmp) {
    // The reason of the first failed write is kept, and the written file is walked afterwards to
    // see that every variable is there whole.
    int reason = 0;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      reason = errno ? errno : EIO;
    } else {
      {
        CompressedWriter w(fd, reason);
        const std::array<char, 128> header = fileHeader();
        w.raw(header.data(), header.size());
        for (std::size_t k = 0; !reason && k < vars.size(); ++k)
          w.variable(vars[k].first, vars[k].second);
      }
      if (::close(fd) != 0 && !reason) reason = errno ? errno : EIO;
    }
    if (!reason && !writtenWhole(tmp, vars.size())) reason = EIO;
    if (reason == EIO) reason = whyWritesFail(tmp);
    if (reason) throw Error("Cannot write file " + path + ": " + std::strerror(reason));
  });
}

NamedValues loadMat(const std::string& path) {
  return readAll(path);
}

NamedValues loadMat(const std::string& path, const std::vector<std::string>& names) {
  return readSelected(path, &names, false);
}

std::vector<std::string> listMat(const std::string& path) {
  std::vector<std::string> names;
  for (auto& [name, v] : readSelected(path, nullptr, true)) names.push_back(name);
  return names;
}

Value loadMatRecord(const std::string& path) {
  return Value::record(loadMat(path));
}

}  // namespace rt
