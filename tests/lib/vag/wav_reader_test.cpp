// Reading WAV files: the forms that are accepted come back through make_wav()
// unchanged; everything else is refused with its reason.
#include "vag/wav_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "bytes/byte_fields.h"
#include "vag/vag_encoder.h"
#include "vag_fixtures.h"

namespace vag {
namespace {

using fixtures::append;
using fixtures::Bytes;
using fixtures::Samples;

// Keeps the low 16 bits and drops the rest, which le32 relies on for its lower half: 0x12345678
// becomes 78 56, then 34 12.
Bytes le16(std::uint32_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes le32(std::uint32_t v) { return fixtures::joined(le16(v), le16(v >> 16)); }
// Goes by the string's own length, so no terminating zero gets into the file.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes an array of five, four letters and the terminator, so a literal of another length does not
// compile.
std::array<std::uint8_t, 4> tag_of(const char (&s)[5]) {
  return {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]), static_cast<std::uint8_t>(s[2]),
          static_cast<std::uint8_t>(s[3])};
}

// A chunk, padded to an even size.
Bytes chunk(const std::string& tag, const Bytes& body) {
  // The size field counts the body alone: a body of 3 bytes says 3, though the chunk takes 8 + 3 +
  // 1 = 12 bytes with its pad.
  Bytes out = fixtures::joined(text(tag), le32(static_cast<std::uint32_t>(body.size())));
  append(out, body);
  if (body.size() % 2 == 1) out.push_back(0);
  return out;
}

// Puts chunks into a RIFF file. A given size replaces only the number in the header; the bytes
// stay the same, which is how the tests make files whose size field is wrong. Otherwise it counts
// the WAVE tag and all chunks, pads included.
Bytes riff(const std::vector<Bytes>& chunks, std::optional<std::uint32_t> size = std::nullopt) {
  Bytes body = text("WAVE");
  for (const Bytes& c : chunks) append(body, c);
  Bytes out = fixtures::joined(text("RIFF"), le32(size.value_or(static_cast<std::uint32_t>(body.size()))));
  append(out, body);
  return out;
}

// The defaults describe a format the reader takes, 16-bit mono PCM, so that a case names just the
// fields it changes.
struct Fmt {
  std::uint16_t format = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 22050;
  std::uint16_t block = 2;
  std::uint16_t bits = 16;
};

// Bytes per second follow from rate and block. The body has 16 bytes and the chunk 24, the number
// that the RIFF sizes in the cases below count with.
Bytes fmt(const Fmt& f) {
  Bytes body = fixtures::joined(le16(f.format), le16(f.channels));
  for (const Bytes& field : {le32(f.rate), le32(f.rate * f.block), le16(f.block), le16(f.bits)}) append(body, field);
  return chunk("fmt ", body);
}

// The extensible form with the PCM sub-format (or another one).
Bytes fmt_extensible(std::uint8_t sub_format) {
  // Format 0xFFFE says that the true format is in the sub-format further on.
  Bytes body = fixtures::joined(le16(0xFFFE), le16(1));
  // The first 22 is the count of extension bytes that follow it: 2 + 4 + 16. The body comes to 40
  // bytes.
  for (const Bytes& field : {le32(8000), le32(16000), le16(2), le16(16), le16(22), le16(16), le32(4)})
    append(body, field);
  // Only the first byte of the sub-format changes between the cases; 1 is the one accepted.
  append(body, {sub_format, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  return chunk("fmt ", body);
}

// The cast to unsigned keeps the bits of negative samples: -100 becomes 9C FF.
Bytes sample_bytes(const Samples& samples) {
  Bytes body;
  for (const std::int16_t s : samples) append(body, le16(static_cast<std::uint16_t>(s)));
  return body;
}

Bytes data_chunk(const Samples& samples) { return chunk("data", sample_bytes(samples)); }

// A "data" chunk as a writer streaming to a pipe leaves it: size 0xFFFFFFFF.
Bytes streamed_data(const Bytes& body) { return fixtures::joined(fixtures::joined(text("data"), le32(0xFFFFFFFF)), body); }

// A loop as the smpl chunk stores it: last is the final sample played, one less than the end of a
// SampleLoop. Type 0 runs forward.
struct Loop {
  std::uint32_t type, start, last;
};

// Builds a smpl chunk of 36 bytes and 24 more for each loop. The cut takes bytes off the body
// before the chunk is made, so the chunk's size stays true and only its content is short: one loop
// cut by 4 leaves 56 bytes that still announce a loop.
Bytes smpl(const std::vector<Loop>& loops, std::size_t cut = 0) {
  Bytes body;
  // The third field is the sample period in nanoseconds, 1000000000 / 22050 = 45351. The reader's
  // rate comes from fmt, and cases with rate 8000 would show a mix-up only if they had a loop.
  for (const std::uint32_t field : {0u, 0u, 45351u, 60u, 0u, 0u, 0u}) append(body, le32(field));
  // The count comes from the list, so an empty list gives a valid chunk that announces no loops.
  append(body, le32(static_cast<std::uint32_t>(loops.size())));
  append(body, le32(0));
  for (const Loop& loop : loops)
    for (const std::uint32_t field : {7u, loop.type, loop.start, loop.last, 0u, 0u}) append(body, le32(field));
  body.resize(body.size() - cut);
  return chunk("smpl", body);
}

// Ten samples with both extremes of 16 bits. The refused loops below count on the length: 9 is the
// last valid sample. It is too short for a loop the encoder takes, so the accepted loops use a
// longer sound.
const Samples kSound = {0, 100, -100, 32767, -32768, 5, 6, 7, 8, 9};

// A file and the sound that must be read from it.
struct Accepted {
  const char* what;
  Bytes file;
  WavSound sound;
};

// Builds the list anew at each call, from a fixed seed, so the expected sounds are the same in
// each run.
std::vector<Accepted> accepted_files() {
  std::mt19937 random(4);
  std::uniform_int_distribution<int> value(-32768, 32767);
  // 600 samples give the loops below room for the two frames that the encoder asks for.
  Samples long_sound(600);
  for (auto& s : long_sound) s = static_cast<std::int16_t>(value(random));
  // The RIFF sizes are sums of what they cover: 4 for the WAVE tag, 24 for fmt, 8 for the data
  // chunk's header, then samples. 4 + 24 + 3 thus ends three bytes into the data header. Stored
  // loops come back with an exclusive end, so 100 to 399 is read as 100..400. Where bytes follow
  // the RIFF chunk, the expected rate of 22050 shows that a second fmt with 8000 was not read.
  return {
      {"as make_wav writes it", make_wav(kSound, 22050, std::nullopt), {kSound, 22050, std::nullopt}},
      {"with a loop, from make_wav",
       make_wav(long_sound, 44100, SampleLoop{28, 560}),
       {long_sound, 44100, SampleLoop{28, 560}}},
      {"data before fmt", riff({data_chunk(kSound), fmt({})}), {kSound, 22050, std::nullopt}},
      {"other chunks of odd size",
       riff({chunk("LIST", Bytes(7, 'x')), fmt({.rate = 8000}), chunk("junk", {1}), data_chunk(kSound)}),
       {kSound, 8000, std::nullopt}},
      {"smpl behind data",
       riff({fmt({}), data_chunk(long_sound), smpl({Loop{0, 100, 399}})}),
       {long_sound, 22050, SampleLoop{100, 400}}},
      {"smpl without loops", riff({fmt({}), smpl({}), data_chunk(kSound)}), {kSound, 22050, std::nullopt}},
      {"a loop to the last sample",
       riff({fmt({}), smpl({Loop{0, 0, 599}}), data_chunk(long_sound)}),
       {long_sound, 22050, SampleLoop{0, 600}}},
      {"extensible PCM", riff({fmt_extensible(1), data_chunk(kSound)}), {kSound, 8000, std::nullopt}},
      {"no samples", riff({fmt({}), data_chunk({})}), {{}, 22050, std::nullopt}},
      {"bytes behind the RIFF chunk",
       fixtures::joined(riff({fmt({}), data_chunk(kSound)}), text("TAG+junk")),
       {kSound, 22050, std::nullopt}},
      {"RIFF size 0, as a writer that cannot seek back leaves it",
       riff({fmt({}), data_chunk(kSound)}, 0),
       {kSound, 22050, std::nullopt}},
      {"RIFF size 3", riff({fmt({}), data_chunk(kSound)}, 3), {kSound, 22050, std::nullopt}},
      // The pad byte of an odd chunk ends the RIFF chunk: it is skipped, and
      // the bytes behind the RIFF chunk (here, read from the pad byte on, a
      // chunk of 4 bytes and a second fmt) are never read.
      {"a pad byte at the RIFF chunk's end, chunks behind it",
       fixtures::joined(fixtures::joined(riff({fmt({}), data_chunk(kSound), chunk("junk", {1})}),
                                         Bytes{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}),
                        fmt({.rate = 8000})),
       {kSound, 22050, std::nullopt}},
      {"a stray part of a chunk header at the end",
       fixtures::joined(riff({fmt({}), data_chunk(kSound)}), Bytes(5, 0)),
       {kSound, 22050, std::nullopt}},
      {"a stray part of a chunk header at the RIFF chunk's end",
       fixtures::joined(riff({fmt({}), data_chunk(kSound), Bytes(4, 0)}), Bytes(8, 0xFF)),
       {kSound, 22050, std::nullopt}},
      // A RIFF size short of the chunks it holds: they are walked by the
      // file's real end, in every place the RIFF chunk's end may fall.
      {"RIFF size ending behind the data chunk's header", riff({fmt({}), data_chunk(kSound)}, 4 + 24 + 8),
       {kSound, 22050, std::nullopt}},
      {"RIFF size ending inside the data chunk's header", riff({fmt({}), data_chunk(kSound)}, 4 + 24 + 3),
       {kSound, 22050, std::nullopt}},
      {"RIFF size ending inside the samples, smpl behind them",
       riff({fmt({}), data_chunk(long_sound), smpl({Loop{0, 100, 399}})}, 4 + 24 + 8 + 10),
       {long_sound, 22050, SampleLoop{100, 400}}},
      {"RIFF size ending inside fmt", riff({fmt({}), data_chunk(kSound)}, 4 + 10), {kSound, 22050, std::nullopt}},
      // Written to a pipe: neither size is known, the samples go to the end.
      {"RIFF and data sizes 0xFFFFFFFF", riff({fmt({}), streamed_data(sample_bytes(long_sound))}, 0xFFFFFFFF),
       {long_sound, 22050, std::nullopt}},
      {"no samples streamed behind other chunks, RIFF size 0",
       riff({chunk("LIST", Bytes(3, 'x')), fmt({.rate = 8000}), streamed_data({})}, 0), {{}, 8000, std::nullopt}},
  };
}

// Reads each file, then writes the result with make_wav and reads that. The second reading must
// equal the first, whatever the form of the first file was.
TEST(WavReader, AcceptedFilesComeBackThroughMakeWav) {
  for (const Accepted& a : accepted_files()) {
    WavSound sound;
    WavFault fault;
    // Stops the whole test at a refusal, since the sound would then not be worth comparing.
    ASSERT_TRUE(read_wav(a.file, sound, fault)) << a.what << ": " << "fault " << static_cast<int>(fault.error);
    EXPECT_EQ(sound, a.sound) << a.what;
    // What the encoder accepts of it goes through make_wav and back unchanged.
    VagEncoding encoded;
    // The encoder serves only as a check that the sound is usable; its output is not looked at. A
    // refusal counts as a failure, and the walk goes on with the next file.
    if (EncodeFault refused; !encode_vag(sound.samples, sound.loop, encoded, refused)) {
      ADD_FAILURE() << a.what << ": the encoder refuses it: " << "fault " << static_cast<int>(refused.error);
      continue;
    }
    WavSound again;
    // Takes the loop as it was read, not as the encoder placed it. Thus 100..400, which is not on
    // frame boundaries, must survive unmoved.
    ASSERT_TRUE(read_wav(make_wav(sound.samples, sound.rate, sound.loop), again, fault))
        << a.what << ": " << "fault " << static_cast<int>(fault.error);
    EXPECT_EQ(again, sound) << a.what;
  }
}

// Each case has one reason for refusal or several of which the expected one must win, so the table
// also fixes the order of the reader's checks.
TEST(WavReader, RefusesWhatItDoesNotRead) {
  // The fault is compared whole. Members that a case does not name keep their defaults, so the
  // reader must leave details alone that do not belong to the error.
  struct Case {
    const char* what;
    Bytes file;
    WavFault fault;
  };
  using W = WavError;
  // The last chunk holds the samples, so taking one byte off the end cuts the data and nothing
  // else.
  const Bytes whole = make_wav(kSound, 22050, std::nullopt);
  // The size ends inside the data chunk's header, while the bytes of the chunk are all there.
  const Bytes short_riff = riff({fmt({}), data_chunk(kSound)}, 4 + 24 + 3);
  // Some cases break two rules: float samples also have 32 bits, and stereo a block of 4, yet
  // format and channel count are named first. The bit depth likewise comes before the block size.
  // A data chunk that announces 22 bytes but has 20 is cut short. A loop whose last sample is 10
  // fails by one in a sound of ten, and a last sample of 0xFFFFFFFF would become end 0 if one were
  // added in 32 bits.
  const Case cases[] = {
      {"empty", {}, {.error = W::not_riff_wave}},
      {"another RIFF form", fixtures::joined(text("RIFF"), fixtures::joined(le32(4), text("AVI "))),
       {.error = W::not_riff_wave}},
      {"big-endian RIFX", fixtures::joined(text("RIFX"), fixtures::joined(le32(4), text("WAVE"))),
       {.error = W::not_riff_wave}},
      {"no fmt", riff({data_chunk(kSound)}), {.error = W::no_fmt_chunk}},
      {"no data", riff({fmt({})}), {.error = W::no_data_chunk}},
      {"two data chunks", riff({fmt({}), data_chunk(kSound), data_chunk(kSound)}), {.error = W::repeated_chunk, .tag = tag_of("data")}},
      {"fmt too short", riff({chunk("fmt ", Bytes(14, 0)), data_chunk(kSound)}), {.error = W::fmt_too_short}},
      {"float samples", riff({fmt({.format = 3, .block = 4, .bits = 32}), data_chunk(kSound)}),
       {.error = W::format_not_pcm, .value = 3}},
      {"IMA ADPCM", riff({fmt({.format = 0x11, .bits = 4}), data_chunk(kSound)}), {.error = W::format_not_pcm, .value = 0x11}},
      {"extensible, not PCM", riff({fmt_extensible(3), data_chunk(kSound)}), {.error = W::extensible_not_pcm}},
      {"stereo", riff({fmt({.channels = 2, .block = 4}), data_chunk(kSound)}), {.error = W::not_mono, .value = 2}},
      {"8-bit", riff({fmt({.block = 1, .bits = 8}), data_chunk(kSound)}), {.error = W::not_16_bits, .value = 8}},
      {"24-bit", riff({fmt({.block = 3, .bits = 24}), data_chunk(kSound)}), {.error = W::not_16_bits, .value = 24}},
      {"odd block align", riff({fmt({.block = 4}), data_chunk(kSound)}), {.error = W::wrong_block_align, .value = 4}},
      {"rate 0", riff({fmt({.rate = 0}), data_chunk(kSound)}), {.error = W::rate_zero}},
      {"half a sample", riff({fmt({}), chunk("data", {1, 2, 3})}),
       {.error = W::data_not_whole_samples, .value = 3}},
      {"data cut short", Bytes(whole.begin(), whole.end() - 1), {.error = W::chunk_past_end, .tag = tag_of("data")}},
      {"RIFF size short and the data cut short",
       fixtures::joined(riff({fmt({})}, 4 + 24 + 8), fixtures::joined(text("data"), fixtures::joined(le32(22), Bytes(20, 0)))),
       {.error = W::chunk_past_end, .tag = tag_of("data")}},
      // The RIFF size proves short only by a chunk the file holds whole; else
      // the part of a header at the RIFF chunk's end is a stray one.
      {"RIFF size ending inside the data chunk's header, the data cut short", Bytes(short_riff.begin(), short_riff.end() - 1),
       {.error = W::no_data_chunk}},
      {"a streamed data chunk of an odd length", riff({fmt({}), streamed_data(Bytes(5, 0))}, 0xFFFFFFFF),
       {.error = W::data_not_whole_samples, .value = 5}},
      {"size 0xFFFFFFFF of another chunk than data",
       riff({fmt({}), fixtures::joined(text("LIST"), le32(0xFFFFFFFF)), data_chunk(kSound)}, 0xFFFFFFFF),
       {.error = W::chunk_past_end, .tag = tag_of("LIST")}},
      {"size beyond anything", riff({fmt({}), fixtures::joined(text("d\x01ta"), le32(0xFFFFFFFF))}),
       {.error = W::chunk_past_end, .tag = tag_of("d\x01ta")}},
      {"smpl too short", riff({fmt({}), chunk("smpl", Bytes(20, 0)), data_chunk(kSound)}),
       {.error = W::smpl_too_short}},
      {"smpl cut in its loop", riff({fmt({}), smpl({Loop{0, 0, 5}}, 4), data_chunk(kSound)}),
       {.error = W::smpl_too_short_for_loop}},
      {"two loops", riff({fmt({}), smpl({Loop{0, 0, 5}, Loop{0, 2, 3}}), data_chunk(kSound)}),
       {.error = W::several_loops, .value = 2}},
      {"ping-pong loop", riff({fmt({}), smpl({Loop{1, 0, 5}}), data_chunk(kSound)}),
       {.error = W::loop_not_forward, .value = 1}},
      {"loop past the end", riff({fmt({}), smpl({Loop{0, 2, 10}}), data_chunk(kSound)}),
       {.error = W::loop_outside_sound, .value = 2, .loop_last = 10, .sample_count = 10}},
      {"loop backwards", riff({fmt({}), smpl({Loop{0, 6, 5}}), data_chunk(kSound)}),
       {.error = W::loop_outside_sound, .value = 6, .loop_last = 5, .sample_count = 10}},
      {"loop end at the largest number", riff({fmt({}), smpl({Loop{0, 0, 0xFFFFFFFF}}), data_chunk(kSound)}),
       {.error = W::loop_outside_sound, .value = 0, .loop_last = 0xFFFFFFFF, .sample_count = 10}},
  };
  // A failing case does not stop the others; its text tells which one it was.
  for (const Case& c : cases) {
    // Filled with a sound that none of the files holds, so that even a partial write by the reader
    // would show below.
    WavSound sound{{1}, 5, std::nullopt};
    WavFault fault;
    EXPECT_FALSE(read_wav(c.file, sound, fault)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
    // Callers may thus keep their old sound when a file is refused.
    EXPECT_EQ(sound, (WavSound{{1}, 5, std::nullopt})) << c.what << ": left as it was";
  }
}

}  // namespace
}  // namespace vag
