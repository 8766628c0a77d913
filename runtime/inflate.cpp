#include "runtime/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace rt {

namespace {

// A zlib stream for inflating, ended with the object.
struct Inflating {
  z_stream z{};
  Inflating() {
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  }
  ~Inflating() { inflateEnd(&z); }
  Inflating(const Inflating&) = delete;
  Inflating& operator=(const Inflating&) = delete;
};

[[noreturn]] void damaged(const z_stream& z) {
  const std::string msg = z.msg ? z.msg : "";
  if (msg == "incorrect data check") throw InflateError("checksum mismatch");
  if (msg == "incorrect header check" || msg == "unknown compression method" ||
      msg == "invalid window size")
    throw InflateError("not a zlib stream");
  throw InflateError(msg.empty() ? "invalid data" : msg);
}

}  // namespace

Bytes inflateZlib(std::span<const std::uint8_t> in, std::size_t maxOut, bool prefixOnly,
                  std::size_t* consumed) {
  if (in.size() < 2) throw InflateError("stream cut short");
  Inflating s;
  z_stream& z = s.z;
  // Deflate data expands at most 1032 times (a length of 258 per 2 bits): the output is given
  // that bound or the limit, whichever is smaller, so a size a stream claims is never allocated
  // beyond what its bytes can produce; the buffer is not zeroed, only written.
  const std::size_t bound = in.size() > (std::size_t{1} << 40) ? maxOut : in.size() * 1032 + 64;
  Bytes out(std::min(maxOut, bound));
  std::size_t produced = 0, used = 0;
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max() / 2;
  for (;;) {
    if (produced == out.size()) {
      if (produced == maxOut) {
        if (prefixOnly) {
          out.resize(produced);
          return out;
        }
        // Full: the stream must end here, with no byte more.
        std::uint8_t extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        z.next_in = const_cast<Bytef*>(in.data() + used);
        z.avail_in = static_cast<uInt>(std::min(in.size() - used, kChunk));
        const std::size_t before = z.total_in;
        const int r = inflate(&z, Z_NO_FLUSH);
        used += z.total_in - before;
        if (z.avail_out == 0) throw InflateError("data larger than expected");
        if (r == Z_STREAM_END) break;
        if (r == Z_DATA_ERROR || r == Z_NEED_DICT) damaged(z);
        if (r == Z_MEM_ERROR) throw std::bad_alloc();
        if (used == in.size()) throw InflateError("stream cut short");
        continue;
      }
      throw InflateError("data larger than expected");
    }
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(std::min(out.size() - produced, kChunk));
    z.next_in = const_cast<Bytef*>(in.data() + used);
    z.avail_in = static_cast<uInt>(std::min(in.size() - used, kChunk));
    const std::size_t inBefore = z.total_in, outBefore = z.total_out;
    const int r = inflate(&z, Z_NO_FLUSH);
    used += z.total_in - inBefore;
    produced += z.total_out - outBefore;
    if (r == Z_STREAM_END) break;
    if (r == Z_DATA_ERROR || r == Z_NEED_DICT) damaged(z);
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    if (used == in.size() && produced < out.size()) throw InflateError("stream cut short");
  }
  out.resize(produced);
  if (consumed) *consumed = used;
  return out;
}

struct InflateStream::State {
  Inflating inflating;
};

InflateStream::InflateStream(std::span<const std::uint8_t> in, std::size_t total)
    : s_(std::make_unique<State>()), in_(in), total_(total) {
  if (in.size() < 2) throw InflateError("stream cut short");
}

InflateStream::~InflateStream() = default;

std::size_t InflateStream::read(std::uint8_t* out, std::size_t n) {
  z_stream& z = s_->inflating.z;
  n = std::min(n, total_ - produced_);
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max() / 2;
  std::size_t got = 0;
  while (got < n && !ended_) {
    z.next_out = out + got;
    z.avail_out = static_cast<uInt>(std::min(n - got, kChunk));
    z.next_in = const_cast<Bytef*>(in_.data() + used_);
    z.avail_in = static_cast<uInt>(std::min(in_.size() - used_, kChunk));
    const std::size_t inBefore = z.total_in, outBefore = z.total_out;
    const int r = inflate(&z, Z_NO_FLUSH);
    used_ += z.total_in - inBefore;
    got += z.total_out - outBefore;
    if (r == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (r == Z_DATA_ERROR || r == Z_NEED_DICT) damaged(z);
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    // Output room left and no input: the stream stops short (zlib writes what it holds first).
    if (used_ == in_.size() && z.avail_out > 0) throw InflateError("stream cut short");
  }
  produced_ += got;
  return got;
}

std::size_t InflateStream::end() {
  z_stream& z = s_->inflating.z;
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max() / 2;
  while (!ended_) {
    // Full: the stream must end here, with no byte more.
    std::uint8_t extra = 0;
    z.next_out = &extra;
    z.avail_out = 1;
    z.next_in = const_cast<Bytef*>(in_.data() + used_);
    z.avail_in = static_cast<uInt>(std::min(in_.size() - used_, kChunk));
    const std::size_t before = z.total_in;
    const int r = inflate(&z, Z_NO_FLUSH);
    used_ += z.total_in - before;
    if (z.avail_out == 0) throw InflateError("data larger than expected");
    if (r == Z_STREAM_END) break;
    if (r == Z_DATA_ERROR || r == Z_NEED_DICT) damaged(z);
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    if (used_ == in_.size()) throw InflateError("stream cut short");
  }
  ended_ = true;
  return used_;
}

}  // namespace rt
