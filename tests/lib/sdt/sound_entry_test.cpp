// What a bank's entry becomes as a file of its own: its name and its bytes,
// the VAG header in front of a VAG sound's data.
#include <gtest/gtest.h>

#include <string>

#include "sdt/sound_entry.h"
#include "sdt_fixtures.h"

namespace sdt {
namespace {

namespace fixtures = soundsift::fixtures;
using fixtures::Bytes;
using fixtures::header_for;

TEST(MakeVagHeader, CarriesRateSizeAndAFullSixteenByteName) {
  const auto header = make_vag_header(header_for("SIXTEENCHARSNAME", 0x8010, 0x01020304, 44100));
  EXPECT_EQ(Bytes(header.begin() + 0x0C, header.begin() + 0x14),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0xAC, 0x44}));
  EXPECT_EQ(std::string(header.begin() + 0x20, header.end()), "SIXTEENCHARSNAME");

  // A name after a zero byte is not copied: the field is zero from there on.
  const auto cut = make_vag_header(header_for(std::string("AB\0CDEF", 7), 0x8010));
  EXPECT_EQ(Bytes(cut.begin() + 0x20, cut.end()), (Bytes{'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The entry's file for another program, as bytes: the same bytes as
// Soundsift's own file.
TEST(EntryFile, NameAndBytesAreTheEntrysFile) {
  for (const fixtures::Entry& entry : fixtures::file_entries()) {
    const SdtEntryHeader header = fixtures::parsed_header(entry);
    SoundKind kind{};
    ASSERT_TRUE(sound_kind_for(header.formatCode, kind)) << entry.name;
    EXPECT_EQ(entry_file_name(header, kind), fixtures::expected_file_name(entry));
    EXPECT_EQ(entry_file_bytes(entry.data, header, kind), fixtures::expected_file(entry)) << entry.name;
  }
}

}  // namespace
}  // namespace sdt
