// grimkit's words for the faults the format libraries return. The format
// tests check which fault each damaged input gives, with its numbers; these
// tables check the text grimkit makes of each such fault.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "grimkit/archive_texts.h"
#include "grimkit/fault_text.h"
#include "lnk/archive_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The parameter is a reference to an array of exactly five chars, so only a literal of four
// characters and its closing zero compiles. A shorter tag must be padded by the caller, as in "fmt
// " with its space.
std::array<std::uint8_t, 4> tag_of(const char (&s)[5]) {
  // The zero at s[4] is left behind. The casts are needed because braces refuse a narrowing from
  // char that is not a constant, and they keep the bits of a byte above 0x7F where char is signed.
  return {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]), static_cast<std::uint8_t>(s[2]),
          static_cast<std::uint8_t>(s[3])};
}

// A table of faults and their texts, each checked.
template <class Fault, class Text>
struct Worded {
  // The rows fill this with designated initializers, which must follow the order in which the
  // fault type declares its fields. A field that a row leaves out takes its default, and some
  // expected texts show that default.
  Fault fault;
  // The whole message, compared for equality. It carries no program name or file path, since the
  // functions under test add none.
  Text text;
};

// Callers name Fault and Text themselves, because a braced table gives the compiler nothing to
// deduce them from; Words is deduced from the lambda. Text is std::string in the calls below, so
// the comparison is by content and not by pointer.
template <class Fault, class Text, class Words>
void expect_words(const std::vector<Worded<Fault, Text>>& table, Words words) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong text of a table.
  // The failure names this line and not the row; the two printed texts tell which row it was.
  for (const auto& row : table) EXPECT_EQ(words(row.fault), row.text);
}

// The faults are built by hand and no encoder runs, so no input of 16 MiB is needed to get the
// message for one.
TEST(FaultText, RefpackEncoderRefusals) {
  using refpack::RefpackEncodeCode;
  using refpack::RefpackEncodeFault;
  // 16777216 is 2^24, one more than the 16777215 that the message gives as the limit. The levels 0
  // and -1 lie below the range and 10 above it; the text does not repeat the level, so the three
  // rows share one.
  expect_words<RefpackEncodeFault, std::string>(
      {
          {{.code = RefpackEncodeCode::too_large, .size = 16777216},
           "16777216 bytes are more than a RefPack stream holds (16777215)"},
          {{.code = RefpackEncodeCode::bad_level, .level = 0}, "the RefPack level must be 1 to 9"},
          {{.code = RefpackEncodeCode::bad_level, .level = 10}, "the RefPack level must be 1 to 9"},
          {{.code = RefpackEncodeCode::bad_level, .level = -1}, "the RefPack level must be 1 to 9"},
      },
      [](const auto& f) { return grimkit::encode_fault_text(f); });
}

// Three ways to check a text: whole messages for refusals built by hand, one fragment for the
// depth limit, and for refusals of an original the code the writer really returns with any text
// that is not empty.
TEST(FaultText, ArchiveWriterRefusals) {
  using Code = lnk::PackFaultCode;
  // The path is shown in quotes. A backslash in it stays single, as in a/b\c, while the control
  // byte 1 becomes the four characters \x01.
  expect_words<lnk::PackFault, std::string>(
      {
          {{.code = Code::not_plain_name, .path = ".."}, "\"..\": it is not a plain file or folder name"},
          {{.code = Code::not_plain_name, .path = "a/b\\c"}, "\"a/b\\c\": it is not a plain file or folder name"},
          {{.code = Code::not_plain_name, .path = "nul.txt"}, "\"nul.txt\": it is not a plain file or folder name"},
          {{.code = Code::not_plain_name, .path = "a\x01"}, "\"a\\x01\": it is not a plain file or folder name"},
          {{.code = Code::same_name, .path = "x"}, "\"x\": two entries of one folder bear that name"},
      },
      [](const auto& f) { return grimkit::pack_fault_text(f); });

  std::string deepest;
  // The <= makes one folder more than kMaxFolderDepth, so the path is the shortest that is too
  // deep. Were the limit 3, it would be "d/d/d/d/".
  for (unsigned i = 0; i <= lnk::kMaxFolderDepth; ++i) deepest += "d/";
  const std::string too_deep = grimkit::pack_fault_text({.code = Code::too_deep, .path = deepest});
  // Only this fragment is pinned, so the rest of the message may change without breaking the test.
  // The text is printed on failure because a search result alone would not show it.
  EXPECT_NE(too_deep.find("levels deep"), std::string::npos) << too_deep;

  // The refusals of an original, as the writer gives them for a cut archive
  // and for bytes that are no archive.
  Bytes original;
  lnk::PackFault fault;
  // This must be an ASSERT: if packing failed and left the vector empty, the end() - 1 below would
  // be undefined behaviour.
  ASSERT_TRUE(lnk::pack_archive({"", {{"a", {1, 2, 3}}}, {}}, lnk::PackEncoder(), original, fault));
  // One byte short, the data is still recognised as an archive, so the writer must call it damaged
  // and not a stranger.
  const Bytes truncated(original.begin(), original.end() - 1);
  const std::string text = "not an archive at all";
  const Bytes not_archive(text.begin(), text.end());
  // Pointers spare a copy of each vector and let the check of the code below tell the two inputs
  // apart by address.
  for (const Bytes* bad : {&truncated, &not_archive}) {
    Bytes result;
    // The same fault object serves both passes, so the second call has to overwrite the code left
    // by the first; otherwise the next check would find damaged_original again.
    EXPECT_FALSE(lnk::pack_archive_like(*bad, {}, lnk::PackEncoder(), result, fault));
    EXPECT_EQ(fault.code, bad == &truncated ? Code::damaged_original : Code::not_an_archive);
    // The wording is left open here; the line only makes sure that neither code falls through to
    // an empty message.
    EXPECT_FALSE(grimkit::pack_fault_text(fault).empty());
  }
}

// The loop's second number is an end that the sound's length may equal: 0 to 28 in a sound of 28
// samples counts as too short, not as outside, while 0 to 101 in 100 samples is outside.
TEST(FaultText, VagEncoderRefusals) {
  using vag::EncodeError;
  const auto outside = EncodeError::loop_outside_sound;
  const auto short_loop = EncodeError::loop_too_short;
  // The rows are positional: the error, the sample count, the loop. A frame is 28 samples, so two
  // make 56; the loop from 30 to 69 spans 39 and falls short, though its sound of 300 samples has
  // room for more.
  expect_words<vag::EncodeFault, std::string>(
      {
          {{outside, 100, {50, 50}}, "the loop from sample 50 to 50 is not inside the sound of 100 samples"},
          {{outside, 100, {60, 40}}, "the loop from sample 60 to 40 is not inside the sound of 100 samples"},
          {{outside, 100, {0, 101}}, "the loop from sample 0 to 101 is not inside the sound of 100 samples"},
          {{short_loop, 100, {0, 41}},
           "the loop from sample 0 to 41 is shorter than the two frames (56 samples) a loop needs"},
          {{short_loop, 300, {30, 69}},
           "the loop from sample 30 to 69 is shorter than the two frames (56 samples) a loop needs"},
          {{short_loop, 28, {0, 28}},
           "the loop from sample 0 to 28 is shorter than the two frames (56 samples) a loop needs"},
      },
      [](const auto& f) { return grimkit::fault_text(f); });
}

// One field, value, carries a different number for each error: a format, a channel count, a byte
// count, the start of a loop. The text has to choose the meaning and the notation by the error.
TEST(FaultText, WavReaderRefusals) {
  using W = vag::WavError;
  // A format is printed as four hex digits, so 0x11 gives 0x0011 and not 17. A tag byte that
  // cannot be printed becomes "?". Here the loop's second number is its last sample: 10 is outside
  // a sound of 10 samples, which end at 9. The row with 0xFFFFFFFF would print -1 if the number
  // were treated as signed.
  expect_words<vag::WavFault, std::string>(
      {
          {{.error = W::not_riff_wave}, "not a RIFF WAVE file"},
          {{.error = W::no_fmt_chunk}, "no \"fmt \" chunk"},
          {{.error = W::no_data_chunk}, "no \"data\" chunk"},
          {{.error = W::repeated_chunk, .tag = tag_of("data")}, "more than one \"data\" chunk"},
          {{.error = W::fmt_too_short}, "the \"fmt \" chunk is too short"},
          {{.error = W::format_not_pcm, .value = 3}, "format 0x0003 is not PCM"},
          {{.error = W::format_not_pcm, .value = 0x11}, "format 0x0011 is not PCM"},
          {{.error = W::extensible_not_pcm}, "the extensible format is not PCM"},
          {{.error = W::not_mono, .value = 2}, "2 channels; only mono is read"},
          {{.error = W::not_16_bits, .value = 8}, "8 bits per sample; only 16 are read"},
          {{.error = W::not_16_bits, .value = 24}, "24 bits per sample; only 16 are read"},
          {{.error = W::wrong_block_align, .value = 4}, "block align 4 is not that of 16-bit mono"},
          {{.error = W::rate_zero}, "sample rate 0"},
          {{.error = W::data_not_whole_samples, .value = 3},
           "the \"data\" chunk of 3 bytes is not a whole number of samples"},
          {{.error = W::data_not_whole_samples, .value = 5},
           "the \"data\" chunk of 5 bytes is not a whole number of samples"},
          {{.error = W::chunk_past_end, .tag = tag_of("data")}, "the \"data\" chunk runs past the end of the file"},
          {{.error = W::chunk_past_end, .tag = tag_of("LIST")}, "the \"LIST\" chunk runs past the end of the file"},
          {{.error = W::chunk_past_end, .tag = tag_of("d\x01ta")},
           "the \"d?ta\" chunk runs past the end of the file"},
          {{.error = W::smpl_too_short}, "the \"smpl\" chunk is too short"},
          {{.error = W::smpl_too_short_for_loop}, "the \"smpl\" chunk is too short for its loop"},
          {{.error = W::several_loops, .value = 2}, "2 loops; a sound holds one at most"},
          {{.error = W::loop_not_forward, .value = 1}, "loop type 1 is not a forward loop"},
          {{.error = W::loop_outside_sound, .value = 2, .loop_last = 10, .sample_count = 10},
           "the loop from sample 2 to 10 is not inside the sound of 10 samples"},
          {{.error = W::loop_outside_sound, .value = 6, .loop_last = 5, .sample_count = 10},
           "the loop from sample 6 to 5 is not inside the sound of 10 samples"},
          {{.error = W::loop_outside_sound, .value = 0, .loop_last = 0xFFFFFFFF, .sample_count = 10},
           "the loop from sample 0 to 4294967295 is not inside the sound of 10 samples"},
      },
      [](const auto& f) { return grimkit::fault_text(f); });
}

TEST(FaultText, PngWriterRefusals) {
  using E = png::PngWriteError;
  // The height 0x80000000 is 2147483648, one above the limit, and must be printed unsigned. A
  // palette of 51 bytes is 17 colours of three bytes, one more than 4 bits can index; 9 bytes are
  // 3 colours, fewer than the 4 alphas given with them.
  expect_words<png::PngWriteFault, std::string>(
      {
          {{.error = E::bad_size, .width = 0, .height = 1},
           "a PNG image is 1 to 2147483647 pixels wide and high, not 0 x 1"},
          {{.error = E::bad_size, .width = 1, .height = 0x80000000u},
           "a PNG image is 1 to 2147483647 pixels wide and high, not 1 x 2147483648"},
          {{.error = E::wrong_pixel_bytes, .bytes = 4, .expected_bytes = 6}, "the pixel data holds 4 bytes, not 6"},
          {{.error = E::index_without_entry, .index = 3}, "index 3 has no palette entry"},
          {{.error = E::palette_does_not_fit, .bytes = 51, .alphas = 0, .bit_depth = 4},
           "the palette of 51 bytes and 0 alphas does not fit bit depth 4"},
          {{.error = E::palette_does_not_fit, .bytes = 9, .alphas = 4, .bit_depth = 8},
           "the palette of 9 bytes and 4 alphas does not fit bit depth 8"},
          {{.error = E::bad_palette_depth, .bit_depth = 2}, "a palette image has bit depth 4 or 8, not 2"},
          {{.error = E::bad_level, .level = 10}, "zlib level 10 is not 0 to 9"},
          {{.error = E::bad_level, .level = -2}, "zlib level -2 is not 0 to 9"},
          {{.error = E::zlib_start}, "the compressor could not start"},
          {{.error = E::zlib_failed}, "compressing the image data failed"},
      },
      [](const auto& f) { return grimkit::fault_text(f); });
}

TEST(FaultText, PngReaderRefusals) {
  using R = png::PngReadError;
  // The row with index 2 sets no y, so its text shows the default 0. A control byte in a chunk
  // name is written as \x01 here, unlike the "?" of the WAV texts. For wrong_size the text gives
  // the width and height held in the fault and leaves the size asked for unnamed.
  expect_words<png::PngReadFault, std::string>(
      {
          {{.error = R::not_png}, "it is not a PNG file"},
          {{.error = R::bad_crc}, "a chunk fails its CRC check"},
          {{.error = R::chunk_past_end}, "a chunk reaches past the end of the file"},
          {{.error = R::no_iend}, "it ends before its IEND chunk"},
          {{.error = R::bad_ihdr}, "its IHDR chunk is damaged"},
          {{.error = R::unknown_form}, "its IHDR chunk names a form of PNG that does not exist"},
          {{.error = R::no_pixels, .width = 0, .height = 5}, "the image has no pixels"},
          {{.error = R::too_large, .width = 16385, .height = 16384},
           "the image is 16385x16384 pixels, more than this program reads"},
          {{.error = R::ihdr_not_first}, "it does not begin with an IHDR chunk"},
          {{.error = R::bad_plte}, "its PLTE chunk is damaged"},
          {{.error = R::unknown_critical_chunk, .chunk = {'A', 'B', 'C', 'D'}},
           "it holds the critical chunk ABCD, which this program does not know"},
          {{.error = R::unknown_critical_chunk, .chunk = {'A', 1, 'x', 'y'}},
           "it holds the critical chunk A\\x01xy, which this program does not know"},
          {{.error = R::no_plte}, "it is paletted but has no PLTE chunk"},
          {{.error = R::data_damaged}, "its image data is damaged or too short"},
          {{.error = R::unknown_filter, .value = 5}, "a row has the unknown filter type 5"},
          {{.error = R::index_without_entry, .value = 2, .x = 1},
           "pixel (1, 0) uses the index 2, which the palette lacks"},
          {{.error = R::index_without_entry, .value = 3, .x = 1, .y = 1},
           "pixel (1, 1) uses the index 3, which the palette lacks"},
          {{.error = R::wrong_size, .width = 3, .height = 2}, "the image is 3x2 pixels, not the size asked for"},
      },
      [](const auto& f) { return grimkit::fault_text(f); });
}

TEST(FaultText, TgaReaderRefusals) {
  using T = tga::TgaReadError;
  // The positions (0, 0), (1, 0), (0, 1) and (1, 1) would show x and y swapped or one of them
  // dropped. Index 0 has a row because it must be printed like any other number and not be taken
  // for a missing value.
  expect_words<tga::TgaReadFault, std::string>(
      {
          {{.error = T::too_short}, "it is too short for a TGA header"},
          {{.error = T::unknown_type}, "it is not a TGA image of a known type"},
          {{.error = T::no_pixels, .width = 4, .height = 0}, "the image has no pixels"},
          {{.error = T::depth_mismatch}, "its pixel depth does not fit its image type"},
          {{.error = T::map_entry_size}, "its colour map entries have an unknown size"},
          {{.error = T::map_past_end}, "its colour map reaches past the end of the file"},
          {{.error = T::pixels_past_end}, "its pixels reach past the end of the file"},
          {{.error = T::packets_past_end}, "its run-length packets reach past the end of the file"},
          {{.error = T::index_without_entry, .index = 2},
           "pixel (0, 0) uses the index 2, which the colour map lacks"},
          {{.error = T::index_without_entry, .index = 2, .x = 1, .y = 1},
           "pixel (1, 1) uses the index 2, which the colour map lacks"},
          {{.error = T::index_without_entry, .index = 2, .x = 1, .y = 0},
           "pixel (1, 0) uses the index 2, which the colour map lacks"},
          {{.error = T::index_without_entry, .index = 2, .x = 0, .y = 1},
           "pixel (0, 1) uses the index 2, which the colour map lacks"},
          {{.error = T::index_without_entry, .index = 3},
           "pixel (0, 0) uses the index 3, which the colour map lacks"},
          {{.error = T::index_without_entry, .index = 0},
           "pixel (0, 0) uses the index 0, which the colour map lacks"},
          {{.error = T::index_without_entry, .index = 4},
           "pixel (0, 0) uses the index 4, which the colour map lacks"},
          {{.error = T::wrong_size, .width = 3, .height = 2}, "the image is 3x2 pixels, not the size asked for"},
      },
      [](const auto& f) { return grimkit::fault_text(f); });
}

}  // namespace
