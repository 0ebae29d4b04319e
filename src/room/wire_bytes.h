#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

// Little-endian, unpadded field writers shared by every room message.
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutI32(std::vector<uint8_t>& out, int32_t v);
void PutU64(std::vector<uint8_t>& out, uint64_t v);
void PutFlag(std::vector<uint8_t>& out, bool v);
void PutString(std::vector<uint8_t>& out, std::string_view bytes);
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size);

// The texts a reader raises. The client and the server read different
// messages from the same layouts, so each side brings its own wording.
struct WireErrors {
  const char* incomplete;         // a fixed-width field or a length prefix runs past the end
  const char* overLimit;          // a string or block longer than its limit or than the bytes left
  const char* tooManyMembers;     // memberCount over 5
  const char* tooManyCandidates;  // candidateCount over 8
  const char* badCandidate;       // slot over 7 or pixels not 8192 bytes
  const char* trailing;           // bytes left after a complete message
};

// Bounds-checked cursor over one message body. Every failure throws
// std::runtime_error with the matching text of `errors`.
class WireReader {
 public:
  WireReader(const uint8_t* data, size_t size, const WireErrors& errors) : data_(data), size_(size), errors_(errors) {}

  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  bool Flag() { return U32() != 0; }
  std::string String(uint32_t limit);
  std::vector<uint8_t> Block(uint32_t limit);

  size_t Offset() const { return offset_; }
  size_t Size() const { return size_; }
  const WireErrors& Errors() const { return errors_; }
  [[noreturn]] void Fail(const char* message) const;
  // Fails with `trailing` unless the whole body has been read.
  void ExpectEnd() const;

 private:
  void Need(size_t width) const;
  uint32_t CheckedLength(uint32_t limit);

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  const WireErrors& errors_;
};

}  // namespace tovra
