#include "texture_cases.h"

namespace grimkit::fixtures {

namespace pf = pigmentor::fixtures;

Picture opaque(Picture picture) {
  for (std::size_t k = 3; k < picture.rgba.size(); k += 4) picture.rgba[k] = 0xFF;
  return picture;
}

namespace {

Bytes single(const SshFile& image) { return pf::make_ssh(image); }

// An 8-bit image whose pixels use indices 0, 1, 2, 9 and 30 of a palette of
// which the file holds 3 entries. Slot 9 is filled from the stored slot 17
// (the groups are exchanged), which the file lacks too: both are black.
TextureCase lacking_entries() {
  SshFile f;
  f.pixelType = 2;
  f.width = 5;
  f.height = 1;
  f.pixelData = {0, 1, 2, 9, 30};
  f.paletteEntries = {{0xFF, 0, 0, 0xFF}, {0, 0xFF, 0, 0xFF}, {0, 0, 0xFF, 0xFF}};
  f.paletteColours = 3;
  Picture shows{5, 1, {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}};
  return {"8bit_lacking_entries", single(f), 0, shows, 3, 8, 31, false};
}

// A 32-bit image with more pixel data than width x height: the block size
// counts 12 more bytes, which are not part of the picture.
TextureCase spare_pixel_bytes() {
  Picture p = pf::painted_picture(3, 2, 4);
  p.set(1, 1, {0x10, 0x20, 0x30, 0x33});
  SshFile f = pf::ssh_32bit(p);
  f.pixelData.insert(f.pixelData.end(), 12, 0x7F);
  f.imageBlockSize = static_cast<std::uint32_t>(16 + f.pixelData.size());
  return {"32bit_spare_bytes", single(f), 0, p, 6, 8, 0, false};
}

}  // namespace

std::vector<KindImage> four_kinds() {
  const Picture four = pf::f_picture(11, 9, {0xE0, 0x30, 0x10, 0xFF}, {0x20, 0x40, 0xD0, 0x80});
  const Picture eight = pf::quantise_332(pf::painted_picture(17, 5, 3));
  const Picture rgb = pf::painted_picture(9, 4, 5);
  const Picture rgba = pf::painted_picture(13, 7, 6, true);
  return {
      {{{'i', 'm', 'g', '0'}, pf::ssh_4bit(four)}, four},
      {{{'i', 'm', 'g', '1'}, pf::ssh_8bit(eight)}, eight},
      {{{'i', 'm', 'g', '2'}, pf::ssh_24bit(rgb)}, opaque(rgb)},
      {{{'i', 'm', 'g', '3'}, pf::ssh_32bit(rgba)}, rgba},
  };
}

std::vector<DirectoryImage> entries_of(const std::vector<KindImage>& kinds) {
  std::vector<DirectoryImage> entries;
  for (const auto& k : kinds) entries.push_back(k.entry);
  return entries;
}

std::vector<TextureCase> texture_cases() {
  const Picture painted = pf::painted_picture(41, 23, 2, true);  // odd width and height
  const Picture letter4 = pf::f_picture(9, 7, {0xFF, 0, 0, 0xFF}, {0, 0, 0xFF, 0xFF});
  const Picture letter4Alpha = pf::f_picture(9, 7, {0xFF, 0, 0, 0xFF}, {0, 0, 0xFF, 0x40});
  const Picture eight = pf::quantise_332(painted);
  const Picture wide = pf::painted_picture(4096, 2, 9, true);
  const Picture dot{1, 1, {0x12, 0x34, 0x56, 0x78}};
  const Picture opaqueDot = opaque(dot);

  std::vector<TextureCase> cases = {
      {"4bit", single(pf::ssh_4bit(letter4)), 0, letter4, 3, 4, 2, false},
      {"4bit_alpha", single(pf::ssh_4bit(letter4Alpha)), 0, letter4Alpha, 3, 4, 2, true},
      {"8bit_few_colours", single(pf::ssh_8bit(letter4)), 0, letter4, 3, 4, 2, false},
      {"8bit_alpha", single(pf::ssh_8bit(eight)), 0, eight, 3, 8, 0, true},
      {"8bit_opaque", single(pf::ssh_8bit(opaque(eight))), 0, opaque(eight), 3, 8, 0, false},
      {"24bit", single(pf::ssh_24bit(painted)), 0, opaque(painted), 2, 8, 0, false},
      {"32bit_alpha", single(pf::ssh_32bit(painted)), 0, painted, 6, 8, 0, false},
      {"32bit_opaque", single(pf::ssh_32bit(opaque(painted))), 0, opaque(painted), 2, 8, 0, false},
      {"1x1_4bit", single(pf::ssh_4bit(dot)), 0, dot, 3, 4, 1, true},
      {"1x1_8bit", single(pf::ssh_8bit(opaqueDot)), 0, opaqueDot, 3, 4, 1, false},
      {"1x1_24bit", single(pf::ssh_24bit(dot)), 0, opaqueDot, 2, 8, 0, false},
      {"1x1_32bit", single(pf::ssh_32bit(dot)), 0, dot, 6, 8, 0, false},
      {"4096_wide", single(pf::ssh_32bit(wide)), 0, wide, 6, 8, 0, false},
      lacking_entries(),
      spare_pixel_bytes(),
  };
  // PLTE covers every index in use: the indices of the 8-bit picture are
  // numbered by first appearance, so as many entries as colours.
  for (auto& c : cases)
    if (c.name.rfind("8bit_alpha", 0) == 0 || c.name == "8bit_opaque")
      c.paletteEntries = pf::index_colours(c.shows, 256).palette.size();

  // Several images in one file: image k shows what its own file would.
  const auto kinds = four_kinds();
  const Bytes multi = make_multi_ssh(entries_of(kinds));
  const unsigned types[] = {3, 3, 2, 6};
  const bool alphas[] = {true, false, false, false};
  for (unsigned k = 0; k < kinds.size(); ++k) {
    const Picture& shows = kinds[k].shows;
    const std::size_t entries = types[k] == 3 ? pf::index_colours(shows, 256).palette.size() : 0;
    const unsigned depth = types[k] == 3 && entries <= 16 ? 4 : 8;
    cases.push_back({"multi_image" + std::to_string(k), multi, k, shows, types[k], depth, entries, alphas[k]});
  }
  return cases;
}

}  // namespace grimkit::fixtures
