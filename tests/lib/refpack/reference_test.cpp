// refpack_decode against the decoder's earlier form (reference/): the same
// status, header size, consumed and produced counts and produced bytes on
// streams made of random commands and on compressed entries with bytes
// changed or cut off, into destinations of exactly the size they can fill
// and a little less or more. GRIM_REFPACK_CASES sets the number of cases of
// each kind (a large run: GRIM_REFPACK_CASES=50000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "reference/refpack_decode_reference.h"
#include "refpack_encoder.h"
#include "refpack/refpack.h"

namespace {

using unbaler::fixtures::Bytes;

std::size_t case_count() {
  const char* given = std::getenv("GRIM_REFPACK_CASES");
  if (given == nullptr) return 2000;
  const long count = std::strtol(given, nullptr, 10);
  return count > 0 ? static_cast<std::size_t>(count) : 2000;
}

struct Generated {
  Bytes stream;
  std::size_t output = 0;  // what the commands would write, faults aside
};

unsigned pick(std::mt19937& random, unsigned below) { return static_cast<unsigned>(random() % below); }

// A distance inside the output so far, short ones often (they take other
// paths); now and then one from its very start or one or two bytes too far.
std::size_t distance_for(std::mt19937& random, std::size_t output, std::size_t most) {
  const unsigned kind = pick(random, 40);
  std::size_t d = kind < 12 ? 1 + pick(random, 16) : kind < 32 ? 1 + pick(random, 2048) : 1 + random() % most;
  d = std::min(d, output);
  if (kind == 39) d = output + pick(random, 3);
  return std::clamp<std::size_t>(d, 1, most);
}

// Appends a run of 4 to 112 random literals.
void add_run(std::mt19937& random, Generated& g) {
  const unsigned count = pick(random, 28);
  g.stream.push_back(static_cast<std::uint8_t>(0xE0 | count));
  for (unsigned i = 0; i < (count + 1) * 4; ++i) g.stream.push_back(static_cast<std::uint8_t>(random()));
  g.output += (count + 1) * 4;
}

// Appends one command of a random form with random literals.
void add_command(std::mt19937& random, Generated& g) {
  const unsigned form = pick(random, 4);
  const std::size_t literals = pick(random, 4);
  Bytes& s = g.stream;
  if (form == 0) {  // 2-byte form: length 3-10, distance 1-1024
    const std::size_t length = 3 + pick(random, 8);
    const std::size_t d = distance_for(random, g.output + literals, 1024) - 1;
    s.push_back(static_cast<std::uint8_t>(((d >> 3) & 0x60) | ((length - 3) << 2) | literals));
    s.push_back(static_cast<std::uint8_t>(d));
    g.output += literals + length;
  } else if (form == 1) {  // 3-byte form: length 4-67, distance 1-16384
    const std::size_t length = 4 + pick(random, 64);
    const std::size_t d = distance_for(random, g.output + literals, 16384) - 1;
    s.push_back(static_cast<std::uint8_t>(0x80 | (length - 4)));
    s.push_back(static_cast<std::uint8_t>((literals << 6) | (d >> 8)));
    s.push_back(static_cast<std::uint8_t>(d));
    g.output += literals + length;
  } else if (form == 2) {  // 4-byte form: length 5-1028, distance 1-131072
    const std::size_t length = pick(random, 3) == 0 ? 5 + pick(random, 1024) : 5 + pick(random, 40);
    const std::size_t d = distance_for(random, g.output + literals, 131072) - 1;
    s.push_back(static_cast<std::uint8_t>(0xC0 | ((d >> 12) & 0x10) | (((length - 5) >> 6) & 0x0C) | literals));
    s.push_back(static_cast<std::uint8_t>(d >> 8));
    s.push_back(static_cast<std::uint8_t>(d));
    s.push_back(static_cast<std::uint8_t>(length - 5));
    g.output += literals + length;
  } else {
    add_run(random, g);
    return;
  }
  for (std::size_t i = 0; i < literals; ++i) s.push_back(static_cast<std::uint8_t>(random()));
}

Generated random_stream(std::mt19937& random) {
  Generated g;
  const bool long_header = pick(random, 4) == 0;
  g.stream = {static_cast<std::uint8_t>(long_header ? 0x11 : 0x10), 0xFB};
  if (long_header) g.stream.insert(g.stream.end(), 3, 0);
  const std::size_t announced = random() & 0xFFFFFF;
  for (int shift = 16; shift >= 0; shift -= 8) g.stream.push_back(static_cast<std::uint8_t>(announced >> shift));
  // Mostly short streams, where the ends are near; some long ones.
  const std::size_t commands = pick(random, 4) == 0 ? pick(random, 3000) : pick(random, 40);
  // Mostly a first run of literals, so that there is something to copy.
  if (pick(random, 4) != 0) add_run(random, g);
  for (std::size_t i = 0; i < commands; ++i) add_command(random, g);
  if (pick(random, 8) != 0) {
    const unsigned trailing = pick(random, 4);
    g.stream.push_back(static_cast<std::uint8_t>(0xFC | trailing));
    for (unsigned i = 0; i < trailing; ++i) g.stream.push_back(static_cast<std::uint8_t>(random()));
    g.output += trailing;
  }
  return g;
}

// Changes a few bytes and sometimes cuts the stream short.
void damage(std::mt19937& random, Bytes& stream) {
  if (stream.empty()) return;
  const unsigned changes = pick(random, 4);
  for (unsigned i = 0; i < changes; ++i) stream[random() % stream.size()] = static_cast<std::uint8_t>(random());
  if (pick(random, 3) == 0) stream.resize(random() % (stream.size() + 1));
}

// A destination of what the stream fills, or a little less or more, or any size.
std::size_t capacity_for(std::mt19937& random, std::size_t output) {
  switch (pick(random, 6)) {
    case 0: return output;
    case 1: return output > 40 ? output - pick(random, 40) : 0;
    case 2: return output + pick(random, 1100);
    case 3: return pick(random, 64);
    default: return output + pick(random, 40);
  }
}

// Both decoders on one stream and destination size; true when they agree.
testing::AssertionResult same_as_reference(const Bytes& stream, std::size_t capacity) {
  static const std::uint8_t nothing = 0;
  const std::span<const std::uint8_t> source(stream.empty() ? &nothing : stream.data(), stream.size());
  // Exactly `capacity` bytes each, so that the sanitizers see a write past them.
  std::vector<std::uint8_t> out(capacity), expected(capacity);
  const refpack::RefpackResult r = refpack::refpack_decode(source, out);
  const refpack::RefpackResult e = refpack::reference::refpack_decode_reference(source, expected);
  if (r.status != e.status || r.header_size != e.header_size || r.consumed != e.consumed || r.produced != e.produced)
    return testing::AssertionFailure() << "status " << static_cast<int>(r.status) << " (reference "
                                       << static_cast<int>(e.status) << "), consumed " << r.consumed << " ("
                                       << e.consumed << "), produced " << r.produced << " (" << e.produced << ")";
  if (!std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.produced), expected.begin()))
    return testing::AssertionFailure() << "the produced bytes differ";
  return testing::AssertionSuccess();
}

TEST(RefpackDecodeReference, RandomCommandStreams) {
  std::mt19937 random(20270104);
  const std::size_t cases = case_count();
  std::size_t complete = 0;
  for (std::size_t i = 0; i < cases; ++i) {
    Generated g = random_stream(random);
    if (pick(random, 2) == 0) damage(random, g.stream);
    const std::size_t capacity = capacity_for(random, g.output);
    ASSERT_TRUE(same_as_reference(g.stream, capacity)) << "case " << i;
    std::vector<std::uint8_t> out(capacity);
    complete += refpack::refpack_decode(g.stream, out).status == refpack::RefpackStatus::Complete;
  }
  // The generator reaches both the stop command and the faults often.
  EXPECT_GT(complete, cases / 10);
  EXPECT_LT(complete, cases - cases / 10);
}

TEST(RefpackDecodeReference, DamagedCompressedEntries) {
  std::mt19937 random(4096);
  // Text that repeats at every distance class, and bytes with runs and noise.
  Bytes text, binary;
  for (int i = 0; i < 4000; ++i) {
    const std::string line = "entry " + std::to_string(i % 131) + (i % 7 == 0 ? " with more words" : "") + "\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  for (int i = 0; i < 120000; ++i) binary.push_back(static_cast<std::uint8_t>(i % 9 < 4 ? 0 : random() % 7));
  const std::size_t cases = case_count();
  for (std::size_t i = 0; i < cases; ++i) {
    const Bytes& source = pick(random, 2) == 0 ? text : binary;
    const std::size_t size = pick(random, 3) == 0 ? random() % 20000 : pick(random, 300);
    const std::size_t from = random() % (source.size() - size);
    const Bytes input(source.begin() + static_cast<std::ptrdiff_t>(from),
                      source.begin() + static_cast<std::ptrdiff_t>(from + size));
    Bytes stream = unbaler::fixtures::refpack_compress(input, pick(random, 4) == 0);
    if (pick(random, 4) != 0) damage(random, stream);
    ASSERT_TRUE(same_as_reference(stream, capacity_for(random, input.size()))) << "case " << i;
  }
}

// The stop command where both sides have room to spare (stored bytes run on
// past it; the destination is larger): the fast loop must end there too.
TEST(RefpackDecodeReference, StopWithRoomOnBothSides) {
  std::mt19937 random(7);
  Generated g;
  g.stream = {0x10, 0xFB, 0x00, 0x01, 0x50};
  for (int i = 0; i < 3; ++i) add_run(random, g);
  const std::size_t stop_at = g.stream.size();
  g.stream.insert(g.stream.end(), {0xFE, 'x', 'y'});
  for (int i = 0; i < 300; ++i) g.stream.push_back(static_cast<std::uint8_t>(random()));
  std::vector<std::uint8_t> out(8192);
  const refpack::RefpackResult r = refpack::refpack_decode(g.stream, out);
  EXPECT_EQ(r.status, refpack::RefpackStatus::Complete);
  EXPECT_EQ(r.consumed, stop_at + 3);
  EXPECT_EQ(r.produced, g.output + 2);
  EXPECT_EQ(out[g.output], 'x');
  EXPECT_TRUE(same_as_reference(g.stream, out.size()));
}

}  // namespace
