// The game files that serve's tests run against, written into one folder:
//
//   grimkit_make_serve_fixtures DIR [ENTRIES [large|nested]]
//
//   tex4.ssh tex8.ssh tex24.ssh tex32.ssh   one texture of each pixel type
//   second.ssh                              another picture, of another size
//   LOOPS.SDT                               VAG sounds, one with a loop, and an MP2
//   DATA.LNK                                folders, stored and RefPack entries,
//                                           a texture, a bank and a text inside
//   NAMES.SDT, NAMES.LNK                    names with markup, quotes, control
//                                           bytes and bytes that are no UTF-8
//   BIG.LNK                                 ENTRIES entries (default 8000) in folders
//   notes.txt                               no game file: never served
//   tex256.ssh, tex4096.ssh                 with "large": 32-bit textures of
//                                           256x256 and 4096x4096 (the benchmarks)
//   NESTED.LNK                              with "nested": an archive (inner.lnk,
//                                           two texts) inside an archive

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "ssh_fixture.h"
#include "sdt_fixtures.h"
#include "archive_builder.h"
#include "vag/vag_encoder.h"

namespace {

namespace px = pigmentor::fixtures;
namespace sx = soundsift::fixtures;
namespace ux = unbaler::fixtures;
using Bytes = std::vector<std::uint8_t>;

bool write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// A tone of `samples` samples, encoded with `loop` (first sample and the one
// after the last) when given.
Bytes tone(std::size_t samples, double period, std::optional<vag::SampleLoop> loop) {
  std::vector<std::int16_t> pcm(samples);
  for (std::size_t k = 0; k < samples; ++k)
    pcm[k] = static_cast<std::int16_t>(9000 * std::sin(6.283185307 * static_cast<double>(k) / period) *
                                       (1.0 - 0.5 * static_cast<double>(k) / static_cast<double>(samples)));
  vag::VagEncoding encoded;
  vag::EncodeFault fault;
  if (!vag::encode_vag(pcm, loop, encoded, fault)) return {};
  return encoded.data;
}

// Sixteen colours in diagonal bands, four of them translucent.
px::Picture sixteen_colours(int width, int height) {
  px::Picture picture{width, height, Bytes(4 * static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = (x + 2 * y) % 16;
      picture.set(x, y, {static_cast<std::uint8_t>(k * 16), static_cast<std::uint8_t>(255 - k * 16),
                         static_cast<std::uint8_t>(k * 37 % 256), static_cast<std::uint8_t>(k < 4 ? 0x40 * k : 255)});
    }
  return picture;
}

Bytes loops_bank() {
  sx::BankPlan plan;
  plan.layout = sx::Layout::HeaderTable;
  plan.entries.push_back({.name = "LOOPED", .formatCode = sx::kVag, .sampleRate = 22050,
                          .data = tone(28 * 400, 37.0, vag::SampleLoop{28 * 100, 28 * 300})});
  plan.entries.push_back({.name = "ONCE", .formatCode = sx::kVag, .sampleRate = 11025, .data = tone(28 * 150, 20.0, {})});
  plan.entries.push_back({.name = "MUSIC", .formatCode = sx::kMp2, .sampleRate = 48000, .data = sx::silent_mp2_frames(4)});
  return sx::build_bank(plan).bytes;
}

// Names that a page must show as text: markup, quotes, "</", a control
// byte, bytes that are no UTF-8 (16 bytes at most each).
Bytes names_bank() {
  sx::BankPlan plan;
  const std::vector<std::string> names = {"<script>a</", "\"q'<b>&amp;", "\x01\x1b[31mred", "\xff\xfe\xc3(bad",
                                          "<svg onload=p=1>"};
  for (const std::string& name : names)
    plan.entries.push_back({.name = name, .formatCode = sx::kVag, .sampleRate = 8000, .data = tone(28 * 20, 9.0, {})});
  return sx::build_bank(plan).bytes;
}

Bytes data_archive(const Bytes& texture, const Bytes& bank) {
  ux::FixtureFolder root;
  const std::string text = "Grimspire level notes\nline two & <three>\n";
  Bytes binary(300);
  for (std::size_t k = 0; k < binary.size(); ++k) binary[k] = static_cast<std::uint8_t>(k * 7);
  root.files.push_back(ux::stored_file("readme.txt", Bytes(text.begin(), text.end())));
  root.files.push_back(ux::compressed_file("blob.bin", binary));
  ux::FixtureFolder art;
  art.name = "art";
  art.files.push_back(ux::stored_file("sky.ssh", texture));
  art.files.push_back(ux::compressed_file("packed.ssh", texture));
  ux::FixtureFolder sound;
  sound.name = "snd";
  sound.files.push_back(ux::stored_file("loops.sdt", bank));
  ux::FixtureFolder deeper;
  deeper.name = "deeper";
  deeper.files.push_back(ux::stored_file("q'uote&amp.txt", Bytes{'o', 'k'}));
  sound.folders.push_back(deeper);
  root.folders = {art, sound};
  return ux::build_archive(root);
}

Bytes names_archive() {
  ux::FixtureFolder root;
  for (const std::string name : {"<script>x</script>", "a\"b", "ctl\x01name", "\xff\xfe.bin", "<svg onload=p=1>",
                                 "it's&amp;.txt"})
    root.files.push_back(ux::stored_file(name, Bytes{'x'}));
  return ux::build_archive(root);
}

Bytes nested_archive() {
  ux::FixtureFolder inner;
  inner.files.push_back(ux::stored_file("a.txt", Bytes{'a'}));
  inner.files.push_back(ux::stored_file("b.txt", Bytes{'b'}));
  ux::FixtureFolder root;
  root.files.push_back(ux::compressed_file("inner.lnk", ux::build_archive(inner)));
  return ux::build_archive(root);
}

Bytes big_archive(int entries) {
  ux::FixtureFolder root;
  ux::FixtureFolder folder;
  for (int k = 0; k < entries; ++k) {
    const std::string name = "entry" + std::to_string(k) + (k % 3 == 0 ? ".ssh" : ".bin");
    folder.files.push_back(ux::stored_file(name, Bytes(16 + k % 50, static_cast<std::uint8_t>(k))));
    if (folder.files.size() == 200 || k + 1 == entries) {
      folder.name = "folder" + std::to_string(root.folders.size());
      root.folders.push_back(folder);
      folder = {};
    }
  }
  return ux::build_archive(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grimkit_make_serve_fixtures DIR [ENTRIES]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int entries = argc > 2 ? std::atoi(argv[2]) : 8000;
  const px::Picture picture = px::painted_picture(24, 20, 3, true);
  const px::Picture second = px::painted_picture(37, 13, 9, true);
  const Bytes tex32 = px::make_ssh(px::ssh_32bit(picture));
  const Bytes bank = loops_bank();
  bool written = write(dir + "/tex4.ssh", px::make_ssh(px::ssh_4bit(sixteen_colours(24, 20)))) &&
                 write(dir + "/tex8.ssh", px::make_ssh(px::ssh_8bit(px::quantise_332(picture)))) &&
                 write(dir + "/tex24.ssh", px::make_ssh(px::ssh_24bit(picture))) && write(dir + "/tex32.ssh", tex32) &&
                 write(dir + "/second.ssh", px::make_ssh(px::ssh_32bit(second))) && write(dir + "/LOOPS.SDT", bank) &&
                 write(dir + "/DATA.LNK", data_archive(tex32, bank)) && write(dir + "/NAMES.SDT", names_bank()) &&
                 write(dir + "/NAMES.LNK", names_archive()) && write(dir + "/BIG.LNK", big_archive(entries)) &&

                 write(dir + "/notes.txt", Bytes{'h', 'i', '\n'});
  if (written && argc > 3 && std::string(argv[3]) == "large")
    written = write(dir + "/tex256.ssh", px::make_ssh(px::ssh_32bit(px::painted_picture(256, 256, 5, true)))) &&
              write(dir + "/tex4096.ssh", px::make_ssh(px::ssh_32bit(px::painted_picture(4096, 4096, 6, true))));
  if (written && argc > 3 && std::string(argv[3]) == "nested") written = write(dir + "/NESTED.LNK", nested_archive());
  if (!written) {
    std::fprintf(stderr, "grimkit_make_serve_fixtures: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
