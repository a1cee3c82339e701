#pragma once

// The game files the diff tests compare: a small archive holding plain
// files, a texture and a bank, and the variations of it, of the texture and
// of the bank that each case needs.

#include <cstdint>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "sdt_fixtures.h"
#include "texture_fixture.h"

namespace grimkit::diff_fixtures {

using Bytes = std::vector<std::uint8_t>;
namespace uf = unbaler::fixtures;
namespace sf = soundsift::fixtures;

// The texture: "wall", 32-bit 4x4, and "door", 4-bit 4x4 (an F on paper,
// two palette colours).
struct TexturePlan {
  pigmentor::fixtures::Picture wall;
  pigmentor::fixtures::Picture door;
  std::string door_tag = "door";
  std::vector<pigmentor::fixtures::Rgba> door_palette;  // empty: the picture's own colours
  bool door_as_8bit = false;  // the door as an 8-bit image of the same picture
  bool roof = false;  // a third image, "roof", 8-bit 2x2
};
TexturePlan texture_plan();
Bytes make_texture(const TexturePlan& plan);

// The bank: HELLO (VAG, 22050 Hz, 512 bytes), BOOM (VAG, 11025 Hz, 256
// bytes), THEME (MP2, 48000 Hz, 384 bytes), inline headers.
sf::BankPlan bank_plan();
Bytes make_bank(const sf::BankPlan& plan);

// The archive:
//   readme.txt   stored, "hello"
//   poem.txt     RefPack, 200 bytes
//   maps/level1.map, maps/old.map, maps/zz.map   stored, 20, 5 and 7 bytes
//   tex/wall.ssh  stored, the texture
//   snd/VOICE.SDT stored, the bank
uf::FixtureFolder archive_tree();
Bytes poem();
uf::FixtureFolder* folder(uf::FixtureFolder& root, const std::string& name);
uf::FixtureFile* file(uf::FixtureFolder& folder, const std::string& name);

}  // namespace grimkit::diff_fixtures
