// Every image of a texture file: the listing, the PNG of each image as the
// tests' own PNG reader sees it, the as-is TGA, and damaged directories.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "bytes/byte_fields.h"
#include "bytes/byte_source.h"
#include "platform/console.h"
#include "texture_convert.h"
#include "grimkit/texture_image.h"
#include "tga/byte_sink.h"
#include "ssh/ssh_texture.h"
#include "texture_cases.h"

namespace grimkit {
namespace {

using fixtures::Bytes;
namespace pf = pigmentor::fixtures;

// The PNG's form is checked as well as its colours: a palette image written as plain RGBA would
// decode to the same picture but miss on colour type or PLTE count. The height needs no line of
// its own, since equal widths and equal rgba bytes fix it.
TEST(TextureImage, EveryCaseDecodesToTheTexturePicture) {
  for (const auto& c : fixtures::texture_cases()) {
    Bytes png;
    std::string error;
    ASSERT_TRUE(texture_image_to_png(c.file, c.index, png, error)) << c.name << ": " << error;
    const auto d = fixtures::decode_png(png);
    ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
    EXPECT_EQ(d.colourType, c.colourType) << c.name;
    EXPECT_EQ(d.bitDepth, c.bitDepth) << c.name;
    EXPECT_EQ(d.paletteEntries, c.paletteEntries) << c.name;
    EXPECT_EQ(d.hasTransparency, c.hasTransparency) << c.name;
    EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.shows.width)) << c.name;
    EXPECT_EQ(d.picture.rgba, c.shows.rgba) << c.name;
  }
}

TEST(TextureImage, ThreadsChangeNoByte) {
  // The picture comes to 700 x 500 x 4 = 1,400,000 bytes of RGBA, enough rows to divide among
  // several workers.
  const pf::Picture p = pf::painted_picture(700, 500, 4, true);
  const Bytes file = pf::make_ssh(pf::ssh_32bit(p));
  Bytes one, eight;
  std::string error;
  ASSERT_TRUE(texture_image_to_png(file, 0, one, error)) << error;
  // The first call passes no options and this one spells them out, with 8 as the thread count.
  // Equal bytes therefore also hold the default level and row filter to the same result as the
  // tuned level with fewest_bits.
  ASSERT_TRUE(texture_image_to_png(file, 0, png::PngOptions{png::kPngTunedLevel, 8, png::PngRowFilter::fewest_bits}, eight, error)) << error;
  EXPECT_EQ(one, eight);
}

TEST(TextureImage, ListsEveryImageOfTheDirectory) {
  auto entries = fixtures::entries_of(fixtures::four_kinds());
  // A control byte inside the tag: the listing has to hand back the four bytes as they stand,
  // neither cut at the odd one nor made printable.
  entries[2].tag = {'w', 'a', 0x01, 'l'};
  const Bytes file = fixtures::make_multi_ssh(entries);
  std::vector<TextureImageInfo> images;
  std::string error;
  ASSERT_TRUE(list_texture_images(file, images, error)) << error;
  // An ASSERT, because the loop below indexes images up to 3.
  ASSERT_EQ(images.size(), 4u);
  const unsigned bits[] = {4, 8, 24, 32};
  for (unsigned k = 0; k < 4; ++k) {
    const auto& e = entries[k].image;
    EXPECT_EQ(images[k].index, k);
    EXPECT_EQ(images[k].tag, entries[k].tag);
    EXPECT_EQ(images[k].bits, bits[k]);
    EXPECT_EQ(images[k].width, e.width);
    EXPECT_EQ(images[k].height, e.height);
    EXPECT_EQ(images[k].palette_colours, e.paletteColours) << k;
    EXPECT_EQ(images[k].error, "");
  }
  // The loop compares with the fixture's own field; these two lines pin actual numbers, two
  // colours for the 4-bit image and none for the 32-bit one.
  EXPECT_EQ(images[0].palette_colours, 2u);
  EXPECT_EQ(images[3].palette_colours, 0u);
}

// Image k of a file of several is the file Pigmentor's as-is mode writes for
// a file of that image alone.
TEST(TextureImage, TgaOfEachImageIsPigmentorsAsIsFile) {
  const auto entries = fixtures::entries_of(fixtures::four_kinds());
  const Bytes file = fixtures::make_multi_ssh(entries);
  for (unsigned k = 0; k < entries.size(); ++k) {
    tga::CollectingSink sink;
    tga::TgaWorkArea work;
    // The reference file is built from the image alone, without the entry's tag, so equal bytes
    // also show that an image's place in a larger directory leaves no trace in its TGA.
    ASSERT_TRUE(pf::convert_texture_in_memory(pf::make_ssh(entries[k].image), tga::OutputMode::AsIs, work, sink));
    Bytes tga;
    std::string error;
    ASSERT_TRUE(texture_image_to_tga(file, k, tga, error)) << error;
    EXPECT_EQ(tga, sink.bytes()) << "image " << k;
  }
}

// A file of three images, then one change; what the listing says.
struct Damage {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; each one works
  // out its offsets from the file it is given.
  void (*change)(Bytes& file);
  std::optional<std::string> fileError;  // the whole file is refused with this
  std::vector<std::string> imageErrors;  // else each image's error ("" for a good one)
};

// Overwrites four bytes in place and keeps the file's length, so the sizes quoted in the expected
// messages still hold.
void set32(Bytes& f, std::size_t offset, std::uint32_t value) { grim::store_le32(f, offset, value); }

TEST(TextureImage, DamagedDirectories) {
  const auto kinds = fixtures::four_kinds();
  const std::vector<fixtures::DirectoryImage> three = {kinds[1].entry, kinds[2].entry, kinds[3].entry};
  const Bytes good = fixtures::make_multi_ssh(three);
  const std::string size = std::to_string(good.size());
  // The last image's pixel data, which the cut file lacks its last byte of.
  const std::uint64_t lastPixels = std::uint64_t{grim::load_le32(good, fixtures::image_offset_field(2))} + 16;
  // The pixels start after the 16-byte image header, and this image's data closes the file, so
  // dropping one byte harms it and no other. That is why the message names the full need but a
  // file size of one less.
  const std::string lastData = "image 2 is truncated: the image data needs " +
                               std::to_string(kinds[3].entry.image.pixelData.size()) + " bytes from offset " +
                               std::to_string(lastPixels) + ", the file holds " + std::to_string(good.size() - 1);

  // The sums must not wrap at 32 bits. 4294967295 entries x 8 bytes is 34359738360; offset
  // 4294967288 plus a 16-byte header would wrap to 8, which lies inside the file. Three entries
  // need 3 x 8 = 24 bytes after the first 16, so 40 in all, and a file cut to 30 fails. An offset
  // 8 bytes before the end is inside the file but leaves only half a header. Two entries that
  // share one block are no damage.
  const std::vector<Damage> cases = {
      {"intact", [](Bytes&) {}, std::nullopt, {"", "", ""}},
      {"count past the file", [](Bytes& f) { set32(f, 8, 0xFFFFFFFF); },
       "the image directory of 4294967295 entries needs 34359738360 bytes from offset 16, the file holds " + size, {}},
      {"directory cut", [](Bytes& f) { f.resize(30); }, "the image directory of 3 entries needs 24 bytes from offset 16, the file holds 30", {}},
      {"header cut", [](Bytes& f) { f.resize(10); }, "the file header needs 16 bytes, the file holds 10", {}},
      {"not SHPS", [](Bytes& f) { f[0] = 's'; }, "not a texture (it does not begin with \"SHPS\")", {}},
      {"offset past the end", [](Bytes& f) { set32(f, fixtures::image_offset_field(1), 0xFFFFFFF8); }, std::nullopt,
       {"", "image 1 is truncated: the image header needs 16 bytes from offset 4294967288, the file holds " + size, ""}},
      {"offset into the last bytes", [](Bytes& f) { set32(f, fixtures::image_offset_field(0), static_cast<std::uint32_t>(f.size() - 8)); }, std::nullopt,
       {"image 0 is truncated: the image header needs 16 bytes from offset " + std::to_string(good.size() - 8) + ", the file holds " + size, "", ""}},
      {"unknown pixel type", [](Bytes& f) { f[grim::load_le32(f, fixtures::image_offset_field(2))] = 3; }, std::nullopt,
       {"", "", "image 2's image type is unknown (3)"}},
      {"pixels past the end", [](Bytes& f) { f.resize(f.size() - 1); }, std::nullopt,
       {"", "", lastData}},
      {"two entries, one block", [](Bytes& f) { set32(f, fixtures::image_offset_field(1), grim::load_le32(f, fixtures::image_offset_field(0))); }, std::nullopt,
       {"", "", ""}},
  };
  for (const Damage& c : cases) {
    // Each case starts from a fresh copy, so changes do not add up.
    Bytes file = good;
    c.change(file);
    std::vector<TextureImageInfo> images;
    std::string error;
    const bool listed = list_texture_images(file, images, error);
    // A refused file gives no partial list, and converting must refuse it too, even for image 0.
    if (c.fileError) {
      EXPECT_FALSE(listed) << c.name;
      EXPECT_EQ(error, c.fileError) << c.name;
      EXPECT_TRUE(images.empty()) << c.name;
      Bytes png;
      EXPECT_FALSE(texture_image_to_png(file, 0, png, error)) << c.name;
      continue;
    }
    // Damage to one image does not fail the listing: the call succeeds, every entry gets its
    // record, and the fault is told in that record's error.
    ASSERT_TRUE(listed) << c.name << ": " << error;
    ASSERT_EQ(images.size(), c.imageErrors.size()) << c.name;
    for (std::size_t k = 0; k < images.size(); ++k) {
      const std::string& expected = c.imageErrors[k];
      EXPECT_EQ(images[k].error, expected) << c.name << ", image " << k;
      // What lists as damaged does not convert, and the other way round.
      Bytes png, tga;
      std::string pngError, tgaError;
      EXPECT_EQ(texture_image_to_png(file, static_cast<unsigned>(k), png, pngError), expected.empty()) << c.name;
      EXPECT_EQ(texture_image_to_tga(file, static_cast<unsigned>(k), tga, tgaError), expected.empty()) << c.name;
      // Both strings start empty, so for a good image this also checks that a successful
      // conversion leaves no message behind.
      EXPECT_EQ(pngError, images[k].error) << c.name;
      EXPECT_EQ(tgaError, images[k].error) << c.name;
    }
  }
}

// Every entry of a large directory points at one 4 MiB image: listing reads
// headers only, not 16,384 copies of the pixels (64 GiB).
TEST(TextureImage, ListingManyEntriesOfOneLargeBlockReadsNoPixels) {
  const pf::Picture big{1024, 1024, Bytes(1024 * 1024 * 4, 0x5A)};
  std::vector<fixtures::DirectoryImage> one = {{{'b', 'i', 'g', '!'}, pf::ssh_32bit(big)}};
  Bytes file = fixtures::make_multi_ssh(one);
  constexpr std::uint32_t kEntries = 16384;
  // Room for the directory before the block: move the block back.
  const std::uint32_t block = grim::load_le32(file, fixtures::image_offset_field(0));
  // 16 + 8 x 16384 = 131,088 bytes of header and directory, after which the single block is
  // placed.
  const std::uint32_t directoryEnd = 16 + 8 * kEntries;
  // Filled with zeros, so the entries written below have zero tags; only their offsets matter
  // here.
  Bytes spread(directoryEnd + (file.size() - block), 0);
  std::copy(file.begin(), file.begin() + 16, spread.begin());
  std::copy(file.begin() + block, file.end(), spread.begin() + directoryEnd);
  grim::store_le32(spread, 8, kEntries);
  for (std::uint32_t k = 0; k < kEntries; ++k) grim::store_le32(spread, fixtures::image_offset_field(k), directoryEnd);
  std::vector<TextureImageInfo> images;
  std::string error;
  // Only the listing is timed, not the building of the file, and on a clock that cannot be set
  // back.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(list_texture_images(spread, images, error)) << error;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(images.size(), kEntries);
  EXPECT_EQ(images.back().width, 1024u);
  EXPECT_EQ(images.back().error, "");
  EXPECT_LT(took.count(), 1.5);
}

TEST(TextureImage, CountZeroStillHasItsFirstImageAndNoOther) {
  Bytes file = pf::make_ssh(pf::ssh_24bit(pf::f_picture(6, 5)));
  // Only the count at offset 8 is cleared; the directory entry and the image stay in place. The
  // reader treats the count as 1, which is also the number its refusals quote.
  grim::store_le32(file, 8, 0);
  std::vector<TextureImageInfo> images;
  std::string error;
  ASSERT_TRUE(list_texture_images(file, images, error)) << error;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].bits, 24u);
  Bytes png;
  EXPECT_TRUE(texture_image_to_png(file, 0, png, error)) << error;
  EXPECT_FALSE(texture_image_to_png(file, 1, png, error));
  EXPECT_EQ(error, "no image 1 (the directory holds 1)");
  EXPECT_FALSE(texture_image_to_tga(file, 7, png, error));
  EXPECT_EQ(error, "no image 7 (the directory holds 1)");
}

TEST(TextureImage, AnImageOfNoPixelsListsButMakesNoPng) {
  pf::SshFile f = pf::ssh_32bit(pf::Picture{0, 0, {}});
  // Now 0 wide and 3 high: 0 x 3 pixels need no data, so nothing is truncated and the listing has
  // no complaint. Only PNG, which allows no zero side, turns it down.
  f.height = 3;
  const Bytes file = pf::make_ssh(f);
  std::vector<TextureImageInfo> images;
  std::string error;
  ASSERT_TRUE(list_texture_images(file, images, error));
  EXPECT_EQ(images.at(0).error, "");
  Bytes png;
  EXPECT_FALSE(texture_image_to_png(file, 0, png, error));
  EXPECT_EQ(error, "image 0: a PNG image is 1 to 2147483647 pixels wide and high, not 0 x 3");
}

// The reader of image N on its own: past the directory it says so with the
// index and the directory's size; headers only gives the same record
// without pixels.
TEST(SshImageReader, ReadsImageNWholeOrItsHeadersOnly) {
  const auto kinds = fixtures::four_kinds();
  const Bytes file = fixtures::make_multi_ssh(fixtures::entries_of(kinds));
  // One source serves all the reads, so each has to find image k by its index, whatever was read
  // before.
  grim::MemorySource source(file);
  for (std::uint32_t k = 0; k < kinds.size(); ++k) {
    ssh::SshTexture whole, headers;
    ASSERT_TRUE(ssh::read_ssh_image(whole, source, k).ok());
    ASSERT_TRUE(ssh::read_ssh_image(headers, source, k, ssh::ImagePart::headers).ok());
    EXPECT_EQ(whole.pixelType, kinds[k].entry.image.pixelType);
    EXPECT_EQ(whole.pixelBytes, kinds[k].entry.image.pixelData.size());
    EXPECT_TRUE(std::equal(whole.pixels.span().begin(), whole.pixels.span().end(), kinds[k].entry.image.pixelData.begin()));
    EXPECT_TRUE(headers.pixels.empty());
    // A read of headers alone still reports how many bytes the pixels take, so a caller can learn
    // the size without loading them.
    EXPECT_EQ(headers.pixelBytes, whole.pixelBytes);
    EXPECT_EQ(headers.width, whole.width);
    EXPECT_EQ(headers.paletteEntries, whole.paletteEntries);
    EXPECT_EQ(headers.palette, whole.palette);
    // Exactly four bytes are compared, so the tag needs no terminator.
    EXPECT_EQ(std::memcmp(headers.directoryTag, kinds[k].entry.tag.data(), 4), 0);
  }
  ssh::SshTexture texture;
  // Indexes run from 0 to 3, so 4 is the first one past the directory.
  const ssh::Fault fault = ssh::read_ssh_image(texture, source, 4);
  EXPECT_EQ(fault.code, ssh::FaultCode::no_such_image);
  EXPECT_EQ(fault.index, 4u);
  EXPECT_EQ(fault.count, 4u);
}

// The four magic bytes are enough, with no header behind them. A shorter file is refused, and the
// case of the letters counts.
TEST(TextureImage, IsTextureByItsMagic) {
  EXPECT_TRUE(is_texture(Bytes{'S', 'H', 'P', 'S'}));
  EXPECT_FALSE(is_texture(Bytes{'S', 'H', 'P'}));
  EXPECT_FALSE(is_texture(Bytes{'s', 'H', 'P', 'S', 0}));
}

}  // namespace
}  // namespace grimkit
