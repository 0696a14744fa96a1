#pragma once
// Bit writer and readers for the band coder: MSB-first bits in bytes. The readers never read
// past their buffer: beyond the end they supply zero bits, so a corrupt stream shows up as an
// overrun instead of a read out of bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qbhd {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out), pos_(out.size()) {}

  // Writes the low n bits of value, 0 <= n <= 32.
  void put(uint32_t value, int n) {
    acc_ = (acc_ << n) | (n == 32 ? value : (value & ((1u << n) - 1)));
    bits_ += n;
    if (bits_ >= 32) {
      bits_ -= 32;
      if (pos_ + 4 > out_.size()) out_.resize(std::max<size_t>(out_.size() * 2, 4096));
      const uint32_t w = __builtin_bswap32(uint32_t(acc_ >> bits_));
      std::memcpy(out_.data() + pos_, &w, 4);
      pos_ += 4;
    }
  }

  // Pads with zero bits to a whole byte and hands out what is pending.
  void finish() {
    out_.resize(pos_ + 8);
    while (bits_ >= 8) {
      bits_ -= 8;
      out_[pos_++] = uint8_t(acc_ >> bits_);
    }
    if (bits_ > 0) out_[pos_++] = uint8_t(acc_ << (8 - bits_));
    out_.resize(pos_);
    bits_ = 0;
    acc_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  size_t pos_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : p_(data), end_(data + size), size_(size) {}

  void refill() {
    if (end_ - p_ >= 8) {
      uint64_t v;
      std::memcpy(&v, p_, 8);
      v = __builtin_bswap64(v);
      buf_ |= v >> n_;
      const int bytes = (63 - n_) >> 3;
      p_ += bytes;
      loaded_ += size_t(bytes);
      n_ |= 56;
      return;
    }
    while (n_ <= 56) {
      uint64_t byte = 0;
      if (p_ < end_) byte = *p_++;
      ++loaded_;
      buf_ |= byte << (56 - n_);
      n_ += 8;
    }
  }

  // The next 32 bits without consuming them; refill() must have left at least 32.
  uint32_t peek32() const { return uint32_t(buf_ >> 32); }
  void skip(int n) {
    buf_ <<= n;
    n_ -= n;
  }
  // Reads n bits, 0 <= n <= 32; refill() must have left at least n.
  uint32_t get(int n) {
    const uint32_t v = uint32_t((buf_ >> 1) >> (63 - n));
    skip(n);
    return v;
  }
  int available() const { return n_; }

  // True when more bits were consumed than the buffer holds.
  bool overrun() const { return loaded_ * 8 - size_t(n_) > size_ * 8; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  size_t size_;
  size_t loaded_ = 0;
  uint64_t buf_ = 0;
  int n_ = 0;
};

// A lane of version 2: its only state is the bit position, so that several lanes decode side by
// side without one code's length holding up another lane.
struct LaneReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint64_t pos = 0;  // bits
  // Bytes from data on that may be read, when more than size: a lane inside a larger buffer is
  // peeked at past its end without a check (the bits there are never taken for valid codes, and
  // codes that run past the end are caught by exact()).
  size_t readable = 0;

  // 64 bits from `at` on, MSB first; at least 57 of them are the stream's (or zero past it).
  uint64_t window(uint64_t at) const {
    const uint64_t byte = at >> 3;
    uint64_t v = 0;
    if (byte + 8 <= size) std::memcpy(&v, data + byte, 8);
    else if (byte < size) std::memcpy(&v, data + byte, size_t(size - byte));
    return __builtin_bswap64(v) << (at & 7);
  }
  // True when the codes ended in the lane's last byte: neither short of it nor past it.
  bool exact() const { return (pos + 7) / 8 == size; }
};

}  // namespace qbhd
