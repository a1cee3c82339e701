#pragma once

// Test-side builders for SDT sound banks of both layouts, an independent
// picture of the files that extraction must produce, a sink that keeps
// written files in memory, and the project's sample banks. The tests, the
// sample check and the benchmarks share this code.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "soundsift/output_sink.h"

namespace soundsift::fixtures {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kVag = 0x8010;
inline constexpr std::uint16_t kMp2 = 0x2410;
inline constexpr std::uint16_t kMp2Alt = 0x2510;

struct Entry {
  std::string name = {};  // stored zero-padded in the 16-byte field; at most 16 bytes
  std::uint16_t formatCode = kVag;
  std::uint16_t sampleRate = 22050;
  Bytes data = {};
  std::uint32_t headerSize = 40;
  // The stored dataSize when it should differ from data.size() (damaged banks).
  std::optional<std::uint32_t> dataSize = std::nullopt;
};

enum class Layout { InlineHeaders, HeaderTable };

struct BankPlan {
  Layout layout = Layout::InlineHeaders;
  std::vector<Entry> entries;
  // Place the entries' data (and, inline, their headers) in reverse table
  // order, so that the offsets run backwards through the file.
  bool reversed = false;
  // Filler bytes (0xEE) between the parts of the bank, which readers skip.
  std::size_t gap = 0;
};

struct Bank {
  Bytes bytes;
  // What the offset table holds: header positions (InlineHeaders) or data
  // positions (HeaderTable).
  std::vector<std::uint32_t> offsets;
};

Bank build_bank(const BankPlan& plan);

// Overwrites the four bytes at `at` with `value`, little-endian (for damaging
// a built bank); `at` must lie inside `bytes`.
void set_u32(Bytes& bytes, std::size_t at, std::uint32_t value);

// The 40 stored bytes of an entry's header.
Bytes header_bytes(const Entry& entry);

// The file an entry must become: its name in the bank's folder and its bytes.
std::string expected_file_name(const Entry& entry);
Bytes expected_file(const Entry& entry);

// Sound data that players accept: PS-ADPCM blocks of a square wave (the last
// block carries the end flag), and silent MPEG-1 Layer II frames (48 kHz,
// 64 kbit/s, mono, 192 bytes each).
Bytes vag_square_wave(std::size_t blocks);
Bytes silent_mp2_frames(std::size_t frames);

// The two sample banks shipped in samples/soundsift/.
struct SampleBank {
  std::string file_name;
  BankPlan plan;
};
std::vector<SampleBank> sample_banks();

// Keeps every file written through it in memory; can be told to fail.
class MemorySink final : public OutputSink {
 public:
  bool create(const std::string& path) override;
  bool write(std::span<const std::uint8_t> bytes) override;
  bool close() override;
  std::string error_text() const override { return error_; }

  std::map<std::string, Bytes> files;
  std::vector<std::string> created;  // every create() that succeeded, in order
  bool fail_create = false;
  bool fail_write = false;
  bool fail_close = false;

 private:
  std::string current_;
  std::string error_;
};

}  // namespace soundsift::fixtures
