// Writes the archive of the whole-run benchmark of grimkit extract --deep
// (scripts/bench-grimkit.sh): `entries` entries in folders of 200, of which
// every second is a texture (8-bit 64x64 pictures, some 32-bit 128x128, all
// RefPack-compressed), every tenth a sound bank of four VAG sounds (2 s at
// 22050 Hz each), and the rest plain files, half of them compressed; one
// 1024x1024 32-bit texture stands for the largest entry. With <bytes> the
// sounds are made longer or shorter so that the archive comes to about that
// size (the memory benchmark's 500 MB archive of 40,000 entries).
//
//   grimkit_make_bench_archive <entries> <out.LNK> [<bytes>]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive_builder.h"
#include "sdt_fixtures.h"
#include "ssh_fixture.h"

namespace {

using namespace unbaler::fixtures;
namespace sdt_fx = soundsift::fixtures;
namespace ssh = pigmentor::fixtures;

// The archive of `entries` entries whose sounds are `blocks` VAG blocks long.
Bytes bench_archive(int entries, std::size_t blocks) {
  sdt_fx::BankPlan plan;
  for (int sound = 0; sound < 4; ++sound)
    plan.entries.push_back({.name = "S" + std::to_string(sound), .formatCode = sdt_fx::kVag,
                            .data = sdt_fx::vag_square_wave(blocks)});
  const FixtureFile bank = stored_file("voice.SDT", sdt_fx::build_bank(plan).bytes);

  FixtureFolder root;
  root.files.push_back(compressed_file("large.ssh", ssh::make_ssh(ssh::ssh_32bit(ssh::painted_picture(1024, 1024, 7)))));
  FixtureFolder folder;
  for (int i = 1; i < entries; ++i) {
    const std::string name = "e" + std::to_string(i);
    if (i % 10 == 5) {
      FixtureFile file = bank;
      file.name = name + ".SDT";
      folder.files.push_back(std::move(file));
    } else if (i % 2 == 0) {
      const bool truecolour = i % 8 == 0;
      const ssh::Picture picture = ssh::painted_picture(truecolour ? 128 : 64, truecolour ? 128 : 64,
                                                        static_cast<std::uint32_t>(i));
      const Bytes texture = ssh::make_ssh(truecolour ? ssh::ssh_32bit(picture) : ssh::ssh_8bit(ssh::quantise_332(picture)));
      folder.files.push_back(compressed_file(name + ".ssh", texture));
    } else {
      const Bytes text = sdt_fx::patterned(2048 + static_cast<std::size_t>(i % 1000), static_cast<std::uint8_t>(i));
      folder.files.push_back(i % 4 == 1 ? compressed_file(name + ".dat", text) : stored_file(name + ".dat", text));
    }
    if (folder.files.size() == 200 || i + 1 == entries) {
      folder.name = "f" + std::to_string(root.folders.size());
      root.folders.push_back(std::move(folder));
      folder = FixtureFolder{};
    }
  }
  return build_archive(root);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 3 && argc != 4) || std::atoi(argv[1]) <= 0 || (argc == 4 && std::atoll(argv[3]) <= 0)) {
    std::fprintf(stderr, "usage: grimkit_make_bench_archive <entries> <out.LNK> [<bytes>]\n");
    return 1;
  }
  const int entries = std::atoi(argv[1]);
  // 2 s at 22050 Hz, 28 samples a block.
  std::size_t blocks = 22050 * 2 / 28;
  Bytes image = bench_archive(entries, blocks);
  if (argc == 4) {
    // The banks are stored: each block more or less in each of their four
    // sounds moves the archive by 64 bytes a bank, so a second archive with
    // sounds of the length that makes up the difference comes to the size
    // asked for, within a bank's 64 bytes times the banks.
    const auto wanted = static_cast<long long>(std::atoll(argv[3]));
    const long long banks = (entries + 4) / 10;
    const long long step = banks * 4 * 16;
    const long long blocks_now = static_cast<long long>(blocks);
    const long long change = banks == 0 ? 0 : (wanted - static_cast<long long>(image.size())) / step;
    if (blocks_now + change < 1) {
      std::fprintf(stderr, "%s: %d entries cannot come to %lld bytes\n", argv[2], entries, wanted);
      return 1;
    }
    blocks = static_cast<std::size_t>(blocks_now + change);
    image = bench_archive(entries, blocks);
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %d entries, %zu bytes\n", argv[2], entries, image.size());
  return 0;
}
