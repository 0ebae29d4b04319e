/*
 * Converts integers, strings and byte blocks to little-endian bytes and back. The writers append
 * to the caller's vector; the reader moves one cursor over memory it does not own, checks the
 * bytes left before each read and advances after it. Strings and blocks share one layout, a 32-bit
 * length and then the raw bytes.
 */
#include "room/wire_bytes.h"

#include <stdexcept>

namespace tovra {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The cast keeps the bit pattern, so -1 travels as four 0xFF bytes and I32 restores it.
void PutI32(std::vector<uint8_t>& out, int32_t v) {
  PutU32(out, static_cast<uint32_t>(v));
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFlag(std::vector<uint8_t>& out, bool v) {
  PutU32(out, v ? 1u : 0u);
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

void PutString(std::vector<uint8_t>& out, std::string_view bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  PutBytes(out, bytes.data(), bytes.size());
}

void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  PutBytes(out, bytes.data(), bytes.size());
}

void WireReader::Fail(const char* message) const {
  throw std::runtime_error(message);
}

void WireReader::Need(size_t width) const {
  // Written as a subtraction so that no sum can wrap.
  if (offset_ > size_ || size_ - offset_ < width) Fail(errors_.incomplete);
}

uint32_t WireReader::U32() {
  Need(4);
  uint32_t v = 0;
  // Without the cast the byte would be shifted as a signed int, which a top byte of 0x80
  // overflows.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[offset_ + i]) << (8 * i);
  offset_ += 4;
  return v;
}

uint64_t WireReader::U64() {
  Need(8);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data_[offset_ + i]) << (8 * i);
  offset_ += 8;
  return v;
}

// U32 has already passed the prefix, so the subtraction counts only the bytes behind it. Checking
// here means String and Block never allocate for a length the body cannot back.
uint32_t WireReader::CheckedLength(uint32_t limit) {
  const uint32_t n = U32();
  if (n > limit || n > size_ - offset_) Fail(errors_.overLimit);
  return n;
}

std::string WireReader::String(uint32_t limit) {
  const uint32_t n = CheckedLength(limit);
  std::string s(reinterpret_cast<const char*>(data_ + offset_), n);
  offset_ += n;
  return s;
}

std::vector<uint8_t> WireReader::Block(uint32_t limit) {
  const uint32_t n = CheckedLength(limit);
  std::vector<uint8_t> b(data_ + offset_, data_ + offset_ + n);
  offset_ += n;
  return b;
}

void WireReader::ExpectEnd() const {
  if (offset_ != size_) Fail(errors_.trailing);
}

}  // namespace tovra
