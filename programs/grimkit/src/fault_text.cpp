/*
 * Turns the fault records of the PNG writer, the PNG and TGA readers, the WAV reader and the VAG
 * encoder into English messages. Every fault_text overload switches on the record's error and
 * prints the fields that go with that error, so whoever fills in the record must set those fields
 * along with it. An error of none gives an empty string. size_text, unwanted_size_text and
 * loop_text hold wordings that two overloads share, which keeps the same fault worded alike for
 * both formats. No state is kept between calls.
 */
#include "grimkit/fault_text.h"

#include "bytes/text.h"

namespace grimkit {
namespace {

using ull = unsigned long long;

// The two faults of a size both image readers refuse.
std::string size_text(bool no_pixels, std::uint32_t width, std::uint32_t height) {
  // Without pixels the sizes are left out of the message, so a caller may pass whatever the record
  // holds.
  if (no_pixels) return "the image has no pixels";
  return grim::format_text("the image is %ux%u pixels, more than this program reads", width, height);
}

// A size the caller did not ask for (grimkit's pack words it with the
// texture's size instead).
std::string unwanted_size_text(std::uint32_t width, std::uint32_t height) {
  return grim::format_text("the image is %ux%u pixels, not the size asked for", width, height);
}

// A chunk tag for a message, other bytes than printable ASCII as "?".
std::string tag_text(const std::array<std::uint8_t, 4>& tag) {
  std::string text;
  for (const std::uint8_t c : tag) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return text;
}

// Used for a loop in a WAV file and for one handed to the encoder. Both ends are sample numbers,
// and `samples` is the length of the sound they should lie in.
std::string loop_text(std::uint64_t first, std::uint64_t last, std::uint64_t samples) {
  // The format needs unsigned long long for %llu, and std::uint64_t may be another type of the
  // same width. The braces convert it and would not compile if the conversion could lose bits.
  return grim::format_text("the loop from sample %llu to %llu is not inside the sound of %llu samples", ull{first},
                           ull{last}, ull{samples});
}

}  // namespace

// For faults met while writing a PNG. Here bytes, alphas, index and level are each read for their
// own errors only, while the size serves both bad_size and out_of_memory.
std::string fault_text(const png::PngWriteFault& f) {
  using png::PngWriteError;
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a new error is added. The same holds for the other overloads.
  switch (f.error) {
    case PngWriteError::none: break;
    case PngWriteError::bad_size:
      // The upper limit is 2^31 - 1, the largest size PNG allows. It is part of the text, so a
      // change to the accepted range has to be made here as well.
      return grim::format_text("a PNG image is 1 to 2147483647 pixels wide and high, not %u x %u", f.width, f.height);
    case PngWriteError::too_large_for_memory: return "the image is too large for memory";
    case PngWriteError::wrong_pixel_bytes:
      // First the size that was given, then the size that was needed.
      return grim::format_text("the pixel data holds %llu bytes, not %llu", ull{f.bytes}, ull{f.expected_bytes});
    case PngWriteError::bad_palette_depth:
      return grim::format_text("a palette image has bit depth 4 or 8, not %u", f.bit_depth);
    case PngWriteError::palette_does_not_fit:
      // For this error `bytes` counts the palette's bytes, not those of the pixels as in
      // wrong_pixel_bytes.
      return grim::format_text("the palette of %llu bytes and %llu alphas does not fit bit depth %u", ull{f.bytes},
                               ull{f.alphas}, f.bit_depth);
    case PngWriteError::index_without_entry: return grim::format_text("index %u has no palette entry", f.index);
    case PngWriteError::bad_level: return grim::format_text("zlib level %d is not 0 to 9", f.level);
    // The compressor is whichever back end the writer uses; a strip that
    // does not read back as its rows is a failed compression too.
    case PngWriteError::zlib_start: return "the compressor could not start";
    case PngWriteError::zlib_failed: return "compressing the image data failed";
    case PngWriteError::out_of_memory:
      return grim::format_text("not enough memory for the PNG of %u x %u pixels", f.width, f.height);
  }
  // Reached for none, and for a value that is no enumerator; the caller gets an empty string, not
  // a message.
  return {};
}

// For faults met while reading a PNG. Most texts speak of the file as "it", so they read best
// after the file's name.
std::string fault_text(const png::PngReadFault& f) {
  using png::PngReadError;
  switch (f.error) {
    case PngReadError::none: break;
    case PngReadError::not_png: return "it is not a PNG file";
    case PngReadError::no_iend: return "it ends before its IEND chunk";
    case PngReadError::chunk_past_end: return "a chunk reaches past the end of the file";
    case PngReadError::bad_crc: return "a chunk fails its CRC check";
    case PngReadError::bad_ihdr: return "its IHDR chunk is damaged";
    case PngReadError::unknown_form: return "its IHDR chunk names a form of PNG that does not exist";
    case PngReadError::no_pixels:
    // Two errors share one return, and the comparison tells size_text which of its two sentences
    // to use.
    case PngReadError::too_large: return size_text(f.error == PngReadError::no_pixels, f.width, f.height);
    case PngReadError::wrong_size: return unwanted_size_text(f.width, f.height);
    case PngReadError::ihdr_not_first: return "it does not begin with an IHDR chunk";
    case PngReadError::bad_plte: return "its PLTE chunk is damaged";
    case PngReadError::unknown_critical_chunk:
      // The string is built from a pair of iterators, so its length does not depend on a
      // terminating zero. It then passes through grim::printable because the bytes come from the
      // file.
      return "it holds the critical chunk " + grim::printable(std::string(f.chunk.begin(), f.chunk.end())) +
             ", which this program does not know";
    case PngReadError::no_ihdr: return "it has no IHDR chunk";
    case PngReadError::no_plte: return "it is paletted but has no PLTE chunk";
    case PngReadError::data_too_large: return "its image data is larger than this program reads";
    case PngReadError::inflate_start: return "the decompressor could not start";
    case PngReadError::data_damaged: return "its image data is damaged or too short";
    case PngReadError::unknown_filter: return grim::format_text("a row has the unknown filter type %u", f.value);
    case PngReadError::index_without_entry:
      // Here `value` is the palette index; for unknown_filter it is the filter type.
      return grim::format_text("pixel (%u, %u) uses the index %u, which the palette lacks", f.x, f.y, f.value);
  }
  return {};
}

// For faults met while reading a TGA. The size errors use the same helpers as PNG; the others are
// worded for TGA's colour map and run-length packets.
std::string fault_text(const tga::TgaReadFault& f) {
  using tga::TgaReadError;
  switch (f.error) {
    case TgaReadError::none: break;
    case TgaReadError::too_short: return "it is too short for a TGA header";
    case TgaReadError::unknown_type: return "it is not a TGA image of a known type";
    case TgaReadError::no_pixels:
    case TgaReadError::too_large: return size_text(f.error == TgaReadError::no_pixels, f.width, f.height);
    case TgaReadError::wrong_size: return unwanted_size_text(f.width, f.height);
    case TgaReadError::depth_mismatch: return "its pixel depth does not fit its image type";
    case TgaReadError::map_entry_size: return "its colour map entries have an unknown size";
    case TgaReadError::map_past_end: return "its colour map reaches past the end of the file";
    case TgaReadError::pixels_past_end: return "its pixels reach past the end of the file";
    case TgaReadError::packets_past_end: return "its run-length packets reach past the end of the file";
    case TgaReadError::index_without_entry:
      return grim::format_text("pixel (%u, %u) uses the index %u, which the colour map lacks", f.x, f.y, f.index);
  }
  return {};
}

// For faults met while reading a WAV. `value` means something different for each error: a format
// code, a count, a loop type, a byte length or a sample number.
std::string fault_text(const vag::WavFault& f) {
  using vag::WavError;
  // Narrowed for the %u and %04X formats below. The errors that may carry large numbers,
  // data_not_whole_samples and loop_outside_sound, read f.value itself.
  const unsigned value = static_cast<unsigned>(f.value);
  switch (f.error) {
    case WavError::none: break;
    case WavError::not_riff_wave: return "not a RIFF WAVE file";
    case WavError::chunk_past_end: return "the \"" + tag_text(f.tag) + "\" chunk runs past the end of the file";
    case WavError::repeated_chunk: return "more than one \"" + tag_text(f.tag) + "\" chunk";
    case WavError::no_fmt_chunk: return "no \"fmt \" chunk";
    case WavError::no_data_chunk: return "no \"data\" chunk";
    case WavError::fmt_too_short: return "the \"fmt \" chunk is too short";
    case WavError::extensible_not_pcm: return "the extensible format is not PCM";
    // In hexadecimal with at least four digits, as format codes are usually written: 3 is shown as
    // 0x0003.
    case WavError::format_not_pcm: return grim::format_text("format 0x%04X is not PCM", value);
    case WavError::not_mono: return grim::format_text("%u channels; only mono is read", value);
    case WavError::not_16_bits: return grim::format_text("%u bits per sample; only 16 are read", value);
    case WavError::wrong_block_align: return grim::format_text("block align %u is not that of 16-bit mono", value);
    case WavError::rate_zero: return "sample rate 0";
    case WavError::data_not_whole_samples:
      return grim::format_text("the \"data\" chunk of %llu bytes is not a whole number of samples", ull{f.value});
    case WavError::smpl_too_short: return "the \"smpl\" chunk is too short";
    case WavError::several_loops: return grim::format_text("%u loops; a sound holds one at most", value);
    case WavError::smpl_too_short_for_loop: return "the \"smpl\" chunk is too short for its loop";
    case WavError::loop_not_forward: return grim::format_text("loop type %u is not a forward loop", value);
    // For this error f.value is the first sample of the loop, with f.loop_last as its other end.
    case WavError::loop_outside_sound: return loop_text(f.value, f.loop_last, f.sample_count);
  }
  return {};
}

// For sounds the VAG encoder refuses; its loop comes from the record's own loop field.
std::string fault_text(const vag::EncodeFault& f) {
  using vag::EncodeError;
  switch (f.error) {
    case EncodeError::none: break;
    case EncodeError::too_many_samples:
      // The limit is taken from the encoder's constant, so the message follows it when it changes.
      return grim::format_text("%llu samples are more than VAG data holds (%llu)", ull{f.sample_count},
                               ull{vag::kVagMaxSamples});
    case EncodeError::loop_outside_sound: return loop_text(f.loop.start, f.loop.end, f.sample_count);
    case EncodeError::loop_too_short:
      // A VAG frame holds 28 samples, so two frames are 56. The number is written out in the text
      // and does not follow a constant.
      return grim::format_text("the loop from sample %u to %u is shorter than the two frames (56 samples) a loop needs",
                               f.loop.start, f.loop.end);
  }
  return {};
}

}  // namespace grimkit
