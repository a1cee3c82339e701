/*
 * Builds the small texture, bank and archive that the diff tests compare. The plans describe a
 * texture or a bank before it is turned into bytes, so a test takes the standard plan, changes one
 * thing and builds again. The archive is likewise returned as a tree, in which folder and file
 * find the part to change.
 */
#include "diff_fixtures.h"

#include <algorithm>

namespace grimkit::diff_fixtures {

namespace pf = pigmentor::fixtures;

namespace {

std::array<std::uint8_t, 4> tag_of(const std::string& text) {
  // The tag starts as zeros, so a shorter text is padded with them and a longer one is cut after
  // four characters.
  std::array<std::uint8_t, 4> tag{};
  std::copy_n(text.begin(), std::min<std::size_t>(4, text.size()), tag.begin());
  return tag;
}

}  // namespace

TexturePlan texture_plan() {
  TexturePlan plan;
  plan.wall = pf::painted_picture(4, 4, 3, true);
  plan.door = pf::f_picture(4, 4);  // 8 ink pixels, 8 paper
  return plan;
}

Bytes make_texture(const TexturePlan& plan) {
  pf::SshFile door = plan.door_as_8bit ? pf::ssh_8bit(plan.door) : pf::ssh_4bit(plan.door);
  // Replaces the colours but not the pixels' palette indices, so the same pixel data shows a
  // different picture.
  if (!plan.door_palette.empty()) door.paletteEntries = plan.door_palette;
  std::vector<fixtures::DirectoryImage> images = {{tag_of("wall"), pf::ssh_32bit(plan.wall)},
                                                  {tag_of(plan.door_tag), door}};
  // Added last, so that wall and door keep the indices 0 and 1.
  if (plan.roof) images.push_back({tag_of("roof"), pf::ssh_8bit(pf::f_picture(2, 2))});
  return fixtures::make_multi_ssh(images);
}

sf::BankPlan bank_plan() {
  sf::BankPlan plan;
  plan.entries = {{.name = "HELLO", .formatCode = sf::kVag, .sampleRate = 22050, .data = sf::vag_square_wave(32)},
                  {.name = "BOOM", .formatCode = sf::kVag, .sampleRate = 11025, .data = sf::vag_square_wave(16)},
                  {.name = "THEME", .formatCode = sf::kMp2, .sampleRate = 48000, .data = sf::silent_mp2_frames(1)}};
  return plan;
}

Bytes make_bank(const sf::BankPlan& plan) { return sf::build_bank(plan).bytes; }

Bytes poem() {
  // Repeats a line of 34 characters up to 200 bytes: five whole lines and 30 characters of a
  // sixth. The repetition gives RefPack something to shorten.
  Bytes text;
  const std::string line = "the tower stands, the tower falls\n";
  while (text.size() < 200) text.push_back(static_cast<std::uint8_t>(line[text.size() % line.size()]));
  return text;
}

// The order of the files matters: the program test picks readme.txt and old.map by their position.
uf::FixtureFolder archive_tree() {
  uf::FixtureFolder root;
  root.files = {uf::stored_file("readme.txt", uf::bytes_of("hello")), uf::compressed_file("poem.txt", poem())};
  uf::FixtureFolder maps{"maps", {}, {}};
  maps.files = {uf::stored_file("level1.map", sf::patterned(20, 1)), uf::stored_file("old.map", sf::patterned(5, 2)),
                uf::stored_file("zz.map", sf::patterned(7, 3))};
  uf::FixtureFolder tex{"tex", {uf::stored_file("wall.ssh", make_texture(texture_plan()))}, {}};
  uf::FixtureFolder snd{"snd", {uf::stored_file("VOICE.SDT", make_bank(bank_plan()))}, {}};
  root.folders = {maps, tex, snd};
  return root;
}

// Looks only at the direct children and gives null if none has the name. The pointer leads into
// the tree itself, so it holds only until that list of folders is changed.
uf::FixtureFolder* folder(uf::FixtureFolder& root, const std::string& name) {
  for (auto& child : root.folders)
    if (child.name == name) return &child;
  return nullptr;
}

uf::FixtureFile* file(uf::FixtureFolder& folder, const std::string& name) {
  for (auto& child : folder.files)
    if (child.name == name) return &child;
  return nullptr;
}

}  // namespace grimkit::diff_fixtures
