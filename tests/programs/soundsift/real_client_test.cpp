// Extracted files read by an independent client: Debian's ffprobe and ffmpeg,
// when the machine has them.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_run.h"

namespace soundsift {
namespace {

// The clients are Debian programs, run by their Linux paths: a POSIX-only case.
#if !defined(_WIN32)

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Entry;
using fixtures::Layout;
using grim::test::read_file;
using grim::test::RunResult;
using grim::test::run_program;
using grim::test::TempDir;

const fs::path kFfprobe = "/usr/bin/ffprobe";
const fs::path kFfmpeg = "/usr/bin/ffmpeg";

// "key=value" lines for the container's format and the first stream.
std::string probe(const fs::path& file) {
  // The nw=1 option drops ffprobe's section wrapper lines, so the output is bare key=value lines
  // that the tests can compare exactly, stream fields first.
  const RunResult run = run_program(kFfprobe,
                                    {"-v", "error", "-show_entries", "format=format_name:stream=codec_name,sample_rate",
                                     "-of", "default=nw=1", file.string()},
                                    file.parent_path());
  // ASSERT_EQ needs a function returning void, so a failed run is only recorded here and the
  // caller still compares whatever was printed.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.out;
}

TEST(SoundsiftRealClient, VagFileIsReadAsVagAudioWithTheEntrysRateAndLength) {
  // The skip returns from the test at once. Both programs are needed: ffprobe reads the headers,
  // ffmpeg decodes the samples.
  if (!fs::exists(kFfprobe) || !fs::exists(kFfmpeg)) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  TempDir dir;
  const std::vector<Entry> entries = {
      {.name = "LOW.VAG", .formatCode = fixtures::kVag, .sampleRate = 11025, .data = fixtures::vag_square_wave(20)},
      {.name = "HIGH", .formatCode = fixtures::kVag, .sampleRate = 44100, .data = fixtures::vag_square_wave(50)},
  };
  program::write_bank(dir / "VOICE.SDT", {.layout = Layout::InlineHeaders, .entries = entries});
  // Fatal, because the probes below need the extracted files.
  ASSERT_EQ(program::run_soundsift({"VOICE.SDT"}, dir.path()).err, "");

  // LOW.VAG is cut at its dot and HIGH has none, yet both get .vag. The two rates differ, so a
  // fixed or swapped rate would show.
  EXPECT_EQ(probe(dir / "VOICE_extracted/LOW.vag"), "codec_name=adpcm_psx\nsample_rate=11025\nformat_name=vag\n");
  EXPECT_EQ(probe(dir / "VOICE_extracted/HIGH.vag"), "codec_name=adpcm_psx\nsample_rate=44100\nformat_name=vag\n");
  // 28 samples of 16 bits come out of every 16-byte block.
  const RunResult decoded =
      run_program(kFfmpeg, {"-v", "error", "-i", "VOICE_extracted/HIGH.vag", "-f", "s16le", "pcm"}, dir.path());
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  // Raw s16le has no header, so the size counts samples alone: 50 blocks * 28 samples * 2 bytes =
  // 2800.
  EXPECT_EQ(read_file(dir / "pcm").size(), 50u * 28 * 2);
}

TEST(SoundsiftRealClient, Mp2MadeByAnEncoderGoesThroughABankUnchanged) {
  if (!fs::exists(kFfprobe) || !fs::exists(kFfmpeg)) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  TempDir dir;
  const RunResult encode = run_program(kFfmpeg,
                                       {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-c:a",
                                        "mp2", "-f", "mp2", "tone.mp2"},
                                       dir.path());
  ASSERT_EQ(encode.exit_code, 0) << encode.err;
  const Bytes tone = read_file(dir / "tone.mp2");
  // Guards against an empty or tiny encode, which would make the equality below prove little.
  ASSERT_GT(tone.size(), 1000u);

  // The same tone goes in under both MP2 format codes, with and without an extension in the name.
  const std::vector<Entry> entries = {
      {.name = "TONE.MP2", .formatCode = fixtures::kMp2Alt, .sampleRate = 44100, .data = tone},
      {.name = "TONE2", .formatCode = fixtures::kMp2, .sampleRate = 44100, .data = tone},
  };
  program::write_bank(dir / "MUSIC.SDT", {.layout = Layout::HeaderTable, .entries = entries, .reversed = true});
  ASSERT_EQ(program::run_soundsift({"MUSIC.SDT"}, dir.path()).err, "");
  for (const char* name : {"TONE.mp2", "TONE2.mp2"}) {
    const fs::path file = dir / "MUSIC_extracted" / name;
    EXPECT_EQ(read_file(file), tone) << name;
    // Only the first line is compared: 11 characters of "codec_name=", 3 of "mp2" and the newline
    // make 15.
    EXPECT_EQ(probe(file).substr(0, 15), "codec_name=mp2\n") << name;
  }
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace soundsift
