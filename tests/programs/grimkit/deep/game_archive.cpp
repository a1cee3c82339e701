/*
 * Builds one archive in memory, the same at every call, that mixes entries extract --deep converts
 * with entries it leaves alone. Small helpers make the sounds, the banks and the texture of
 * several images, and game_archive sets them into a folder tree that build_archive turns into
 * bytes. Tests name these entries by path and rely on their picture sizes and order, so a change
 * here has to be followed there.
 */
#include "game_archive.h"

#include <string>

#include "archive_builder.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"
#include "texture_fixture.h"
#include "vag/vag_encoder.h"

namespace grimkit::fixtures {
namespace {

namespace ssh_fx = pigmentor::fixtures;
namespace sdt_fx = soundsift::fixtures;
namespace lnk_fx = unbaler::fixtures;

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

// A sound with a loop, as a game's VAG entry holds one.
Bytes looped_vag() {
  // Ten frames of 28 samples. The loop below runs from 56 to 224, which is frame 2 to frame 8, so
  // both ends lie on frame boundaries.
  std::vector<std::int16_t> samples(28 * 10);
  // A sawtooth that starts again every 40 samples, rising from -12000 to 39 * 600 - 12000 = 11400,
  // well inside 16 bits.
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<std::int16_t>((k % 40) * 600 - 12000);
  vag::VagEncoding encoded;
  vag::EncodeFault fault;
  vag::encode_vag(samples, vag::SampleLoop{56, 224}, encoded, fault);
  return encoded.data;
}

lnk_fx::FixtureFolder folder_named(std::string name) {
  lnk_fx::FixtureFolder folder;
  folder.name = std::move(name);
  return folder;
}

Bytes bank(sdt_fx::Layout layout) {
  // The same three sounds whichever layout is asked for, so banks of the two kinds differ only in
  // how they are laid out.
  sdt_fx::BankPlan plan;
  plan.layout = layout;
  plan.entries = {{.name = "LOOP", .formatCode = sdt_fx::kVag, .sampleRate = 11025, .data = looped_vag()},
                  {.name = "PLAIN", .formatCode = sdt_fx::kVag, .data = sdt_fx::vag_square_wave(4)},
                  {.name = "MUSIC", .formatCode = sdt_fx::kMp2, .data = sdt_fx::silent_mp2_frames(2)}};
  return sdt_fx::build_bank(plan).bytes;
}

Bytes multi_texture() {
  // An image's place in this list is the number its extracted file starts with, as in 0-body. The
  // last tag has a space in it, and that image is extracted under its number alone.
  std::vector<DirectoryImage> images(3);
  images[0] = {{'b', 'o', 'd', 'y'}, ssh_fx::ssh_8bit(ssh_fx::quantise_332(ssh_fx::painted_picture(12, 8, 3)))};
  images[1] = {{'e', 'y', 'e', 0}, ssh_fx::ssh_4bit(ssh_fx::f_picture(6, 4))};
  images[2] = {{'a', ' ', 'b', 0}, ssh_fx::ssh_32bit(ssh_fx::painted_picture(5, 7, 4, true))};
  return make_multi_ssh(images);
}

}  // namespace

Bytes game_archive() {
  using lnk_fx::compressed_file;
  using lnk_fx::stored_file;
  lnk_fx::FixtureFolder root;
  root.files = {stored_file("readme.txt", text("read me")), stored_file("empty.bin", {}),
                stored_file("logo.ssh", ssh_fx::make_ssh(ssh_fx::ssh_24bit(ssh_fx::painted_picture(9, 5, 2)))),
                compressed_file("music.SDT", bank(sdt_fx::Layout::HeaderTable))};
  lnk_fx::FixtureFolder tex = folder_named("tex");
  tex.files = {compressed_file("t4.ssh", ssh_fx::make_ssh(ssh_fx::ssh_4bit(ssh_fx::f_picture(16, 12)))),
               compressed_file("t8.ssh", ssh_fx::make_ssh(ssh_fx::ssh_8bit(ssh_fx::quantise_332(
                                             ssh_fx::painted_picture(16, 16, 5))))),
               stored_file("t32.ssh", ssh_fx::make_ssh(ssh_fx::ssh_32bit(ssh_fx::painted_picture(16, 16, 6, true)))),
               compressed_file("multi.ssh", multi_texture()),
               compressed_file("notes.txt", text(std::string(400, 'n')))};
  lnk_fx::FixtureFolder inner = folder_named("inner");
  inner.files = {compressed_file("wall", ssh_fx::make_ssh(ssh_fx::ssh_24bit(ssh_fx::painted_picture(8, 8, 7)))),
                 stored_file("zero.dat", {})};
  lnk_fx::FixtureFolder deep = folder_named("deep");
  // Folders are held by value, so this takes a copy. Each folder has to be complete before it is
  // put into its parent: inner, then deep, then tex, then the root.
  deep.folders = {inner};
  tex.folders = {deep};
  lnk_fx::FixtureFolder snd = folder_named("snd");
  snd.files = {stored_file("inline.SDT", bank(sdt_fx::Layout::InlineHeaders)),
               compressed_file("table.SDT", bank(sdt_fx::Layout::HeaderTable))};
  root.folders = {snd, tex, folder_named("empty")};
  return lnk_fx::build_archive(root);
}

}  // namespace grimkit::fixtures
