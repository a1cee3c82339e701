#pragma once

// The game archive of the pack --deep tests: what extract --deep converts
// in every form it takes (textures of the four pixel types and one of
// several tagged images, banks of both layouts with a looped sound and an
// MP2 one) beside what it leaves (plain files, empty files, an entry without
// an extension, nested and empty folders), stored and RefPack entries.
//
//   readme.txt  empty.bin  logo.ssh (24-bit, stored)  music.SDT (its folder comes
//   before the folders snd/ and tex/, which hold forms too)
//   snd/inline.SDT (inline headers)  snd/table.SDT (header table, RefPack)
//   tex/t4.ssh tex/t8.ssh tex/t32.ssh (alpha) tex/multi.ssh (0-body, 1-eye, 2) tex/notes.txt
//   tex/deep/inner/wall (a 24-bit texture named without extension)  tex/deep/inner/zero.dat
//   empty/

#include <cstdint>
#include <vector>

namespace grimkit::fixtures {

std::vector<std::uint8_t> game_archive();

}  // namespace grimkit::fixtures
