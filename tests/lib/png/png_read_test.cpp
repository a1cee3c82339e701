// The PNG reader against files that programs nobody here wrote make: Pillow
// and ImageMagick write an image in every PNG colour type and bit depth
// (interlaced too), Pillow gives the RGBA pixels each must read as, and the
// reader must give exactly those. Then files built here chunk by chunk, and
// damaged files, each refused with its fault.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "bytes/byte_fields.h"
#include "pillow_forms.h"
#include "png/png_read.h"
#include "test_support.h"

namespace png {
namespace {

using Bytes = std::vector<std::uint8_t>;

#if !defined(_WIN32)

namespace fs = std::filesystem;

// The names base, out and save_rgba are not defined in this script, so whatever runs it must
// supply them. Each form is saved as NAME.img, an extension that tells Pillow nothing, hence the
// explicit "PNG". Sixteen colours fit 4-bit indices, while 200 need 8. Transparency 3 makes
// palette entry 3 the clear one.
const char* kForms = R"PY(
forms = {
    "png_1bit": base.convert("1"),
    "png_grey": base.convert("L"),
    "png_grey_alpha": base.convert("LA"),
    "png_rgb": base.convert("RGB"),
    "png_rgba": base,
    "png_palette": base.convert("RGB").quantize(16),
    "png_palette_big": base.convert("RGB").quantize(200),
}
pal = base.convert("RGB").quantize(8)
pal.info["transparency"] = 3
forms["png_palette_alpha"] = pal
for name, im in forms.items():
    im.save(f"{out}/{name}.img", "PNG")
    save_rgba(name)
)PY";

// Pillow's script runs first because the ImageMagick step uses two of its images as input and
// takes over their .rgba files as the expected pixels. One check then covers the whole directory.
TEST(PngRead, ReadsEveryFormThatOtherProgramsWrite) {
  grim::test::TempDir dir;
  ASSERT_TRUE(grim::test::make_pillow_forms(dir.path(), kForms));
  // ImageMagick's forms: interlaced, and 16 bits a sample in colour.
  struct Form {
    // Both are file stems: from is a form Pillow has already written, name is the new one, and
    // .img or .rgba is added where they are used.
    std::string from, name;
    std::vector<std::string> options;
    std::string format;  // ImageMagick's name for the PNG form it must write
  };
  for (const auto& [from, name, options, format] : std::vector<Form>{
           {"png_rgba", "png_interlaced", {"-interlace", "PNG"}, "PNG32:"},
           {"png_rgba", "png_rgba16", {}, "PNG64:"},
           {"png_grey", "png_grey16", {"-define", "png:bit-depth=16", "-define", "png:color-type=0"}, "PNG:"}}) {
    // ImageMagick works through its arguments in order: the input, then the settings, then the
    // output.
    std::vector<std::string> args = {(dir / (from + ".img")).string()};
    args.insert(args.end(), options.begin(), options.end());
    // The prefix picks the output format, since .img does not name one. PNG64: also forces 16-bit
    // RGBA.
    args.push_back(format + (dir / (name + ".img")).string());
    ASSERT_EQ(grim::test::run_program("/usr/bin/convert", args, dir.path()).exit_code, 0);
    // The source's pixels stay the right answer because widening is exact: an 8-bit v becomes v *
    // 257, which scales back to v. For example, 200 is stored as 51400 and reads as 200 again.
    fs::copy_file(dir / (from + ".rgba"), dir / (name + ".rgba"));
  }
  // Wraps read_png and a fault printer in the shape check_forms takes, with the fault shown as its
  // enum number.
  const auto read = grim::test::reader_of<PngReadFault>(
      [](auto file, auto& image, auto& fault) { return read_png(file, image, fault); }, [](const auto& f) { return "fault " + std::to_string(static_cast<int>(f.error)); });
  // Eight forms come from the Pillow script and three from ImageMagick. The count has to change
  // with either list, and it catches a form that was never checked.
  EXPECT_EQ(grim::test::check_forms(dir.path(), read), 11u);
}

#endif

// A 1x1 grey PNG.
const Bytes kGood = {
    0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0,
    0, 0, 0, 0x3A, 0x7E, 0x9B, 0x55, 0, 0, 0, 10, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x60, 0, 0, 0, 2, 0,
    1, 0x48, 0xAF, 0xA4, 0x71, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

TEST(PngRead, RefusesDamagedFiles) {
  grim::RgbaPixels image;
  PngReadFault fault;
  // The untouched file must read first; otherwise a refusal below would not show that the changed
  // byte caused it.
  ASSERT_TRUE(read_png(kGood, image, fault)) << "fault " << static_cast<int>(fault.error);
  EXPECT_EQ(image.rgba, (Bytes{0, 0, 0, 255}));
  struct Case {
    const char* what;
    // Offset into kGood of the one byte to overwrite. The signature is bytes 0 to 7, IHDR's length
    // 8 to 11, its type 12 to 15, its data 16 to 28 and its CRC 29 to 32.
    std::size_t at;
    std::uint8_t value;
    PngReadError error;
  };
  // Each value differs from the byte it replaces. Byte 30 goes from 0x7E to 0, and byte 11 turns
  // the IHDR length from 13 into 200, more than the whole 67-byte file holds.
  const Case cases[] = {
      {"signature", 1, 'X', PngReadError::not_png},
      {"a CRC", 30, 0, PngReadError::bad_crc},
      {"a length", 11, 200, PngReadError::chunk_past_end},
  };
  for (const Case& c : cases) {
    auto bad = kGood;
    bad[c.at] = c.value;
    EXPECT_FALSE(read_png(bad, image, fault)) << c.what;
    // The whole fault is compared, so fields not named here must hold their defaults.
    EXPECT_EQ(fault, PngReadFault{.error = c.error}) << c.what;
  }
  // An IEND chunk is 12 bytes: length, type and CRC, with no data. Cutting exactly that many
  // leaves whole chunks, so the fault is the absent IEND and not a chunk running past the end.
  const auto cut = std::span<const std::uint8_t>(kGood).first(kGood.size() - 12);
  EXPECT_FALSE(read_png(cut, image, fault));
  EXPECT_EQ(fault, PngReadFault{.error = PngReadError::no_iend});
}

// ---- Files built chunk by chunk, each with its CRC

Bytes chunk(const char (&type)[5], const Bytes& data) {
  // Starts with room for the length and the type. Taking the type as a char[5] makes the compiler
  // refuse a name that is not four characters plus the terminator.
  Bytes out(8);
  // The length counts the data alone, not the type or the CRC.
  grim::store_be32(out, 0, static_cast<std::uint32_t>(data.size()));
  std::copy(type, type + 4, out.begin() + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, so it starts at offset 4.
  const uLong crc = crc32(0, out.data() + 4, static_cast<uInt>(4 + data.size()));
  // The offset is taken before the resize, which moves the end.
  const std::size_t at = out.size();
  out.resize(at + 4);
  grim::store_be32(out, at, static_cast<std::uint32_t>(crc));
  return out;
}

// Nothing is checked, so tests can ask for forms that PNG does not allow. The interlace argument
// comes before the compression method, although the method is stored first. Byte 11, the filter
// method, stays 0.
Bytes ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
           std::uint8_t interlace = 0, std::uint8_t method = 0) {
  Bytes data(13, 0);
  grim::store_be32(data, 0, width);
  grim::store_be32(data, 4, height);
  data[8] = depth;
  data[9] = colour;
  data[10] = method;
  data[12] = interlace;
  return chunk("IHDR", data);
}

// Size goes in as the buffer's capacity and comes back as the length written, hence the second
// resize. EXPECT is used because ASSERT cannot return from a function that gives a value.
Bytes zlib(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

// Chunks are joined in the order given and no IEND is added, so a test can leave chunks out or put
// them in the wrong order; callers pass kEnd themselves.
Bytes file_of(std::initializer_list<Bytes> chunks) {
  Bytes out(kPngSignature.begin(), kPngSignature.end());
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

const Bytes kEnd = chunk("IEND", {});

TEST(PngRead, GivesTheFaultWithItsNumbers) {
  // 2x1 paletted at depth 8, rows with filter 0.
  const Bytes palette = {1, 2, 3, 4, 5, 6};
  // A filter byte, then indices 0 and 1, both of which the two-entry palette has.
  const Bytes rows = {0, 0, 1};
  struct Case {
    const char* what;
    Bytes file;
    PngReadFault fault;
  };
  // In the interlaced 2x2 case, passes 2 to 5 hold no pixels and so add no bytes, not even a
  // filter byte. The seven bytes split into {0, 0} for pass 1, {0, 2} for pass 6 and {0, 0, 0} for
  // pass 7. Index 2 is thus pixel (1, 0), and the fault must give its place in the full image, not
  // in the pass.
  const Case cases[] = {
      {"IHDR of 12 bytes", file_of({chunk("IHDR", Bytes(12, 0)), kEnd}), {.error = PngReadError::bad_ihdr}},
      {"grey at depth 3", file_of({ihdr(1, 1, 3, 0), kEnd}), {.error = PngReadError::unknown_form}},
      {"interlace method 2", file_of({ihdr(1, 1, 8, 0, 2), kEnd}), {.error = PngReadError::unknown_form}},
      {"compression method 1", file_of({ihdr(1, 1, 8, 0, 0, 1), kEnd}), {.error = PngReadError::unknown_form}},
      {"no width", file_of({ihdr(0, 5, 8, 0), kEnd}), {.error = PngReadError::no_pixels, .width = 0, .height = 5}},
      {"too large", file_of({ihdr(16385, 16384, 8, 0), kEnd}),
       {.error = PngReadError::too_large, .width = 16385, .height = 16384}},
      {"PLTE first", file_of({chunk("PLTE", palette), kEnd}), {.error = PngReadError::ihdr_not_first}},
      {"IEND first", file_of({kEnd}), {.error = PngReadError::ihdr_not_first}},
      {"PLTE of 4 bytes", file_of({ihdr(2, 1, 8, 3), chunk("PLTE", Bytes(4, 0)), kEnd}),
       {.error = PngReadError::bad_plte}},
      {"PLTE of 257 entries", file_of({ihdr(2, 1, 8, 3), chunk("PLTE", Bytes(257 * 3, 0)), kEnd}),
       {.error = PngReadError::bad_plte}},
      {"unknown critical chunk", file_of({ihdr(2, 1, 8, 3), chunk("ABCD", {}), kEnd}),
       {.error = PngReadError::unknown_critical_chunk, .chunk = {'A', 'B', 'C', 'D'}}},
      {"critical chunk with a control byte", file_of({ihdr(2, 1, 8, 3), chunk("A\x01xy", {}), kEnd}),
       {.error = PngReadError::unknown_critical_chunk, .chunk = {'A', 1, 'x', 'y'}}},
      {"paletted without PLTE", file_of({ihdr(2, 1, 8, 3), chunk("IDAT", zlib(rows)), kEnd}),
       {.error = PngReadError::no_plte}},
      {"no image data", file_of({ihdr(2, 1, 8, 3), chunk("PLTE", palette), kEnd}),
       {.error = PngReadError::data_damaged}},
      {"a row short", file_of({ihdr(2, 1, 8, 3), chunk("PLTE", palette), chunk("IDAT", zlib({0, 0})), kEnd}),
       {.error = PngReadError::data_damaged}},
      {"filter type 5", file_of({ihdr(2, 1, 8, 3), chunk("PLTE", palette), chunk("IDAT", zlib({5, 0, 1})), kEnd}),
       {.error = PngReadError::unknown_filter, .value = 5}},
      {"index past the palette",
       file_of({ihdr(2, 1, 8, 3), chunk("PLTE", palette), chunk("IDAT", zlib({0, 0, 2})), kEnd}),
       {.error = PngReadError::index_without_entry, .value = 2, .x = 1}},
      {"index past the palette in the second row",
       file_of({ihdr(2, 2, 8, 3), chunk("PLTE", palette), chunk("IDAT", zlib({0, 0, 1, 0, 1, 3})), kEnd}),
       {.error = PngReadError::index_without_entry, .value = 3, .x = 1, .y = 1}},
      {"index past the palette, interlaced (its sixth pass)",
       file_of({ihdr(2, 2, 8, 3, 1), chunk("PLTE", palette), chunk("IDAT", zlib({0, 0, 0, 2, 0, 0, 0})), kEnd}),
       {.error = PngReadError::index_without_entry, .value = 2, .x = 1, .y = 0}},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so no number from an earlier fault can make a comparison pass or fail.
    grim::RgbaPixels image;
    PngReadFault fault;
    EXPECT_FALSE(read_png(c.file, image, fault)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
  }
}

// The parts a chunk walk must get right: ancillary chunks skipped, IDAT
// joined, tRNS of each colour type, filters undone.
TEST(PngRead, ReadsTheChunksAroundThePixels) {
  const Bytes palette = {10, 20, 30, 40, 50, 60};
  const Bytes data = zlib({0, 0, 1});
  // The cut falls one byte after the 2-byte zlib header, so neither half is a stream by itself and
  // the reader has to carry on across the chunk boundary.
  const Bytes half1(data.begin(), data.begin() + 3), half2(data.begin() + 3, data.end());
  struct Case {
    const char* what;
    Bytes file;
    Bytes rgba;
  };
  // A tRNS shorter than the palette leaves the remaining entries opaque. At depth 2, 0b00011011
  // holds 0, 1, 2 and 3, but the width is 3, so the last is padding. In the filtered rows, Sub
  // gives 10, 15 and Up gives 11, 16. Average gives 2 + 11 / 2 = 7, then 2 + (7 + 16) / 2 = 13,
  // both halves rounded down. Paeth adds 0 to the value above, giving 7, 13 again.
  const Case cases[] = {
      {"paletted with tRNS and two IDAT",
       file_of({ihdr(2, 1, 8, 3), chunk("teXt", {'a', 0, 'b'}), chunk("PLTE", palette), chunk("tRNS", {0x80}),
                chunk("IDAT", half1), chunk("IDAT", half2), kEnd}),
       {10, 20, 30, 0x80, 40, 50, 60, 255}},
      {"grey with its key colour", file_of({ihdr(2, 1, 8, 0), chunk("tRNS", {0, 7}), chunk("IDAT", zlib({0, 7, 8})), kEnd}),
       {7, 7, 7, 0, 8, 8, 8, 255}},
      {"RGB with its key colour",
       file_of({ihdr(2, 1, 8, 2), chunk("tRNS", {0, 1, 0, 2, 0, 3}), chunk("IDAT", zlib({0, 1, 2, 3, 1, 2, 4})), kEnd}),
       {1, 2, 3, 0, 1, 2, 4, 255}},
      {"grey and alpha at depth 16, rounded to 8 bits",
       file_of({ihdr(2, 1, 16, 4), chunk("IDAT", zlib({0, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x81, 0x7F, 0xFF})), kEnd}),
       {128, 128, 128, 255, 1, 1, 1, 127}},
      {"grey at depth 2", file_of({ihdr(3, 1, 2, 0), chunk("IDAT", zlib({0, 0b00011011})), kEnd}),
       {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255}},
      {"rows filtered Sub, Up, Average, Paeth",
       file_of({ihdr(2, 4, 8, 0), chunk("IDAT", zlib({1, 10, 5, 2, 1, 1, 3, 2, 2, 4, 0, 0})), kEnd}),
       {10, 10, 10, 255, 15, 15, 15, 255, 11, 11, 11, 255, 16, 16, 16, 255,
        7, 7, 7, 255, 13, 13, 13, 255, 7, 7, 7, 255, 13, 13, 13, 255}},
  };
  for (const Case& c : cases) {
    grim::RgbaPixels image;
    PngReadFault fault;
    ASSERT_TRUE(read_png(c.file, image, fault)) << c.what << ": " << "fault " << static_cast<int>(fault.error);
    EXPECT_EQ(image.rgba, c.rgba) << c.what;
  }
}

// 16-bit samples become 8-bit ones as v / 257 rounded to the nearest,
// (v * 255 + 32767) / 65535; samples of 1, 2 and 4 bits are scaled to 255.
TEST(PngRead, ScalesSamplesTo8Bits) {
  struct Case {
    std::uint8_t depth;
    unsigned sample;
    std::uint8_t expected;
  };
  // The 16-bit pairs sit on either side of a rounding step: 385 gives 130942 / 65535 = 1 and 386
  // gives 131197 / 65535 = 2. Keeping just the high byte would fail at 129 and 386, which would
  // become 0 and 1.
  const Case cases[] = {
      {16, 0, 0},         {16, 128, 0},        {16, 129, 1},       {16, 385, 1},       {16, 386, 2},
      {16, 32767, 127},   {16, 32768, 128},    {16, 65406, 254},   {16, 65407, 255},   {16, 65535, 255},
      {8, 0, 0},          {8, 200, 200},       {8, 255, 255},      {4, 1, 17},         {4, 15, 255},
      {2, 1, 85},         {2, 2, 170},         {1, 1, 255},        {1, 0, 0},
  };
  // Below 16 bits the sample is shifted up to the high end of its byte, where PNG puts the
  // leftmost pixel: sample 1 at depth 4 becomes 0x10. At 16 bits the high byte comes first.
  for (const Case& c : cases) {
    // One grey pixel, its sample at the top of the row's first byte(s).
    const Bytes row = c.depth == 16 ? Bytes{0, static_cast<std::uint8_t>(c.sample >> 8), static_cast<std::uint8_t>(c.sample)}
                                    : Bytes{0, static_cast<std::uint8_t>(c.sample << (8 - c.depth))};
    grim::RgbaPixels image;
    PngReadFault fault;
    ASSERT_TRUE(read_png(file_of({ihdr(1, 1, c.depth, 0), chunk("IDAT", zlib(row)), kEnd}), image, fault))
        << "fault " << static_cast<int>(fault.error);
    EXPECT_EQ(image.rgba, (Bytes{c.expected, c.expected, c.expected, 255})) << "depth " << int{c.depth} << ", sample "
                                                                            << c.sample;
  }
}

// A grey image's tRNS is a 2-byte key compared with samples at the file's
// own depth, never with the 8-bit values they become.
TEST(PngRead, KeysAGreyColourAtItsOwnDepth) {
  struct Case {
    const char* what;
    std::uint8_t depth;
    Bytes trns;
    Bytes row;                  // filter byte, then the samples
    // Its length is also the image's width, so it must match the number of samples meant in row;
    // bits beyond it are padding.
    std::vector<bool> clear;    // which pixels are transparent
  };
  // With key 0x0102, the sample 0x0101 also scales to 1 and 0x0202 shares the key's low byte, so
  // comparing scaled values or one byte would clear a wrong pixel. Key 0x0107 likewise must not
  // match 7 through its low byte. In the 4-bit row, 0x5F 0x50 holds 5, 15, 5 and a padding 0. A
  // tRNS of the wrong length is passed over and the image still reads.
  const Case cases[] = {
      {"16 bits, the key and its 8-bit look-alikes", 16, {0x01, 0x02}, {0, 0x01, 0x02, 0x01, 0x01, 0x02, 0x02},
       {true, false, false}},
      {"8 bits", 8, {0x00, 0x07}, {0, 7, 8, 7}, {true, false, true}},
      {"8 bits, a key above 255 matches nothing", 8, {0x01, 0x07}, {0, 7, 8, 7}, {false, false, false}},
      {"4 bits", 4, {0x00, 0x05}, {0, 0x5F, 0x50}, {true, false, true}},
      {"1 bit", 1, {0x00, 0x01}, {0, 0b10100000}, {true, false, true}},
      {"a 1-byte tRNS is no key", 8, {0x07}, {0, 7, 8, 7}, {false, false, false}},
  };
  for (const Case& c : cases) {
    grim::RgbaPixels image;
    PngReadFault fault;
    ASSERT_TRUE(read_png(file_of({ihdr(static_cast<std::uint32_t>(c.clear.size()), 1, c.depth, 0), chunk("tRNS", c.trns),
                                  chunk("IDAT", zlib(c.row)), kEnd}),
                         image, fault))
        << c.what << ": " << "fault " << static_cast<int>(fault.error);
    for (std::size_t x = 0; x < c.clear.size(); ++x)
      EXPECT_EQ(image.rgba[4 * x + 3], c.clear[x] ? 0 : 255) << c.what << ", pixel " << x;
  }
}

// The zlib stream must give every byte the image needs, and may give more:
// what follows those bytes is not read.
TEST(PngRead, ReadsTheImageDataItNeeds) {
  const Bytes rows = {0, 5, 0, 9};  // 1x2 grey
  Bytes exact = zlib(rows);
  Bytes longer = zlib({0, 5, 0, 9, 0, 1, 2, 3, 4, 5});
  Bytes longer_bad_checksum = longer;
  // A zlib stream ends in its 4-byte Adler-32, so flipping the last byte spoils the checksum and
  // leaves the compressed data intact.
  longer_bad_checksum.back() ^= 0xFF;
  Bytes exact_bad_checksum = exact;
  exact_bad_checksum.back() ^= 0xFF;
  const Bytes exact_without_checksum(exact.begin(), exact.end() - 4);
  struct Case {
    const char* what;
    Bytes stream;
    bool read;
  };
  // The checksum matters when the image uses up the whole stream, but not when bytes are left
  // over, as the reader then stops before reaching it. In the last case the second row has its
  // filter byte but no sample.
  const Case cases[] = {
      {"exactly the bytes needed", exact, true},
      {"more bytes than needed", longer, true},
      {"more bytes than needed, a wrong checksum behind them", longer_bad_checksum, true},
      {"exactly the bytes needed, a wrong checksum", exact_bad_checksum, false},
      {"exactly the bytes needed, no checksum", exact_without_checksum, false},
      {"a byte short", zlib({0, 5, 0}), false},
  };
  for (const Case& c : cases) {
    grim::RgbaPixels image;
    PngReadFault fault;
    // The result is kept instead of asserted because half the cases expect a refusal.
    const bool read = read_png(file_of({ihdr(1, 2, 8, 0), chunk("IDAT", c.stream), kEnd}), image, fault);
    EXPECT_EQ(read, c.read) << c.what << ": " << "fault " << static_cast<int>(fault.error);
    if (c.read) {
      EXPECT_EQ(image.rgba, (Bytes{5, 5, 5, 255, 9, 9, 9, 255})) << c.what;
    } else {
      EXPECT_EQ(fault, PngReadFault{.error = PngReadError::data_damaged}) << c.what;
    }
  }
}

// Image data far larger than the inflater's first step, interlaced and not,
// comes out whole.
TEST(PngRead, ReadsImageDataOfManySteps) {
  const std::uint32_t width = 700, height = 300;  // RGBA: 840300 raw bytes
  Bytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    // Each value is cut to its low byte, so the pattern wraps at 256: x = 300, y = 2 gives 44, 2,
    // 46, 46. The fourth value is alpha.
    for (std::uint32_t x = 0; x < width; ++x)
      for (const std::uint8_t v : {x, y, x ^ y, x + y}) raw.push_back(v);
  }
  grim::RgbaPixels image;
  PngReadFault fault;
  ASSERT_TRUE(read_png(file_of({ihdr(width, height, 8, 6), chunk("IDAT", zlib(raw)), kEnd}), image, fault))
      << "fault " << static_cast<int>(fault.error);
  // This has to stop the test on a mismatch, because the row comparison below would run past the
  // end of a shorter image.
  ASSERT_EQ(image.rgba.size(), std::size_t{width} * height * 4);
  // A raw row is 4 * width + 1 = 2801 bytes and the extra 1 steps over its filter byte, so row 1's
  // pixels start at raw byte 2802. Going row by row lets a failure name the row.
  for (std::uint32_t y = 0; y < height; ++y)
    ASSERT_TRUE(std::equal(image.rgba.begin() + std::ptrdiff_t{4} * width * y,
                           image.rgba.begin() + std::ptrdiff_t{4} * width * (y + 1), raw.begin() + (4 * width + 1) * y + 1))
        << "row " << y;
}

// Given the size it needs, the reader refuses another from the IHDR, before
// it looks at the image data (here there is none).
TEST(PngRead, RefusesAnotherSizeThanTheOneWanted) {
  const Bytes no_data = file_of({ihdr(3, 2, 8, 0), kEnd});
  struct Case {
    const char* what;
    grim::PictureDimensions wanted;
  };
  // The swapped size has the same six pixels as the file, so a check of the area alone would let
  // it through.
  for (const Case& c : {Case{"another width", {4, 2}}, Case{"another height", {3, 1}}, Case{"the two swapped", {2, 3}}}) {
    grim::RgbaPixels image;
    PngReadFault fault;
    EXPECT_FALSE(read_png(no_data, image, fault, c.wanted)) << c.what;
    // The numbers reported are the file's own size, not the one wanted.
    EXPECT_EQ(fault, (PngReadFault{.error = PngReadError::wrong_size, .width = 3, .height = 2})) << c.what;
  }
  grim::RgbaPixels image;
  PngReadFault fault;
  EXPECT_FALSE(read_png(no_data, image, fault, grim::PictureDimensions{3, 2}));
  // With no IDAT in the file, data_damaged shows that the size check was passed.
  EXPECT_EQ(fault, PngReadFault{.error = PngReadError::data_damaged}) << "the size wanted: on to the data";
  EXPECT_TRUE(read_png(kGood, image, fault, grim::PictureDimensions{1, 1})) << "fault " << static_cast<int>(fault.error);
}

}  // namespace
}  // namespace png
