// Writes the inputs of the differential run (tests/windows/differential.py, and scripts/differential.sh
// for the run of an older tree against this one)
// into a folder: textures of every pixel type, archives and banks of both
// kinds of packing and layout, well-formed and damaged, made with the tests'
// fixture writers. The same files then go through the Linux and the Windows
// programs, and what they make must be the same bytes.
//
//   windows_differential_inputs OUTDIR
//     OUTDIR/pigmentor/*.ssh            one folder of textures (run in every mode)
//     OUTDIR/unbaler/<name>/<name>.LNK  one archive per folder (each makes VEZODUZA_extracted/)
//     OUTDIR/soundsift/*.SDT            the banks (run all at once)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "refpack_encoder.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"

namespace fs = std::filesystem;
namespace ssh = pigmentor::fixtures;
namespace lnk = unbaler::fixtures;
namespace sdt_fx = soundsift::fixtures;
using Bytes = std::vector<std::uint8_t>;

namespace {

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Bytes that a text-mode stream would change or stop at: CR, LF, Ctrl-Z.
Bytes text_mode_traps(std::size_t length) {
  Bytes bytes(length);
  const std::uint8_t pattern[] = {'\r', '\n', 0x1A, '\n', '\r', 0, 0xFF, 'x'};
  for (std::size_t n = 0; n < length; ++n) bytes[n] = pattern[(n * 7 + n / 8) % sizeof pattern];
  return bytes;
}

void textures(const fs::path& folder) {
  const ssh::Rgba cr = {0x0D, 0x0A, 0x1A, 0xFF};
  const ssh::Rgba lf = {0x0A, 0x1A, 0x0D, 0xFF};
  const ssh::Picture letter = ssh::f_picture(12, 10);
  const ssh::Picture odd_letter = ssh::f_picture(7, 3, cr, lf);  // odd width: half a byte left in 4-bit rows
  const ssh::Picture translucent = ssh::f_picture(9, 6, {0x10, 0x20, 0x30, 0x80}, {0xF0, 0xE0, 0xD0, 0x00});
  const ssh::Picture painted = ssh::painted_picture(48, 33, 3, true);
  const ssh::Picture opaque = ssh::painted_picture(40, 24, 4, false);
  const ssh::Picture palette_sized = ssh::quantise_332(ssh::painted_picture(64, 40, 5, true));
  ssh::Picture sixteen{4, 4, Bytes(64)};
  for (int n = 0; n < 16; ++n)
    sixteen.set(n % 4, n / 4, {static_cast<std::uint8_t>(n * 16), static_cast<std::uint8_t>(0x0A + n),
                               static_cast<std::uint8_t>(255 - n), static_cast<std::uint8_t>(n == 3 ? 0x1A : 0xFF)});

  for (const auto& [name, picture] : std::vector<std::pair<std::string, ssh::Picture>>{
           {"letter", letter}, {"odd", odd_letter}, {"translucent", translucent}, {"painted", painted},
           {"opaque", opaque}}) {
    write(folder / (name + "_32bit.ssh"), ssh::make_ssh(ssh::ssh_32bit(picture)));
    write(folder / (name + "_24bit.ssh"), ssh::make_ssh(ssh::ssh_24bit(picture)));
  }
  for (const auto& [name, picture] : std::vector<std::pair<std::string, ssh::Picture>>{
           {"letter", letter}, {"odd", odd_letter}, {"translucent", translucent}, {"sixteen", sixteen},
           {"quantised", palette_sized}}) {
    write(folder / (name + "_8bit.ssh"), ssh::make_ssh(ssh::ssh_8bit(picture)));
    if (name != "quantised") write(folder / (name + "_4bit.ssh"), ssh::make_ssh(ssh::ssh_4bit(picture)));
  }
  // A palette that declares fewer colours than the pixels use, and one with
  // bytes behind everything.
  ssh::SshFile few = ssh::ssh_8bit(sixteen);
  few.paletteColours = 5;
  write(folder / "few_colours_8bit.ssh", ssh::make_ssh(few));
  ssh::SshFile trailer = ssh::ssh_4bit(letter);
  trailer.trailer = text_mode_traps(40);
  write(folder / "trailer_4bit.ssh", ssh::make_ssh(trailer));
  write(folder / "no_extension", ssh::make_ssh(ssh::ssh_32bit(odd_letter)));
  // Large enough for the buffers of 2 MiB and more, which Linux maps for huge
  // pages and Windows takes from the heap.
  write(folder / "large_32bit.ssh", ssh::make_ssh(ssh::ssh_32bit(ssh::painted_picture(1024, 768, 6, true))));
  write(folder / "large_8bit.ssh",
        ssh::make_ssh(ssh::ssh_8bit(ssh::quantise_332(ssh::painted_picture(1536, 1024, 7, false)))));
  // Damaged: cut short, wrong magic, unknown pixel type.
  Bytes cut = ssh::make_ssh(ssh::ssh_32bit(painted));
  cut.resize(cut.size() / 2);
  write(folder / "cut_short.ssh", cut);
  ssh::SshFile wrong = ssh::ssh_24bit(letter);
  wrong.magic = "SHPZ";
  write(folder / "wrong_magic.ssh", ssh::make_ssh(wrong));
  ssh::SshFile unknown = ssh::ssh_32bit(letter);
  unknown.pixelType = 0x7B;
  write(folder / "unknown_type.ssh", ssh::make_ssh(unknown));
}

void archive(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  write(folder / name / (name + ".LNK"), bytes);
}

void archives(const fs::path& folder) {
  archive(folder, "sample", lnk::build_archive(lnk::sample_tree()));

  lnk::FixtureFolder traps;
  traps.files.push_back(lnk::stored_file("stored.bin", text_mode_traps(3000)));
  traps.files.push_back(lnk::compressed_file("packed.bin", text_mode_traps(5000)));
  traps.files.push_back(lnk::compressed_file("long_header.bin", text_mode_traps(700), true));
  traps.files.push_back(lnk::stored_file("empty", {}));
  lnk::FixtureFolder sub{"sub", {}, {}};
  sub.files.push_back(lnk::compressed_file("lines.txt", lnk::bytes_of("one\r\ntwo\nthree\r\n\x1a four\n")));
  sub.folders.push_back({"empty_folder", {}, {}});
  lnk::FixtureFolder deeper{"deeper", {}, {}};
  deeper.files.push_back(lnk::stored_file("z.dat", text_mode_traps(17)));
  sub.folders.push_back(deeper);
  traps.folders.push_back(sub);
  archive(folder, "binary", lnk::build_archive(traps));

  // Identical files stored once and shared by many entries, and the same
  // stream under one name again and again (the last one stays).
  archive(folder, "shared", lnk::shared_data_archive(40, false, text_mode_traps(300), 300));
  archive(folder, "one_name", lnk::shared_data_archive(25, true, text_mode_traps(77), 77));

  // A stream that uses fewer bytes than are stored: the mismatch warning.
  lnk::FixtureFolder mismatch;
  lnk::FixtureFile odd{"odd.bin", lnk::RefpackWriter(5).run("abcd").stop("e").bytes(), 5};
  odd.stored.push_back(0);
  odd.stored.push_back(0);
  mismatch.files.push_back(lnk::stored_file("before.txt", lnk::bytes_of("first\n")));
  mismatch.files.push_back(odd);
  archive(folder, "mismatch", lnk::build_archive(mismatch));

  // Damaged and refused: the first error ends the run.
  lnk::FixtureFolder damaged;
  damaged.files.push_back(lnk::stored_file("fine.txt", lnk::bytes_of("fine\n")));
  damaged.files.push_back({"broken.bin", lnk::RefpackWriter(64).copy2("ab", 10, 9).bytes(), 64});
  archive(folder, "damaged_stream", lnk::build_archive(damaged));
  for (const auto& [label, bad_name] : std::vector<std::pair<std::string, std::string>>{
           {"backslash_name", "a\\b.txt"}, {"device_name", "CON.txt"}, {"dot_dot", ".."}}) {
    lnk::FixtureFolder refused;
    refused.files.push_back(lnk::stored_file("first.txt", lnk::bytes_of("first\n")));
    refused.files.push_back(lnk::stored_file(bad_name, lnk::bytes_of("never\n")));
    archive(folder, label, lnk::build_archive(refused));
  }
  Bytes short_archive = lnk::build_archive(lnk::sample_tree());
  short_archive.resize(20);
  archive(folder, "too_short", short_archive);
}

void banks(const fs::path& folder) {
  for (const auto& sample : sdt_fx::sample_banks()) write(folder / sample.file_name, sdt_fx::build_bank(sample.plan).bytes);

  const std::vector<sdt_fx::Entry> entries = {
      {"LOUD.STEP", sdt_fx::kVag, 11025, text_mode_traps(640)},
      {"QUIET", sdt_fx::kMp2, 48000, text_mode_traps(576)},
      {"ALT", sdt_fx::kMp2Alt, 22050, text_mode_traps(33)},
      {"SIXTEENCHARSLONG", sdt_fx::kVag, 44100, sdt_fx::vag_square_wave(3)},
      {"NONE", sdt_fx::kVag, 8000, {}},
  };
  for (const auto layout : {sdt_fx::Layout::InlineHeaders, sdt_fx::Layout::HeaderTable}) {
    const std::string base = layout == sdt_fx::Layout::InlineHeaders ? "INLINE" : "TABLE";
    write(folder / (base + ".SDT"), sdt_fx::build_bank({layout, entries, false, 0}).bytes);
    write(folder / (base + "_BACK.SDT"), sdt_fx::build_bank({layout, entries, true, 13}).bytes);
    // Damaged: the last entry's data runs past the end; an unknown format.
    std::vector<sdt_fx::Entry> long_data = entries;
    long_data.back().data = text_mode_traps(100);
    long_data.back().dataSize = 100000;
    write(folder / (base + "_LONG.SDT"), sdt_fx::build_bank({layout, long_data, false, 0}).bytes);
    std::vector<sdt_fx::Entry> unknown = entries;
    unknown[2].formatCode = 0x1234;
    write(folder / (base + "_ODD.SDT"), sdt_fx::build_bank({layout, unknown, false, 0}).bytes);
  }
  Bytes not_a_bank = text_mode_traps(64);
  write(folder / "NOISE.SDT", not_a_bank);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: windows_differential_inputs OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  try {
    textures(out / "pigmentor");
    archives(out / "unbaler");
    banks(out / "soundsift");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "windows_differential_inputs: %s\n", error.what());
    return 1;
  }
  return 0;
}
