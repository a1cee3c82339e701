// The archive records: the start of an archive, bounds-checked reads of an
// image, and the size of the buffer a compressed entry is decoded into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "lnk/archive.h"

namespace {

using unbaler::fixtures::ArchiveWriter;
using unbaler::fixtures::Bytes;
using unbaler::fixtures::bytes_of;

TEST(ArchiveRecords, DecodeBufferFollowsTheStream) {
  EXPECT_EQ(lnk::decode_buffer_size(1000, 1000, 100), 1000u);
  EXPECT_EQ(lnk::decode_buffer_size(0xFFFFFFFF, 10, 6), 257u * 6);  // tiny stream, huge claim
  EXPECT_EQ(lnk::decode_buffer_size(0xFFFFFFFF, 10, 0xFFFFFFF0), 0xFFFFFFu);
  EXPECT_EQ(lnk::decode_buffer_size(0x1000000, 0xFFFFFF, 6), 0xFFFFFFu);  // room for the header's size
  EXPECT_EQ(lnk::decode_buffer_size(5, 3, 1000), 5u);
}

TEST(ArchiveRecords, TheStartOfAnArchive) {
  struct Case {
    const char* label;
    Bytes first;
    bool archive;
  };
  const Case cases[] = {
      {"magic and zero word", {'F', 'K', 'N', 'L', 0, 0, 0, 0}, true},
      {"a word that is not zero", {'F', 'K', 'N', 'L', 0, 0, 1, 0}, false},
      {"other magic", {'L', 'N', 'K', 'F', 0, 0, 0, 0}, false},
      {"seven bytes", {'F', 'K', 'N', 'L', 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(lnk::is_vezoduza_start(c.first), c.archive);
  }
}

TEST(ArchiveRecords, ReadsOnlyWhatLiesInsideTheImage) {
  ArchiveWriter w;
  const std::uint32_t record = w.add_folder(100, 200, 3, 4);
  const std::uint32_t name = w.append_name("name");
  const std::uint32_t unterminated = w.append(bytes_of("tail"));
  const Bytes image = w.bytes();
  const lnk::ArchiveView view(image);

  lnk::FolderRecord folder;
  ASSERT_TRUE(view.folder_record(record, folder));
  EXPECT_EQ(folder.fileTableOffset, 100u);
  EXPECT_EQ(folder.subfolderTableOffset, 200u);
  EXPECT_EQ(folder.fileCount, 3u);
  EXPECT_EQ(folder.subfolderCount, 4u);
  EXPECT_FALSE(view.folder_record(image.size() - 15, folder));
  EXPECT_FALSE(view.folder_record(SIZE_MAX - 4, folder));

  std::string_view text;
  ASSERT_TRUE(view.name(name, text));
  EXPECT_EQ(text, "name");
  EXPECT_FALSE(view.name(unterminated, text));
  EXPECT_FALSE(view.name(image.size(), text));

  std::span<const std::uint8_t> bytes;
  EXPECT_TRUE(view.bytes(image.size(), 0, bytes));
  EXPECT_FALSE(view.bytes(image.size() - 1, 2, bytes));
  EXPECT_FALSE(view.bytes(1, SIZE_MAX, bytes));

  // A table fits when all of its records do; an empty one wherever it points.
  EXPECT_TRUE(view.table_fits(image.size() - 16, 2, 8));
  EXPECT_FALSE(view.table_fits(image.size() - 16, 3, 8));
  EXPECT_FALSE(view.table_fits(image.size() + 1, 1, 8));
  EXPECT_TRUE(view.table_fits(0xFFFFFFFF, 0, 16));
  EXPECT_FALSE(view.table_fits(0, 0xFFFFFFFF, 16));
}

}  // namespace
