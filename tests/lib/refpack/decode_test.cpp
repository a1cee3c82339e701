// refpack_decode: the worked examples, every command form at its limits,
// overlapping copies, the null source and every kind of damaged stream.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "refpack_encoder.h"
#include "refpack/refpack.h"

namespace {

using refpack::RefpackResult;
using refpack::RefpackStatus;
using refpack::refpack_decode;
using unbaler::fixtures::Bytes;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::RefpackWriter;

// What one call to decode gave back. `result` is the size the header announces and `output.size()`
// is the count of bytes really made; the two may differ, so tests check them separately.
struct Decoded {
  std::uint32_t result = 0;
  std::uint32_t consumed = 0;
  refpack::RefpackStatus status = refpack::RefpackStatus::Complete;
  Bytes output;  // the produced bytes only
};

// Runs refpack_decode on a fresh, zero-filled destination of `capacity` bytes and copies the
// outcome into a Decoded, so no bytes carry over from one case to the next.
Decoded decode(const Bytes& stream, std::size_t capacity) {
  Decoded d;
  // Exactly `capacity` bytes, so that the sanitizers see any write past them.
  std::vector<std::uint8_t> destination(capacity);
  // Empty stored bytes are still a source (the null source is tested on its own).
  static const std::uint8_t nothing = 0;
  // An empty vector's data() may be null, and a null source counts as Complete with nothing done.
  // The "empty" case of the damaged streams expects SourceTruncated, so it needs a pointer that is
  // not null.
  const std::uint8_t* source = stream.empty() ? &nothing : stream.data();
  const refpack::RefpackResult r = refpack::refpack_decode(std::span(source, stream.size()), destination);
  d.result = r.header_size;
  d.consumed = r.consumed;
  d.status = r.status;
  // Only the first `produced` bytes are kept. The zero fill behind them would otherwise make every
  // comparison with a roomy destination fail.
  d.output.assign(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(r.produced));
  return d;
}

// Takes `a` by value, so a shared header such as h7 can be extended again and again without
// changing.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `consumed` is counted by hand from the listed bytes: header, commands and literals up to and
// including the stop command.
struct ExampleCase {
  const char* label;
  Bytes stream;
  std::string output;
  std::uint32_t consumed;
};

TEST(RefpackDecode, WorkedExamples) {
  // In the first stream 0x06 0x01 means 2 literals, then 4 bytes from 2 back: "ab" grows to
  // "ababab", and 0xFD stops with the one literal "c". In the third, 0xC1 0x00 0x03 0x00 means 1
  // literal, then 5 bytes from 4 back: "12345" is followed by "2345" and by the "2" that the copy
  // itself has just written.
  const std::vector<ExampleCase> cases = {
      {"5-byte header, overlapping copy, trailing literal",
       {0x10, 0xFB, 0x00, 0x00, 0x07, 0x06, 0x01, 0x61, 0x62, 0xFD, 0x63}, "abababc", 11},
      {"8-byte header, literal run, 3-byte form",
       {0x11, 0xFB, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x09, 0xE0, 0x77, 0x78, 0x79, 0x7A, 0x80, 0x40, 0x03,
        0x2E, 0xFC},
       "wxyz.xyz.", 18},
      {"4-byte form copying over its own output",
       {0x10, 0xFB, 0x00, 0x00, 0x0A, 0xE0, 0x31, 0x32, 0x33, 0x34, 0xC1, 0x00, 0x03, 0x00, 0x35, 0xFC},
       "1234523452", 16},
      {"second header byte of any value", {0x10, 0x00, 0x00, 0x00, 0x07, 0x06, 0x01, 0x61, 0x62, 0xFD, 0x63},
       "abababc", 11},
      {"flag bits other than bit 0 ignored", {0xFE, 0x42, 0x00, 0x00, 0x07, 0x06, 0x01, 0x61, 0x62, 0xFD, 0x63},
       "abababc", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Room to spare must change nothing: the stop command ends the output, not the end of the
    // destination.
    for (const std::size_t capacity : {c.output.size(), c.output.size() + 64}) {
      const Decoded d = decode(c.stream, capacity);
      EXPECT_EQ(d.status, refpack::RefpackStatus::Complete);
      EXPECT_EQ(d.result, c.output.size());
      EXPECT_EQ(d.consumed, c.consumed);
      EXPECT_EQ(d.output, bytes_of(c.output));
    }
  }
}

// `count` bytes that do not repeat in any short pattern.
Bytes noise(std::size_t count, unsigned seed) {
  // The standard fixes the sequence of mt19937 for a given seed, so the same count and seed give
  // the same bytes in every run and a failure can be repeated.
  std::mt19937 random(seed);
  Bytes out(count);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// The output of one copy command, built the slow, obvious way.
Bytes after_copy(Bytes before, const Bytes& literals, std::size_t length, std::size_t distance) {
  // The literals go in before the copy starts, so the distance is counted back from the end of the
  // literals, not from the end of `before`.
  before.insert(before.end(), literals.begin(), literals.end());
  // The vector grows by one byte per step, so a copy longer than its distance reads bytes it made
  // itself: "ab" with length 4 and distance 2 becomes "ababab".
  for (std::size_t i = 0; i < length; ++i) before.push_back(before[before.size() - distance]);
  return before;
}

// A stream that lays down `prefix` with literal runs (plus stop literals
// when it is not a multiple of 4... never needed here), then `command`, then stop.
Bytes stream_with(const Bytes& prefix, const Bytes& command, std::uint32_t size) {
  // `size` goes into the header only. Callers pass the size of the whole expected output, not that
  // of the prefix.
  RefpackWriter w(size);
  // 112 bytes is the longest run one command holds (0xFB: (27 + 1) * 4), so a longer prefix is
  // split into several runs.
  for (std::size_t at = 0; at < prefix.size(); at += 112)
    w.run(std::span<const std::uint8_t>(prefix).subspan(at, std::min<std::size_t>(112, prefix.size() - at)));
  // The command goes in as the bytes given, so these tests do not depend on how the writer would
  // encode a copy.
  w.raw(command);
  w.stop();
  return w.bytes();
}

// `literals`, `length` and `distance` state what `command` must decode to. The literal bytes stand
// in both `command` and `literals`, and the two must agree.
struct FormCase {
  const char* label;
  Bytes command;  // hand-encoded from the command table
  std::string literals;
  std::size_t length;
  std::size_t distance;
};

TEST(RefpackDecode, EveryCopyFormAtItsLimits) {
  // The farthest cases set every distance bit. 0x7F 0xFF gives 768 + 255 + 1 = 1024 and length 7 +
  // 3 = 10; 0xDC 0xFF 0xFF 0xFF gives 65536 + 65535 + 1 = 131072 and length 768 + 255 + 5 = 1028.
  // The + 1 is why zero bits mean a distance of 1.
  const std::vector<FormCase> cases = {
      {"2-byte form, shortest and nearest", {0x00, 0x00}, "", 3, 1},
      {"2-byte form, longest and farthest, 3 literals", {0x7F, 0xFF, 'x', 'y', 'z'}, "xyz", 10, 1024},
      {"3-byte form, shortest and nearest", {0x80, 0x00, 0x00}, "", 4, 1},
      {"3-byte form, longest and farthest, 3 literals", {0xBF, 0xFF, 0xFF, 'x', 'y', 'z'}, "xyz", 67, 16384},
      {"4-byte form, shortest and nearest", {0xC0, 0x00, 0x00, 0x00}, "", 5, 1},
      {"4-byte form, longest and farthest", {0xDC, 0xFF, 0xFF, 0xFF}, "", 1028, 131072},
      {"4-byte form, 3 literals", {0xC3, 0x00, 0x10, 0x20, 'x', 'y', 'z'}, "xyz", 37, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Rounds the distance up to whole runs of 112, at least one, so that the copy starts inside
    // the output and the prefix needs no literals beyond its runs: 1024 becomes 1120.
    const Bytes prefix = noise(c.distance < 112 ? 112 : (c.distance + 111) / 112 * 112, 7);
    const Bytes expected = after_copy(prefix, bytes_of(c.literals), c.length, c.distance);
    const Bytes stream = stream_with(prefix, c.command, static_cast<std::uint32_t>(expected.size()));
    const Decoded d = decode(stream, expected.size());
    EXPECT_EQ(d.status, refpack::RefpackStatus::Complete);
    EXPECT_EQ(d.consumed, stream.size());
    EXPECT_EQ(d.output, expected);
  }
}

// Builds its streams by hand, without RefpackWriter, for the shortest, a middle and the longest
// run, each with 0 to 3 literals on the stop command.
TEST(RefpackDecode, LiteralRunsAndStopLiterals) {
  const Bytes literals = noise(112, 3);
  for (const std::size_t run : {std::size_t{4}, std::size_t{56}, std::size_t{112}}) {
    for (std::size_t tail = 0; tail <= 3; ++tail) {
      SCOPED_TRACE("run " + std::to_string(run) + ", stop literals " + std::to_string(tail));
      // The largest total, 112 + 3 = 115, fits the last size byte, so the two size bytes before it
      // stay 0.
      Bytes stream = {0x10, 0xFB, 0x00, 0x00, static_cast<std::uint8_t>(run + tail)};
      // The low bits hold the run's length in fours, less one: 4 gives 0xE0, 56 gives 0xED and 112
      // gives 0xFB, the last value before the stop commands at 0xFC.
      stream.push_back(static_cast<std::uint8_t>(0xE0 + run / 4 - 1));
      stream.insert(stream.end(), literals.begin(), literals.begin() + static_cast<std::ptrdiff_t>(run));
      stream.push_back(static_cast<std::uint8_t>(0xFC + tail));
      stream.insert(stream.end(), literals.begin(), literals.begin() + static_cast<std::ptrdiff_t>(tail));
      Bytes expected(literals.begin(), literals.begin() + static_cast<std::ptrdiff_t>(run));
      expected.insert(expected.end(), literals.begin(), literals.begin() + static_cast<std::ptrdiff_t>(tail));
      const Decoded d = decode(stream, expected.size());
      EXPECT_EQ(d.status, refpack::RefpackStatus::Complete);
      EXPECT_EQ(d.consumed, stream.size());
      EXPECT_EQ(d.output, expected);
    }
  }
}

// Compares the writer's bytes with hand-encoded ones, since other tests here build their streams
// with it. The copy streams have no stop command and are never decoded.
TEST(RefpackDecode, WriterEmitsTheTableEncodings) {
  EXPECT_EQ(RefpackWriter(0).copy2("xyz", 10, 1024).bytes(),
            concat({0x10, 0xFB, 0, 0, 0}, {0x7F, 0xFF, 'x', 'y', 'z'}));
  EXPECT_EQ(RefpackWriter(0).copy3("xyz", 67, 16384).bytes(),
            concat({0x10, 0xFB, 0, 0, 0}, {0xBF, 0xFF, 0xFF, 'x', 'y', 'z'}));
  EXPECT_EQ(RefpackWriter(0).copy4("", 1028, 131072).bytes(), concat({0x10, 0xFB, 0, 0, 0}, {0xDC, 0xFF, 0xFF, 0xFF}));
  // The long header has flag byte 0x11 and keeps its size, high byte first, in its last three
  // bytes. 0xFE is a stop with two literals.
  EXPECT_EQ(RefpackWriter(0x123456, true).stop("ab").bytes(),
            Bytes({0x11, 0xFB, 0, 0, 0, 0x12, 0x34, 0x56, 0xFE, 'a', 'b'}));
  // One past the limit of each form: length 11 where 10 is the longest, and distance 131073 where
  // 131072 is the farthest. The other argument is valid in both calls, so only the limit can be
  // the cause of the exception.
  EXPECT_THROW(RefpackWriter(0).copy2("", 11, 1), std::invalid_argument);
  EXPECT_THROW(RefpackWriter(0).copy4("", 5, 131073), std::invalid_argument);
}

// Overlapping copies repeat a pattern; each goes through every copy path:
// a roomy destination (block copies where the distance allows) and an exact
// one (byte by byte at the end).
TEST(RefpackDecode, OverlappingCopiesRepeatThePattern) {
  // Every distance that the block copies treat apart (below 8, 8 to 15, 16
  // to 31, farther) with lengths around the block sizes; decoded with the
  // destination exactly as large as the output (the careful path at the
  // end) and with room and stored bytes to spare behind the stream (the
  // wide path).
  const Bytes spare(64, 0xEE);
  // The 112 bytes of prefix reach farther back than the largest distance, so no copy starts before
  // the output.
  for (std::size_t distance = 1; distance <= 40; ++distance) {
    // 5 and 1028 are the shortest and longest copies of the 4-byte form, so copy4 can write every
    // length in this list.
    for (const std::size_t length : {5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 1028}) {
      SCOPED_TRACE("distance " + std::to_string(distance) + ", length " + std::to_string(length));
      const Bytes prefix = noise(112, static_cast<unsigned>(distance));
      const Bytes expected = after_copy(prefix, {}, length, distance);
      const Bytes stream = RefpackWriter(static_cast<std::uint32_t>(expected.size()))
                               .run(prefix)
                               .copy4("", length, distance)
                               .stop()
                               .bytes();
      // The spare bytes must not be taken for commands. 0xEE would be a run of 60 literals, more
      // than the 40 bytes left, so a decoder that went on past the stop would report an overflow.
      for (const std::size_t extra : {0, 40}) {
        const Decoded d = decode(extra == 0 ? stream : concat(stream, spare), expected.size() + extra);
        EXPECT_EQ(d.status, refpack::RefpackStatus::Complete);
        EXPECT_EQ(d.consumed, stream.size());
        EXPECT_EQ(d.output, expected);
      }
    }
  }
}

// A default span has a null pointer. That is no fault: the status is Complete, all counts are 0
// and the destination keeps its 0xAA bytes.
TEST(RefpackDecode, NullSourceAndAPlainCall) {
  std::uint8_t destination[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  const refpack::RefpackResult nothing = refpack::refpack_decode({}, destination);
  EXPECT_EQ(nothing.header_size, 0u);
  EXPECT_EQ(nothing.consumed, 0u);
  EXPECT_EQ(nothing.produced, 0u);
  EXPECT_EQ(nothing.status, refpack::RefpackStatus::Complete);
  for (const auto b : destination) EXPECT_EQ(b, 0xAA);

  // Straight from a container into an array, as the extractor calls it.
  const Bytes stream = {0x10, 0xFB, 0x00, 0x00, 0x07, 0x06, 0x01, 0x61, 0x62, 0xFD, 0x63};
  std::uint8_t out[7];
  const refpack::RefpackResult r = refpack::refpack_decode(stream, out);
  EXPECT_EQ(r.header_size, 7u);
  EXPECT_EQ(r.consumed, 11u);
  EXPECT_EQ(r.produced, 7u);
  EXPECT_EQ(Bytes(out, out + 7), bytes_of("abababc"));
}

// The announced size is only reported. It neither limits what the commands write nor fills up what
// they leave out; the destination's size is the limit.
TEST(RefpackDecode, HeaderSizeIsTheResultWhateverTheCommandsMake) {
  // Announces 100 bytes but makes 3; announces 1 but makes 8; bytes after the stop are not read.
  const Bytes fewer = RefpackWriter(100).stop("abc").bytes();
  const Bytes more = RefpackWriter(1).run("abcdefgh").stop().bytes();
  // The bytes behind the stop look like a literal run that is cut short, so reading them would
  // turn the status into SourceTruncated.
  const Bytes trailing = concat(RefpackWriter(2).stop("ab").bytes(), {0xE0, 1, 2});
  Decoded d = decode(fewer, 100);
  EXPECT_EQ(d.result, 100u);
  EXPECT_EQ(d.output, bytes_of("abc"));
  d = decode(more, 8);
  EXPECT_EQ(d.result, 1u);
  EXPECT_EQ(d.output, bytes_of("abcdefgh"));
  d = decode(trailing, 2);
  EXPECT_EQ(d.status, refpack::RefpackStatus::Complete);
  // 5 header bytes, the stop command and its 2 literals.
  EXPECT_EQ(d.consumed, 8u);
  EXPECT_EQ(d.output, bytes_of("ab"));
}

struct DamagedCase {
  const char* label;
  Bytes stream;
  std::size_t capacity;
  refpack::RefpackStatus status;
  // The announced size: 0 when the header itself is cut, otherwise 7 even if nothing was written.
  std::uint32_t result;
  std::uint32_t consumed;  // where decoding stopped: the faulty command
  std::string output;      // what the commands before it made
};

// A command is carried out whole or not at all. The cut literal run has 4 of its 8 bytes in the
// stream, yet none of them reach the output and `consumed` stays at 5, where the command starts.
TEST(RefpackDecode, DamagedStreamsStopAtTheFault) {
  const Bytes h7 = {0x10, 0xFB, 0x00, 0x00, 0x07};
  // With 6 bytes of room, 0x06 0x01 and its literals end at offset 9 and fill the destination, so
  // the stop at 9 has no room for its "c". In the case 0x05 0x02, 1 literal is followed by a copy
  // from 3 back, with only 1 byte there to reach.
  const std::vector<DamagedCase> cases = {
      {"empty", {}, 8, refpack::RefpackStatus::SourceTruncated, 0, 0, ""},
      {"5-byte header cut", {0x10, 0xFB, 0x00, 0x00}, 8, refpack::RefpackStatus::SourceTruncated, 0, 0, ""},
      {"8-byte header cut", {0x11, 0xFB, 0x00, 0x00, 0x07}, 8, refpack::RefpackStatus::SourceTruncated, 0, 0, ""},
      {"no stop command", concat(h7, {0xE0, 'a', 'b', 'c', 'd'}), 8, refpack::RefpackStatus::SourceTruncated, 7, 10,
       "abcd"},
      {"2-byte form cut", concat(h7, {0xE0, 'a', 'b', 'c', 'd', 0x00}), 8, refpack::RefpackStatus::SourceTruncated, 7, 10,
       "abcd"},
      {"3-byte form cut", concat(h7, {0x80, 0x40}), 8, refpack::RefpackStatus::SourceTruncated, 7, 5, ""},
      {"4-byte form cut", concat(h7, {0xC0, 0x00, 0x00}), 8, refpack::RefpackStatus::SourceTruncated, 7, 5, ""},
      {"copy literals cut", concat(h7, {0x06, 0x01, 'a'}), 8, refpack::RefpackStatus::SourceTruncated, 7, 5, ""},
      {"literal run cut", concat(h7, {0xE1, 'a', 'b', 'c', 'd'}), 8, refpack::RefpackStatus::SourceTruncated, 7, 5, ""},
      {"stop literals cut", concat(h7, {0xFF, 'a', 'b'}), 8, refpack::RefpackStatus::SourceTruncated, 7, 5, ""},
      {"copy past the destination", {0x10, 0xFB, 0x00, 0x00, 0x07, 0x06, 0x01, 0x61, 0x62, 0xFD, 0x63}, 5,
       refpack::RefpackStatus::OutputOverflow, 7, 5, ""},
      {"stop literal past the destination", {0x10, 0xFB, 0x00, 0x00, 0x07, 0x06, 0x01, 0x61, 0x62, 0xFD, 0x63},
       6, refpack::RefpackStatus::OutputOverflow, 7, 9, "ababab"},
      {"literal run past the destination", concat(h7, {0xE0, 'a', 'b', 'c', 'd', 0xFC}), 3,
       refpack::RefpackStatus::OutputOverflow, 7, 5, ""},
      {"copy from before the first byte", concat(h7, {0x05, 0x02, 'a', 0xFC}), 8, refpack::RefpackStatus::DistanceTooFar,
       7, 5, ""},
      {"far copy after a little output", concat(h7, {0xE0, 'a', 'b', 'c', 'd', 0xC0, 0x00, 0x04, 0x00, 0xFC}), 16,
       refpack::RefpackStatus::DistanceTooFar, 7, 10, "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Decoded d = decode(c.stream, c.capacity);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.consumed, c.consumed);
    EXPECT_EQ(d.output, bytes_of(c.output));
  }
  // A copy from exactly as far back as the output reaches is fine.
  const Decoded fine = decode(concat(h7, {0xE0, 'a', 'b', 'c', 'd', 0xC0, 0x00, 0x03, 0x00, 0xFC}), 9);
  // 0x03 means 4 back with 4 bytes out, one nearer than the last damaged case. The copy is 5 long,
  // so its last "a" is the first byte it wrote.
  EXPECT_EQ(fine.status, refpack::RefpackStatus::Complete);
  EXPECT_EQ(fine.output, bytes_of("abcdabcda"));
}

TEST(RefpackDecode, CompressorRoundTrips) {
  Bytes text;
  // The lines repeat after every 97, a few thousand bytes back and so well within the reach of a
  // copy.
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i % 97) + " of a text that repeats itself\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  // The last input repeats 140000 bytes of noise, farther back than the 131072 a copy can reach.
  // The inputs above 65535 bytes also need all three size bytes of the header.
  const std::vector<Bytes> inputs = {{}, bytes_of("a"), bytes_of("abcabcabcabcabcabc"), Bytes(70000, 0),
                                     noise(50000, 11), text, concat(noise(140000, 5), noise(140000, 5))};
  for (const auto& input : inputs) {
    for (const bool long_header : {false, true}) {
      SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes");
      const Bytes stream = unbaler::fixtures::refpack_compress(input, long_header);
      // The destination is exactly as large as the input, so one byte too many would be an
      // overflow.
      const Decoded d = decode(stream, input.size());
      EXPECT_EQ(d.status, refpack::RefpackStatus::Complete);
      EXPECT_EQ(d.result, input.size());
      EXPECT_EQ(d.consumed, stream.size());
      EXPECT_EQ(d.output, input);
    }
  }
  // The round trips alone would also pass if the compressor wrote nothing but literals; this shows
  // that it finds the repeats.
  EXPECT_LT(unbaler::fixtures::refpack_compress(text).size(), text.size() / 10);
}

}  // namespace
