// The SSH reader as the converter uses it: header fields, pixel and palette
// byte counts, and the converter's words for what the reader refuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <numeric>

#include "platform/input_file.h"
#include "test_support.h"
#include "test_util.h"

namespace pigmentor {
namespace {

using fixtures::Rgba;
using fixtures::SshFile;
using ssh::kPaletteSlots;
using ssh::PaletteEntry;
using test::Bytes;
using test::load;

// A file of the given type and size whose pixel data has `pixelBytes` bytes
// 0, 1, 2, ... and, for paletted types, `entries` palette entries.
SshFile file_of(std::uint32_t type, std::uint16_t w, std::uint16_t h, std::size_t pixelBytes, std::size_t entries = 4) {
  SshFile f;
  f.pixelType = type;
  f.width = w;
  f.height = h;
  f.pixelData.resize(pixelBytes);
  std::iota(f.pixelData.begin(), f.pixelData.end(), std::uint8_t{0});
  // The first byte of an entry is its index, so a comparison shows which stored entry reached a
  // slot. Past 255 the byte wraps: entry 256 starts with 0 again.
  for (std::size_t k = 0; k < entries; ++k)
    f.paletteEntries.push_back({static_cast<std::uint8_t>(k), 0x11, 0x22, 0xFF});
  f.paletteColours = static_cast<std::uint16_t>(entries);
  return f;
}

TEST(SshReader, ReadsTheHeaderFieldsAndTheFirstImage) {
  SshFile f = file_of(2, 4, 4, 16, 256);
  // Offset 40 instead of the fixture's usual 32 shows that the reader follows the directory. The
  // pixels then start at 40 + 16 = 56 and the palette header at 72.
  f.imageOffset = 40;
  // The declared colours and the loaded entries are separate counts: with 200 declared and 256
  // stored, the reader reports both numbers, and slot 255 is filled although it lies past the
  // declared 200.
  f.paletteColours = 200;
  auto loaded = load(fixtures::make_ssh(f));
  ASSERT_EQ(loaded.result, 1) << loaded.messages;
  EXPECT_EQ(loaded.messages, "");
  const SshTexture& t = loaded.texture;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.magic), 4), "SHPS");
  EXPECT_EQ(t.imageOffset, 40u);
  EXPECT_EQ(t.imageCount, 1u);
  EXPECT_EQ(t.width, 4);
  EXPECT_EQ(t.height, 4);
  EXPECT_EQ(t.pixelType, 2u);
  EXPECT_EQ(t.pixelBytes, 16u);
  EXPECT_EQ(Bytes(t.pixels.span().begin(), t.pixels.span().end()), f.pixelData);
  // The palette header starts right after the 16 pixel bytes.
  EXPECT_EQ(t.paletteColours, 200);
  EXPECT_EQ(t.paletteEntries, 256u);
  EXPECT_EQ(t.palette[255], (PaletteEntry{255, 0x11, 0x22, 0xFF}));
  EXPECT_EQ(t.sourcePath, "t.ssh");
}

// An empty blockSize leaves the byte count to the type and the dimensions. pixelBytes is both the
// amount stored in the file and the count expected from the reader.
struct PixelCountCase {
  std::uint32_t type;
  std::uint16_t width, height;
  std::optional<std::uint32_t> blockSize;
  std::uint32_t pixelBytes;
};

TEST(SshReader, PixelByteCountComesFromTheTypeOrTheBlockSize) {
  // Type 1 packs two pixels into a byte and rounds up, so 3 x 3 gives 5 bytes; types 2, 4 and 5
  // take 1, 3 and 4 bytes per pixel. A block size counts its 16-byte header and wins over the
  // dimensions: 80 gives 64 bytes even for a 2 x 2 image of type 4, which needs only 12. A width
  // of 0 is accepted and gives no pixels.
  const PixelCountCase cases[] = {
      {1, 3, 3, {}, 5},   {1, 4, 2, {}, 4},   {2, 4, 4, {}, 16},  {4, 3, 2, {}, 18}, {5, 3, 2, {}, 24},
      {1, 4, 4, 80, 64},  {2, 4, 4, 80, 64},  {4, 2, 2, 80, 64},  {5, 2, 2, 80, 64}, {2, 0, 7, {}, 0},
  };
  for (const auto& c : cases) {
    SshFile f = file_of(c.type, c.width, c.height, c.pixelBytes);
    f.imageBlockSize = c.blockSize;
    auto loaded = load(fixtures::make_ssh(f));
    ASSERT_EQ(loaded.result, 1) << "type " << c.type << ": " << loaded.messages;
    EXPECT_EQ(loaded.texture.pixelBytes, c.pixelBytes) << "type " << c.type;
    // Only the paletted types 1 and 2 get entries; for types 4 and 5 the count must be 0.
    EXPECT_EQ(loaded.texture.paletteEntries, c.type <= 2 ? 4u : 0u) << "type " << c.type;
  }
}

struct PaletteCase {
  const char* what;
  std::optional<std::uint32_t> blockSize;
  std::size_t storedEntries;
  // Signed, because one case puts the declared end of the file before the first entry.
  std::optional<std::int64_t> fileSizeFromEntries;  // fileSize = first entry offset + this
  std::uint32_t entries;
};

TEST(SshReader, PaletteEntryCountAndItsCaps) {
  // 4x4 8-bit image at offset 32: header 16 + pixels 16 + palette header 16.
  constexpr std::uint32_t kFirstEntry = 32 + 16 + 16 + 16;
  // An entry takes 4 bytes and the block size includes the 16-byte palette header: 80 gives (80 -
  // 16) / 4 = 16 entries, although 20 are stored. Block size 5 wraps in 32 bits to 4294967285
  // bytes, hence the cap. With block size 0 the count comes from the declared file size, and an
  // incomplete entry is dropped: 1023 / 4 = 255.
  const PaletteCase cases[] = {
      {"block size 80 gives 16 entries", 80, 20, {}, 16},
      {"no block size, more than 1024 bytes up to fileSize", 0, 300, {}, 256},
      {"no block size, 1023 bytes up to fileSize", 0, 256, 1023, 255},
      {"no block size, first entry beyond fileSize", 0, 256, -8, 256},
      {"block size 5 wraps and is capped at 256", 5, 256, {}, 256},
      {"block size announcing 2000 bytes is capped at 256", 2016, 256, {}, 256},
      {"block size 16: no entries", 16, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SshFile f = file_of(2, 4, 4, 16, c.storedEntries);
    f.paletteBlockSize = c.blockSize;
    // This changes the declared size only; the entries stay in the file. An offset of 1023
    // declares 80 + 1023 = 1103 bytes, and -8 declares 72, which lies inside the palette header.
    if (c.fileSizeFromEntries) f.fileSize = static_cast<std::uint32_t>(kFirstEntry + *c.fileSizeFromEntries);
    auto loaded = load(fixtures::make_ssh(f));
    ASSERT_EQ(loaded.result, 1) << c.what << ": " << loaded.messages;
    EXPECT_EQ(loaded.texture.paletteEntries, c.entries) << c.what;
    // Slots the file did not fill are zero.
    for (std::size_t k = c.entries; k < kPaletteSlots; ++k)
      ASSERT_EQ(loaded.texture.palette[k], PaletteEntry{}) << c.what << ", slot " << k;
  }
}

TEST(SshReader, DeclaredColoursAboveTheTableAreCappedAt256) {
  SshFile f = file_of(2, 4, 4, 16, 256);
  // The declared count has a cap of its own, apart from the one on loaded entries, so it stays
  // usable as a bound for the palette table.
  f.paletteColours = 1000;
  auto loaded = load(fixtures::make_ssh(f));
  ASSERT_EQ(loaded.result, 1);
  EXPECT_EQ(loaded.texture.paletteColours, 256);
}

TEST(SshReader, ImageCountAboveOneWarnsAndLoadsTheFirstImage) {
  // A count of 0 is no error either: the first image is loaded without a warning.
  for (std::uint32_t count : {0u, 1u, 2u}) {
    SshFile f = file_of(5, 1, 1, 4);
    f.imageCount = count;
    auto loaded = load(fixtures::make_ssh(f));
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(loaded.messages,
              count > 1 ? "Warning: t.ssh contains more than one image (2 images reported in the header)\n" : "");
  }
}

TEST(SshReader, RefusesDamagedFilesWithAMessage) {
  const Bytes good8 = fixtures::make_ssh(file_of(2, 4, 4, 16, 4));  // 32 + 16 + 16 + 16 + 16 = 96 bytes
  // The file description is taken by value, so each row changes a copy of its own.
  const auto with = [](SshFile f, auto change) {
    change(f);
    return fixtures::make_ssh(f);
  };
  struct Case {
    const char* what;
    Bytes file;
    std::string message;
  };
  // A file too short to hold the magic is called invalid; once the magic matches, a missing part
  // is called truncated. Block size 8 gives 8 - 16, which wraps to 4294967288, and 26 gives 10
  // bytes where 4 x 4 pixels need 16. An image of 65535 x 65535 pixels at 4 bytes each needs about
  // 17 billion bytes, more than 32 bits hold. The short palette starts at offset 80 and stores 10
  // entries, so the file ends at 80 + 40 = 120.
  const Case cases[] = {
      {"magic in lower case", with(file_of(5, 1, 1, 4), [](SshFile& f) { f.magic = "shps"; }),
       "t.ssh isn't a valid SSH file\n"},
      {"two bytes", Bytes{'S', 'H'}, "t.ssh isn't a valid SSH file\n"},
      {"empty", Bytes{}, "t.ssh isn't a valid SSH file\n"},
      {"file header cut", Bytes{'S', 'H', 'P', 'S', 1, 2, 3},
       "t.ssh is truncated: the file header needs 16 bytes from offset 0, the file holds 7\n"},
      {"directory cut", Bytes(good8.begin(), good8.begin() + 20),
       "t.ssh is truncated: the image directory needs 8 bytes from offset 16, the file holds 20\n"},
      {"image header beyond the end", with(file_of(5, 1, 1, 4), [](SshFile& f) { f.imageOffset = 5000; f.pixelData.clear(); }),
       ""},  // filled in below: make_ssh pads up to the offset, so cut the file instead
      {"unknown type without a block size", with(file_of(3, 2, 2, 4), [](SshFile&) {}),
       "t.ssh's image type is unknown (3)\n"},
      {"unknown type with a block size", with(file_of(3, 2, 2, 64), [](SshFile& f) { f.imageBlockSize = 80; }),
       "t.ssh's image type is unknown (3)\n"},
      {"block size 8 wraps to almost 4 GiB", with(file_of(5, 2, 2, 16), [](SshFile& f) { f.imageBlockSize = 8; }),
       "t.ssh is truncated: the image data needs 4294967288 bytes from offset 48, the file holds 64\n"},
      {"block size smaller than the pixels", with(file_of(2, 4, 4, 10), [](SshFile& f) { f.imageBlockSize = 26; }),
       "t.ssh's image data is too short for 4 x 4 pixels (10 bytes)\n"},
      {"too large for 32 bits", with(file_of(5, 65535, 65535, 4), [](SshFile&) {}),
       "t.ssh's image is too large (65535 x 65535 pixels)\n"},
      {"pixel data cut", Bytes(good8.begin(), good8.begin() + 60),
       "t.ssh is truncated: the image data needs 16 bytes from offset 48, the file holds 60\n"},
      {"palette header missing", with(file_of(2, 4, 4, 16), [](SshFile& f) { f.hasPalette = false; }),
       "t.ssh is truncated: the palette header needs 16 bytes from offset 64, the file holds 64\n"},
      {"palette shorter than its block size", with(file_of(2, 4, 4, 16, 10), [](SshFile& f) { f.paletteBlockSize = 16 + 256; }),
       "t.ssh is truncated: the palette needs 256 bytes from offset 80, the file holds 120\n"},
  };
  for (const auto& c : cases) {
    Bytes file = c.file;
    std::string message = c.message;
    // The empty message marks this row. Cutting to 100 bytes keeps the file header and the
    // directory, which end at 24, so the reader gets as far as following the offset 5000.
    if (message.empty()) {  // the image header case
      file.resize(100);
      message = "t.ssh is truncated: the image header needs 16 bytes from offset 5000, the file holds 100\n";
    }
    auto loaded = load(file);
    EXPECT_EQ(loaded.result, 0) << c.what;
    EXPECT_EQ(loaded.messages, message) << c.what;
    EXPECT_TRUE(loaded.texture.pixels.empty()) << c.what << ": nothing stays allocated";
  }
}

// A file cut after it was opened says "truncated" with the size it has when
// the read meets its end; a read that fails says the system's text instead.
TEST(SshReader, AReadThatComesUpShortSaysWhetherTheFileEndedOrTheReadFailed) {
  const Bytes file = fixtures::make_ssh(file_of(2, 4, 4, 16, 4));  // pixel data: 16 bytes from offset 48
  struct Case {
    std::uint64_t cut_at;
    // 0 stands for a plain end of file at the cut; any other value is the errno of a failing read.
    int error;
    std::string message;
  };
  // A cut at 52 lets both headers and the directory through and delivers 4 of the 16 pixel bytes;
  // a cut at 20 falls inside the directory at 16 to 24. With an error at 2 not even the magic is
  // complete, yet the message must name the read failure and not call the file invalid, as it does
  // for a file of two bytes.
  const Case cases[] = {
      {52, 0, "t.ssh is truncated: the image data needs 16 bytes from offset 48, the file holds 52\n"},
      {20, 0, "t.ssh is truncated: the image directory needs 8 bytes from offset 16, the file holds 20\n"},
      {52, EIO, "Couldn't read t.ssh: " + std::string(std::strerror(EIO)) + "\n"},
      {2, EIO, "Couldn't read t.ssh: " + std::string(std::strerror(EIO)) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cut at " << c.cut_at << ", error " << c.error);
    grim::test::CutSource source(file, c.cut_at, c.error);
    grim::CapturedConsole console;
    SshTexture texture;
    EXPECT_EQ(read_ssh_texture(texture, source, "t.ssh", console), 0);
    EXPECT_EQ(console.err_text, c.message);
    // This matters most for the cuts at 52, where the read stops partway through the pixels: a
    // partly filled buffer must not be left behind.
    EXPECT_TRUE(texture.pixels.empty());
  }
}

TEST(SshReader, NamesInMessagesShowControlBytesEscaped) {
  grim::CapturedConsole console;
  SshTexture texture;
  const Bytes notATexture = test::hex("73 68 70 73");
  grim::MemorySource source(notATexture);
  // Escape, delete and tab each become a backslash, an x and two upper-case hex digits, so 0x7F
  // reads \x7F and a tab \x09.
  EXPECT_EQ(read_ssh_texture(texture, source, "a\x1b[2J\x7f\tb.ssh", console), 0);
  EXPECT_EQ(console.err_text, "a\\x1B[2J\\x7F\\x09b.ssh isn't a valid SSH file\n");
  EXPECT_EQ(texture.sourcePath, "") << "nothing loaded";
  // A fresh console keeps the first message out of this comparison. Bytes from 0x80 up are not
  // control bytes here: 0xC3 is negative as a signed char, so a plain "less than 0x20" test on
  // such a char would wrongly escape it.
  grim::CapturedConsole utf8;
  EXPECT_EQ(read_ssh_texture(texture, source, "t\xC3\xA9.ssh", utf8), 0);
  EXPECT_EQ(utf8.err_text, "t\xC3\xA9.ssh isn't a valid SSH file\n") << "UTF-8 names stay as they are";
}

}  // namespace
}  // namespace pigmentor
