#include "runtime/inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace rt {

namespace {

constexpr int kMaxBits = 15;

// A canonical Huffman code as a lookup table indexed by the next kMaxBits input bits (taken
// least significant bit first, as deflate packs them): each entry holds the symbol and its
// code length, 0 marking bit patterns that are no code.
class Huffman {
 public:
  void build(const std::uint8_t* lengths, int n) {
    int count[kMaxBits + 1] = {};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    // Over-subscribed sets of lengths are invalid; incomplete ones leave holes in the table
    // that decoding reports.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) throw InflateError("invalid code lengths");
    }
    int next[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; ++len) next[len + 1] = (next[len] + count[len]) << 1;
    table_.fill(0);
    for (int s = 0; s < n; ++s) {
      const int len = lengths[s];
      if (!len) continue;
      const int code = next[len]++;
      int rev = 0;
      for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1) << (len - 1 - b);
      for (int k = rev; k < (1 << kMaxBits); k += 1 << len)
        table_[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(s << 4 | len);
    }
  }
  std::uint16_t entry(std::uint32_t bits) const { return table_[bits & ((1u << kMaxBits) - 1)]; }

 private:
  std::array<std::uint16_t, 1 << kMaxBits> table_{};
};

constexpr std::uint16_t kLenBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kClOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Stop {};  // the output reached the limit of a prefix-only decoding

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> in, std::size_t maxOut, bool prefixOnly)
      : in_(in), max_(maxOut), prefix_(prefixOnly) {
    out_.reserve(std::min<std::size_t>(maxOut, std::max<std::size_t>(in.size() * 4, 64)));
  }

  std::vector<std::uint8_t> run() {
    if (in_.size() < 2) throw InflateError("stream cut short");
    const unsigned cmf = in_[0], flg = in_[1];
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20))
      throw InflateError("not a zlib stream");
    pos_ = 2;
    try {
      bool last = false;
      while (!last) {
        last = bits(1);
        switch (bits(2)) {
          case 0:
            stored();
            break;
          case 1:
            fixed();
            break;
          case 2:
            dynamic();
            break;
          default:
            throw InflateError("invalid block type");
        }
      }
    } catch (const Stop&) {
      out_.resize(max_);
      return std::move(out_);
    }
    if (prefix_) return std::move(out_);
    // The checksum follows on the next byte boundary.
    dropToByte();
    std::uint32_t want = 0;
    for (int i = 0; i < 4; ++i) want = want << 8 | bits(8);
    if (want != adler32()) throw InflateError("checksum mismatch");
    consumed_ = pos_ - static_cast<std::size_t>(count_ / 8);
    return std::move(out_);
  }

 private:
  void refill() {
    while (count_ <= 56 && pos_ < in_.size()) {
      buf_ |= static_cast<std::uint64_t>(in_[pos_++]) << count_;
      count_ += 8;
    }
  }
  std::uint32_t bits(int n) {
    if (count_ < n) {
      refill();
      if (count_ < n) throw InflateError("stream cut short");
    }
    const auto v = static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
    buf_ >>= n;
    count_ -= n;
    return v;
  }
  void dropToByte() {
    const int extra = count_ % 8;
    buf_ >>= extra;
    count_ -= extra;
  }
  int decode(const Huffman& h) {
    if (count_ < kMaxBits) refill();
    const std::uint16_t e = h.entry(static_cast<std::uint32_t>(buf_));
    const int len = static_cast<int>(e & 15);
    if (len == 0) throw InflateError("invalid code");
    if (len > count_) throw InflateError("stream cut short");
    buf_ >>= len;
    count_ -= len;
    return static_cast<int>(e >> 4);
  }
  void room(std::size_t n) {
    if (out_.size() + n <= max_) return;
    if (prefix_) {
      throw Stop{};
    }
    throw InflateError("data larger than expected");
  }

  void stored() {
    dropToByte();
    // Give back the whole bytes already buffered, then copy straight from the input.
    pos_ -= static_cast<std::size_t>(count_ / 8);
    buf_ = 0;
    count_ = 0;
    if (in_.size() - pos_ < 4) throw InflateError("stream cut short");
    const unsigned len = in_[pos_] | in_[pos_ + 1] << 8;
    const unsigned nlen = in_[pos_ + 2] | in_[pos_ + 3] << 8;
    pos_ += 4;
    if (len != (~nlen & 0xffff)) throw InflateError("invalid stored block");
    if (in_.size() - pos_ < len) throw InflateError("stream cut short");
    if (out_.size() + len > max_ && prefix_) {
      out_.insert(out_.end(), in_.begin() + static_cast<long>(pos_),
                  in_.begin() + static_cast<long>(pos_ + (max_ - out_.size())));
      throw Stop{};
    }
    room(len);
    out_.insert(out_.end(), in_.begin() + static_cast<long>(pos_),
                in_.begin() + static_cast<long>(pos_ + len));
    pos_ += len;
  }

  void fixed() {
    if (!fixedBuilt_) {
      std::uint8_t l[288];
      std::fill(l, l + 144, 8);
      std::fill(l + 144, l + 256, 9);
      std::fill(l + 256, l + 280, 7);
      std::fill(l + 280, l + 288, 8);
      fixedLit_.build(l, 288);
      std::uint8_t d[30];
      std::fill(d, d + 30, 5);
      fixedDist_.build(d, 30);
      fixedBuilt_ = true;
    }
    codes(fixedLit_, fixedDist_);
  }

  void dynamic() {
    const int nlen = static_cast<int>(bits(5)) + 257;
    const int ndist = static_cast<int>(bits(5)) + 1;
    const int ncode = static_cast<int>(bits(4)) + 4;
    if (nlen > 286 || ndist > 30) throw InflateError("invalid block header");
    std::uint8_t lengths[286 + 30] = {};
    std::uint8_t cl[19] = {};
    for (int i = 0; i < ncode; ++i) cl[kClOrder[i]] = static_cast<std::uint8_t>(bits(3));
    Huffman clh;
    clh.build(cl, 19);
    for (int i = 0; i < nlen + ndist;) {
      const int sym = decode(clh);
      if (sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t v = 0;
      int rep;
      if (sym == 16) {
        if (i == 0) throw InflateError("repeat without a length");
        v = lengths[i - 1];
        rep = 3 + static_cast<int>(bits(2));
      } else if (sym == 17) {
        rep = 3 + static_cast<int>(bits(3));
      } else {
        rep = 11 + static_cast<int>(bits(7));
      }
      if (i + rep > nlen + ndist) throw InflateError("too many code lengths");
      while (rep--) lengths[i++] = v;
    }
    if (lengths[256] == 0) throw InflateError("no end-of-block code");
    lit_.build(lengths, nlen);
    dist_.build(lengths + nlen, ndist);
    codes(lit_, dist_);
  }

  void codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      const int sym = decode(lit);
      if (sym < 256) {
        room(1);
        out_.push_back(static_cast<std::uint8_t>(sym));
        continue;
      }
      if (sym == 256) return;
      const int li = sym - 257;
      if (li >= 29) throw InflateError("invalid length code");
      const std::size_t len = kLenBase[li] + bits(kLenExtra[li]);
      const int di = decode(dist);
      if (di >= 30) throw InflateError("invalid distance code");
      const std::size_t d = kDistBase[di] + bits(kDistExtra[di]);
      if (d > out_.size()) throw InflateError("distance too far back");
      std::size_t n = len;
      bool stop = false;
      if (out_.size() + n > max_) {
        if (!prefix_) throw InflateError("data larger than expected");
        n = max_ - out_.size();
        stop = true;
      }
      std::size_t from = out_.size() - d;
      for (std::size_t k = 0; k < n; ++k) out_.push_back(out_[from + k]);
      if (stop) throw Stop{};
    }
  }

  std::uint32_t adler32() const {
    std::uint32_t a = 1, b = 0;
    std::size_t i = 0;
    while (i < out_.size()) {
      const std::size_t end = std::min(out_.size(), i + 5552);
      for (; i < end; ++i) {
        a += out_[i];
        b += a;
      }
      a %= 65521;
      b %= 65521;
    }
    return b << 16 | a;
  }

  std::span<const std::uint8_t> in_;
  std::size_t max_;
  bool prefix_;
  std::size_t pos_ = 0;
  std::uint64_t buf_ = 0;

 public:
  std::size_t consumed_ = 0;

 private:
  int count_ = 0;
  std::vector<std::uint8_t> out_;
  bool fixedBuilt_ = false;
  Huffman fixedLit_, fixedDist_, lit_, dist_;
};

}  // namespace

std::vector<std::uint8_t> inflateZlib(std::span<const std::uint8_t> in, std::size_t maxOut,
                                      bool prefixOnly, std::size_t* consumed) {
  auto inf = std::make_unique<Inflater>(in, maxOut, prefixOnly);  // tables too big for the stack
  std::vector<std::uint8_t> out = inf->run();
  if (consumed) *consumed = inf->consumed_;
  return out;
}

}  // namespace rt
