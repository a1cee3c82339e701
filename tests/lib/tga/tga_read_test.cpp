// The TGA reader against files that Pillow writes (truecolor, grey and
// colour-mapped, plain and run-length), against files built here field by
// field (row and column order, 16-bit colours, packets cut at the image's
// end), and the files it refuses, each with its fault.
#include <gtest/gtest.h>

#include "bytes/byte_fields.h"
#include "pillow_forms.h"
#include "tga/tga_read.h"
#include "test_support.h"

namespace tga {
namespace {

using Bytes = std::vector<std::uint8_t>;

#if !defined(_WIN32)

// The snippet uses base, out and save_rgba without defining them, so the script it runs in must
// supply them. Each form is saved as a TGA under the extension .img, with save_rgba called for the
// same name. A form added here also changes the count of 4 that the test expects.
const char* kForms = R"PY(
for name, im, rle in [("tga_rgb", base.convert("RGB"), False), ("tga_rgba_rle", base, True),
                      ("tga_grey", base.convert("L"), False), ("tga_palette_rle", base.convert("RGB").quantize(16), True)]:
    im.save(f"{out}/{name}.img", "TGA", compression="tga_rle" if rle else None)
    save_rgba(name)
)PY";

TEST(TgaRead, ReadsEveryFormThatPillowWrites) {
  grim::test::TempDir dir;
  ASSERT_TRUE(grim::test::make_pillow_forms(dir.path(), kForms));
  // Adapts read_tga to the shared check: the first function does the reading, the second turns a
  // fault into text.
  const auto read = grim::test::reader_of<TgaReadFault>(
      [](auto file, auto& image, auto& fault) { return read_tga(file, image, fault); }, [](const auto& f) { return "fault " + std::to_string(static_cast<int>(f.error)); });
  EXPECT_EQ(grim::test::check_forms(dir.path(), read), 4u);
}

#endif

// The defaults describe a 1 x 1 plain truecolor image of 24 bits without a colour map, which three
// pixel bytes complete, so a case names only what differs. Members stand in header order, and
// designated initialisers must keep that order.
struct Fields {
  std::uint8_t id_length = 0;
  std::uint8_t map_type = 0;
  std::uint8_t type = 2;
  // The index that the map's first stored entry answers to: with 5 here, a pixel of 4 has no
  // entry.
  std::uint16_t map_first = 0;
  std::uint16_t map_length = 0;
  std::uint8_t map_bits = 0;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::uint8_t bits = 24;
  std::uint8_t descriptor = 0x20;  // top row first
};

// The 18-byte header of `f`, then `rest`.
Bytes tga_file(const Fields& f, const Bytes& rest) {
  // The 18 is the sum of the fields below, the four origin bytes included; a field added or
  // widened there must change it too.
  Bytes out(18 + rest.size());
  grim::FieldWriter(out)
      .u8(f.id_length)
      .u8(f.map_type)
      .u8(f.type)
      .le16(f.map_first)
      .le16(f.map_length)
      .u8(f.map_bits)
      .zeros(4)  // the origin
      .le16(f.width)
      .le16(f.height)
      .u8(f.bits)
      .u8(f.descriptor)
      .bytes(rest);
  return out;
}

TEST(TgaRead, ReadsWhatTheHeaderDescribes) {
  struct Case {
    const char* what;
    Bytes file;
    // Expected pixels from the top left, four bytes each, whatever order the file stores them in.
    Bytes rgba;
  };
  // A 16-bit value is low byte first with five bits per channel: 1F 7C is 0x7C1F, red 31, green 0,
  // blue 31, and 31 widens to 255. Its top bit is clear, yet alpha comes out 255. A packet's low
  // seven bits hold the count less one, so 0x80 | 4 is a run of five, cut to the three pixels of
  // the image, and 0x02 announces three raw pixels of which two are kept. With map_first 1, pixel
  // 1 picks the first stored entry.
  const Case cases[] = {
      {"bottom row first", tga_file({.width = 1, .height = 2, .bits = 24, .descriptor = 0}, {1, 2, 3, 4, 5, 6}),
       {6, 5, 4, 255, 3, 2, 1, 255}},
      {"right to left", tga_file({.width = 2, .height = 1, .bits = 32, .descriptor = 0x30}, {1, 2, 3, 4, 5, 6, 7, 8}),
       {7, 6, 5, 8, 3, 2, 1, 4}},
      {"16-bit, behind an image ID", tga_file({.id_length = 2, .width = 1, .bits = 16}, {9, 9, 0x1F, 0x7C}),
       {255, 0, 255, 255}},
      {"a 16-bit colour map from entry 1",
       tga_file({.map_type = 1, .type = 1, .map_first = 1, .map_length = 1, .map_bits = 16, .width = 2, .bits = 8},
                {0xE0, 0x03, 1, 1}),
       {0, 255, 0, 255, 0, 255, 0, 255}},
      {"a 32-bit colour map", tga_file({.map_type = 1, .type = 1, .map_length = 1, .map_bits = 32, .bits = 8},
                                       {1, 2, 3, 4, 0}),
       {3, 2, 1, 4}},
      {"a colour map before truecolor pixels",
       tga_file({.map_type = 1, .type = 2, .map_length = 1, .map_bits = 24, .bits = 24}, {9, 9, 9, 1, 2, 3}),
       {3, 2, 1, 255}},
      {"a run past the image's end is cut", tga_file({.type = 11, .width = 3, .bits = 8}, {0x80 | 4, 7}),
       {7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255}},
      {"raw pixels past the image's end are cut", tga_file({.type = 11, .width = 2, .bits = 8}, {0x02, 1, 2, 3}),
       {1, 1, 1, 255, 2, 2, 2, 255}},
      {"a run then raw pixels", tga_file({.type = 10, .width = 3, .bits = 24}, {0x81, 1, 2, 3, 0x00, 4, 5, 6}),
       {3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
      // No footer: the last packet ends at the file's end.
      {"run-length colour-mapped, the last packet at the file's end",
       tga_file({.map_type = 1, .type = 9, .map_length = 2, .map_bits = 24, .width = 3, .bits = 8},
                {1, 2, 3, 4, 5, 6, 0x81, 1, 0x00, 0}),
       {6, 5, 4, 255, 6, 5, 4, 255, 3, 2, 1, 255}},
      {"run-length 32-bit, a run packet at the file's end", tga_file({.type = 10, .width = 2, .bits = 32}, {0x81, 1, 2, 3, 4}),
       {3, 2, 1, 4, 3, 2, 1, 4}},
      {"a map from entry 2: its first and last index", 
       tga_file({.map_type = 1, .type = 1, .map_first = 2, .map_length = 2, .map_bits = 24, .width = 2, .bits = 8},
                {1, 2, 3, 4, 5, 6, 2, 3}),
       {3, 2, 1, 255, 6, 5, 4, 255}},
  };
  for (const Case& c : cases) {
    grim::RgbaPixels image;
    TgaReadFault fault;
    ASSERT_TRUE(read_tga(c.file, image, fault)) << c.what << ": " << "fault " << static_cast<int>(fault.error);
    EXPECT_EQ(image.rgba, c.rgba) << c.what;
  }
}

// The short files miss by little: a map of two 24-bit entries needs 6 bytes and gets 5, and raw
// packet 0x01 announces two pixels, 6 bytes, and gets 3. Type 32 + 2 must be refused although its
// low bits equal those of truecolor, so the type byte counts whole.
TEST(TgaRead, GivesTheFaultWithItsNumbers) {
  struct Case {
    const char* what;
    Bytes file;
    // Compared as a whole, so the fields a case leaves out must hold their default values as well;
    // a reader that filled in a size or an index for another fault would fail.
    TgaReadFault fault;
  };
  // The index faults give the position in the upright picture, not in file order. In the 2 x 2
  // images the fourth index is the bad one: it lies at (1, 1) with the top row first, at (1, 0)
  // with the bottom row first and at (0, 1) with the right column first. The index is reported as
  // stored, so past a map of two entries from entry 1 it is 3, not 2. Several cases carry no data
  // after the header: their header faults must come before any about missing pixels.
  const Case cases[] = {
      {"17 bytes", Bytes(17, 0), {.error = TgaReadError::too_short}},
      {"map type 2", tga_file({.map_type = 2}, {}), {.error = TgaReadError::unknown_type}},
      {"type 0", tga_file({.type = 0}, {}), {.error = TgaReadError::unknown_type}},
      {"type 32", tga_file({.type = 32 + 2}, {}), {.error = TgaReadError::unknown_type}},
      {"no height", tga_file({.width = 4, .height = 0}, {}),
       {.error = TgaReadError::no_pixels, .width = 4, .height = 0}},
      {"grey of 16 bits", tga_file({.type = 3, .bits = 16}, {}), {.error = TgaReadError::depth_mismatch}},
      {"grey of 4 bits", tga_file({.type = 3, .bits = 4}, {}), {.error = TgaReadError::depth_mismatch}},
      {"truecolor of 8 bits", tga_file({.type = 2, .bits = 8}, {}), {.error = TgaReadError::depth_mismatch}},
      {"colour-mapped without a map", tga_file({.type = 1, .bits = 8}, {}), {.error = TgaReadError::depth_mismatch}},
      {"map entries of 8 bits", tga_file({.map_type = 1, .type = 1, .map_length = 1, .map_bits = 8, .bits = 8}, {}),
       {.error = TgaReadError::map_entry_size}},
      {"map cut short", tga_file({.map_type = 1, .type = 1, .map_length = 2, .map_bits = 24, .bits = 8}, Bytes(5, 0)),
       {.error = TgaReadError::map_past_end}},
      {"image ID past the end", tga_file({.id_length = 4}, {1}), {.error = TgaReadError::pixels_past_end}},
      {"pixels cut short", tga_file({.width = 2}, Bytes(5, 0)), {.error = TgaReadError::pixels_past_end}},
      {"no packet", tga_file({.type = 10}, {}), {.error = TgaReadError::packets_past_end}},
      {"a raw packet cut short", tga_file({.type = 10, .width = 2}, {0x01, 1, 2, 3}),
       {.error = TgaReadError::packets_past_end}},
      {"index past the map",
       tga_file({.map_type = 1, .type = 1, .map_length = 2, .map_bits = 24, .bits = 8}, {1, 2, 3, 4, 5, 6, 2}),
       {.error = TgaReadError::index_without_entry, .index = 2}},
      {"index past the map, top row first",
       tga_file({.map_type = 1, .type = 1, .map_length = 2, .map_bits = 24, .width = 2, .height = 2, .bits = 8},
                {1, 2, 3, 4, 5, 6, 0, 1, 0, 2}),
       {.error = TgaReadError::index_without_entry, .index = 2, .x = 1, .y = 1}},
      {"index past the map, bottom row first",
       tga_file({.map_type = 1, .type = 1, .map_length = 2, .map_bits = 24, .width = 2, .height = 2, .bits = 8,
                 .descriptor = 0x00},
                {1, 2, 3, 4, 5, 6, 0, 1, 0, 2}),
       {.error = TgaReadError::index_without_entry, .index = 2, .x = 1, .y = 0}},
      {"index past the map, right column first",
       tga_file({.map_type = 1, .type = 1, .map_length = 2, .map_bits = 24, .width = 2, .height = 2, .bits = 8,
                 .descriptor = 0x30},
                {1, 2, 3, 4, 5, 6, 0, 1, 0, 2}),
       {.error = TgaReadError::index_without_entry, .index = 2, .x = 0, .y = 1}},
      {"index past a map from entry 1",
       tga_file({.map_type = 1, .type = 1, .map_first = 1, .map_length = 2, .map_bits = 24, .bits = 8},
                {1, 2, 3, 4, 5, 6, 3}),
       {.error = TgaReadError::index_without_entry, .index = 3}},
      {"index below the map's first entry",
       tga_file({.map_type = 1, .type = 1, .map_first = 1, .map_length = 2, .map_bits = 24, .bits = 8},
                {1, 2, 3, 4, 5, 6, 0}),
       {.error = TgaReadError::index_without_entry, .index = 0}},
      {"run-length index below the map's first entry",
       tga_file({.map_type = 1, .type = 9, .map_first = 5, .map_length = 1, .map_bits = 16, .width = 2, .bits = 8},
                {1, 2, 0x81, 4}),
       {.error = TgaReadError::index_without_entry, .index = 4}},
      {"the last packet cut short", tga_file({.type = 10, .width = 2, .bits = 32}, {0x81, 1, 2, 3}),
       {.error = TgaReadError::packets_past_end}},
  };
  for (const Case& c : cases) {
    grim::RgbaPixels image;
    TgaReadFault fault;
    EXPECT_FALSE(read_tga(c.file, image, fault)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
  }
}

// Given the size it needs, the reader refuses another from the header,
// before it looks at the pixels (here there are none).
TEST(TgaRead, RefusesAnotherSizeThanTheOneWanted) {
  // Run-length data without a single packet: a reader that went on to the pixels would give
  // packets_past_end instead of wrong_size, which tells the two steps apart.
  const Bytes no_pixels = tga_file({.type = 10, .width = 3, .height = 2}, {});
  struct Case {
    const char* what;
    grim::PictureDimensions wanted;
  };
  // The swapped size has the same 6 pixels, so a comparison of pixel counts would let it through.
  for (const Case& c : {Case{"another width", {4, 2}}, Case{"another height", {3, 1}}, Case{"the two swapped", {2, 3}}}) {
    grim::RgbaPixels image;
    TgaReadFault fault;
    EXPECT_FALSE(read_tga(no_pixels, image, fault, c.wanted)) << c.what;
    // The fault carries the file's own size, not the wanted one.
    EXPECT_EQ(fault, (TgaReadFault{.error = TgaReadError::wrong_size, .width = 3, .height = 2})) << c.what;
  }
  grim::RgbaPixels image;
  TgaReadFault fault;
  EXPECT_FALSE(read_tga(no_pixels, image, fault, grim::PictureDimensions{3, 2}));
  EXPECT_EQ(fault, TgaReadFault{.error = TgaReadError::packets_past_end}) << "the size wanted: on to the pixels";
  EXPECT_TRUE(read_tga(tga_file({}, {1, 2, 3}), image, fault, grim::PictureDimensions{1, 1}))
      << "fault " << static_cast<int>(fault.error);
}

// What the first bytes of a file say: a TGA header of a known type, or a
// file of some other kind.
TEST(TgaRead, TellsATgaHeaderFromOtherFiles) {
  struct Case {
    const char* what;
    Bytes start;
    bool tga;
  };
  // The starts of two bytes and of none count as TGA, since nothing in them speaks against it. In
  // each refused row either the second byte is no colour map type 0 or 1, or the third is no known
  // image type. That is why a PNG is refused even with a damaged signature: its 'P' stands where
  // the map type belongs.
  const Case cases[] = {
      {"colour-mapped", {0, 1, 1}, true},
      {"truecolor", {0, 0, 2}, true},
      {"grey", {0, 0, 3}, true},
      {"run-length colour-mapped", {0, 1, 9}, true},
      {"run-length truecolor behind an image ID", {5, 0, 10}, true},
      {"run-length grey", {0, 0, 11}, true},
      {"truecolor with a colour map", {0, 1, 2}, true},
      {"two bytes", {0, 0}, true},
      {"nothing", {}, true},
      {"no image data (type 0)", {0, 0, 0}, false},
      {"type 4", {0, 0, 4}, false},
      {"type 32", {0, 0, 32 + 2}, false},
      {"colour map type 2", {0, 2, 2}, false},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, false},
      {"PNG with a damaged signature", {0x89, 'P', 'N', 'X', 0x0D, 0x0A, 0x1A, 0x0A}, false},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, false},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a'}, false},
      {"BMP", {'B', 'M', 0x3A, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_tga(c.start), c.tga) << c.what;
}

}  // namespace
}  // namespace tga
