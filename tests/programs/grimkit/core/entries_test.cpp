// The entry lists of archives and banks: names, order, sizes and bytes as
// Unbaler and Soundsift see them, and damaged entries kept in the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "grimkit/entries.h"
#include "refpack_encoder.h"
#include "sdt_fixtures.h"

namespace {

using unbaler::fixtures::ArchiveWriter;
using unbaler::fixtures::Bytes;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::RefpackWriter;

// What a test expects of one listed entry: its path and its error ("" for none).
using Listed = std::vector<std::pair<std::string, std::string>>;

// Reduces each entry to what the damage tables state, so that one comparison covers the order, the
// count and the errors of a whole listing.
Listed paths_and_errors(const std::vector<grimkit::ArchiveEntry>& entries) {
  Listed listed;
  for (const auto& entry : entries) listed.emplace_back(entry.path, entry.error);
  return listed;
}

// The tree's entries in the order Unbaler walks it: depth first, the files
// of a folder before its subfolders, each folder before what it holds.
void flatten(const FixtureFolder& folder, const std::string& path, std::vector<grimkit::ArchiveEntry>& out) {
  for (const auto& file : folder.files) {
    grimkit::ArchiveEntry entry;
    entry.path = path + file.name;
    entry.stored = static_cast<std::uint32_t>(file.stored.size());
    entry.size = file.unpacked_size;
    // No flag is stored for this: sizes that differ mean RefPack, and equal ones, 0 and 0
    // included, mean plain bytes.
    entry.refpack = entry.stored != entry.size;
    out.push_back(entry);
  }
  for (const auto& sub : folder.folders) {
    grimkit::ArchiveEntry entry;
    entry.path = path + sub.name + "/";
    entry.folder = true;
    out.push_back(entry);
    // The prefix comes from the local entry and not from out.back(), because the recursion grows
    // the vector and a reference into it could dangle. A folder "maps" passes on "maps/", which
    // its files and subfolders extend.
    flatten(sub, entry.path, out);
  }
}

TEST(ArchiveList, SampleTreeInUnbalersOrderWithItsBytes) {
  FixtureFolder root = unbaler::fixtures::sample_tree();
  // A second subfolder tree after one with depth, and a name in UTF-8.
  FixtureFolder more;
  more.name = "z\xC3\xA9";
  // b.txt goes in ahead of a.txt, so a listing that sorted names would not match the expected
  // order.
  more.files.push_back(unbaler::fixtures::compressed_file("b.txt", bytes_of("abcabcabcabcabcabc")));
  more.files.push_back(unbaler::fixtures::stored_file("a.txt", bytes_of("first")));
  root.folders.push_back(more);
  const Bytes image = unbaler::fixtures::build_archive(root);

  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  ASSERT_TRUE(grimkit::list_archive(image, entries, error)) << error;
  std::vector<grimkit::ArchiveEntry> expected;
  flatten(root, "", expected);
  // The loop indexes both vectors with one counter, so a difference in length has to end the test
  // here.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(expected[k].path);
    EXPECT_EQ(entries[k].path, expected[k].path);
    EXPECT_EQ(entries[k].folder, expected[k].folder);
    EXPECT_EQ(entries[k].size, expected[k].size);
    EXPECT_EQ(entries[k].stored, expected[k].stored);
    EXPECT_EQ(entries[k].refpack, expected[k].refpack);
    EXPECT_EQ(entries[k].error, "");
  }

  // Unpacked bytes, stored and RefPack entries alike.
  const auto bytes_of_entry = [&](const std::string& path) {
    for (const auto& entry : entries) {
      if (entry.path != path) continue;
      std::vector<std::uint8_t> bytes;
      std::string unpack_error;
      EXPECT_TRUE(grimkit::unpack_archive_entry(entry, bytes, unpack_error)) << unpack_error;
      return std::string(bytes.begin(), bytes.end());
    }
    // An absent path is reported on its own, because the empty string returned for it is also the
    // right content of an empty file such as maps/deeper/empty.dat.
    ADD_FAILURE() << "no entry " << path;
    return std::string();
  };
  EXPECT_EQ(bytes_of_entry("readme.txt"), "Sample archive for Unbaler.\n");
  EXPECT_EQ(bytes_of_entry("z\xC3\xA9/b.txt"), "abcabcabcabcabcabc");
  EXPECT_EQ(bytes_of_entry("maps/deeper/empty.dat"), "");
  const std::string pattern = bytes_of_entry("maps/deeper/pattern.bin");
  ASSERT_EQ(pattern.size(), 600u);
  // The letters repeat every 13 bytes: i = 0, 1, 2 give 'a', 'h' (7) and 'b' (14 % 13 = 1). The
  // length was asserted first, so the index stays inside the string.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(pattern[i], static_cast<char>((i * 7) % 13 + 'a')) << i;
}

// An archive whose root holds the files `files` (name offset, data offset,
// stored, unpacked) and the subfolders `folders` (name offset, record offset),
// all laid out by the case itself.
struct RootLayout {
  // Names and contents go into the image at once, while the table rows wait in the two vectors
  // until finish() knows how many there are.
  ArchiveWriter writer;
  std::vector<std::array<std::uint32_t, 4>> files;
  std::vector<std::array<std::uint32_t, 2>> folders;

  std::uint32_t good_file(const std::string& name, const std::string& content) {
    // Both sizes are the content's length, which marks the file as stored plainly. C++ leaves open
    // whether the name or the content is appended first; the row holds the offsets returned, so
    // either order works.
    return record_file(writer.append_name(name), writer.append(bytes_of(content)),
                       static_cast<std::uint32_t>(content.size()), static_cast<std::uint32_t>(content.size()));
  }
  std::uint32_t record_file(std::uint32_t name, std::uint32_t data, std::uint32_t stored, std::uint32_t unpacked) {
    // The numbers are taken as given, with no check, so that a case can point a row outside the
    // image.
    files.push_back({name, data, stored, unpacked});
    return static_cast<std::uint32_t>(files.size() - 1);
  }
  // A folder record (appended) holding the file tables given.
  std::uint32_t folder_record(std::uint32_t file_table, std::uint32_t file_count, std::uint32_t sub_table = 0,
                              std::uint32_t sub_count = 0) {
    // add_folder takes both tables before both counts, unlike this helper. All four are 32-bit
    // numbers, so swapping two of them would still compile.
    return writer.add_folder(file_table, sub_table, file_count, sub_count);
  }
  // Lays out the root's tables and record; returns the image.
  Bytes finish() {
    // A file row is four 32-bit values, 16 bytes, so the third row lies at file_table + 32. A
    // subfolder row is two values, 8 bytes.
    const std::uint32_t file_table = writer.reserve(16 * files.size());
    for (std::size_t k = 0; k < files.size(); ++k)
      writer.put_file_entry(file_table + 16 * k, files[k][0], files[k][1], files[k][2], files[k][3]);
    const std::uint32_t sub_table = writer.reserve(8 * folders.size());
    for (std::size_t k = 0; k < folders.size(); ++k)
      writer.put_subfolder_entry(sub_table + 8 * k, folders[k][0], folders[k][1]);
    // The record holds the offsets of both tables, so it has to come after them. Nothing may be
    // appended behind it here: the case with the folder loop finds it as the last 16 bytes of the
    // image.
    writer.set_root(writer.add_folder(file_table, sub_table, static_cast<std::uint32_t>(files.size()),
                                      static_cast<std::uint32_t>(folders.size())));
    return writer.bytes();
  }
};

// A case has one of two outcomes. With archive_error set, listing must fail and `listed` is not
// looked at; otherwise listing succeeds and each bad entry carries its own error.
struct DamagedArchive {
  const char* what;
  std::function<Bytes()> build;
  std::string archive_error;  // not empty: the whole archive is refused with it
  Listed listed;
};

// Damage to the header or to the root folder refuses the whole archive. Damage further down stays
// with the entry it touches, and the good entries before and after it are listed as usual.
TEST(ArchiveList, DamagedArchivesAndEntries) {
  const std::vector<DamagedArchive> cases = {
      {"header cut short", [] { return Bytes{'F', 'K', 'N', 'L', 0, 0, 0, 0, 1, 2}; },
       "damaged archive: the file is too short for its 24-byte header", {}},
      {"not an archive", [] { return bytes_of("FKNL\1\0\0\0 and more bytes than a header"); },
       "not a VEZODUZA archive", {}},
      {"root record outside the file",
       [] {
         ArchiveWriter writer;
         writer.set_root(4000);
         return writer.bytes();
       },
       "damaged archive: the root folder: its folder record lies outside the file", {}},
      {"root file table past the end",
       [] {
         ArchiveWriter writer;
         // The table starts inside the file, right behind the 24-byte header, but 1000 rows of 16
         // bytes would need 16,000 bytes from there.
         writer.set_root(writer.add_folder(24, 0, 1000, 0));
         return writer.bytes();
       },
       "damaged archive: the root folder: it has a file table that reaches past the end of the file", {}},
      {"names outside, not plain, and good ones around them",
       [] {
         RootLayout root;
         root.good_file("before.txt", "one");
         // With no readable name, the listing calls the entry by its place in the table, counted
         // from 1: the second row becomes "(file 2)". The next row's name can be read, so it is
         // kept beside its error.
         root.record_file(90000, 0, 0, 0);
         root.good_file("../up.txt", "two");
         root.good_file("after.txt", "three");
         return root.finish();
       },
       "",
       {{"before.txt", ""},
        {"(file 2)", "its name lies outside the file or has no terminating zero"},
        {"../up.txt", "its name is not a plain file or folder name"},
        {"after.txt", ""}}},
      {"data past the end, RefPack headers cut short or too large",
       [] {
         RootLayout root;
         // The data offset alone is valid; it is the length of 1,048,576 bytes that runs past the
         // end. A check of the offset only would let this row through.
         root.record_file(root.writer.append_name("far.bin"), 24, 1u << 20, 1u << 20);
         // Sizes of 2 and 50 differ, so the row is read as RefPack, and its two bytes end before
         // any command.
         root.record_file(root.writer.append_name("cut.bin"), root.writer.append(Bytes{0x10, 0xFB}), 2, 50);
         // The stream's header says 100 where the row allows 60. Only this direction is an error:
         // a header that announces less than the row is accepted, as short.bin shows in the
         // unpacking test below.
         const Bytes big = RefpackWriter(100).stop().bytes();
         root.record_file(root.writer.append_name("big.bin"), root.writer.append(big),
                          static_cast<std::uint32_t>(big.size()), 60);
         root.good_file("fine.txt", "fine");
         return root.finish();
       },
       "",
       {{"far.bin", "its data reaches past the end of the file"},
        {"cut.bin", "its RefPack stream is damaged: it runs past its stored bytes without a stop command"},
        {"big.bin", "its RefPack header announces 100 bytes, more than its unpacked size of 60"},
        {"fine.txt", ""}}},
      {"folders: outside, back to an ancestor, reusing a record, then a good one",
       [] {
         RootLayout root;
         const std::uint32_t inner_name = root.writer.append_name("inner.txt");
         const std::uint32_t inner_data = root.writer.append(bytes_of("in"));
         const std::uint32_t inner_table = root.writer.reserve(16);
         root.writer.put_file_entry(inner_table, inner_name, inner_data, 2, 2);
         // Two names, "first" and "again", lead to this one record. The one listed first keeps it
         // and the later one is refused, which also keeps its files from being listed twice.
         const std::uint32_t shared = root.folder_record(inner_table, 1);
         // "loop/" holds one file and a subfolder that leads back to the root,
         // whose record is the last one the layout appends.
         const std::uint32_t back_table = root.writer.reserve(8);
         // This folder uses the same file table as the shared record but has a record of its own.
         // Sharing a table is allowed, so loop/inner.txt is listed without an error.
         const std::uint32_t loop = root.folder_record(inner_table, 1, back_table, 1);
         root.folders.push_back({root.writer.append_name("gone"), 1u << 24});
         root.folders.push_back({root.writer.append_name("first"), shared});
         root.folders.push_back({root.writer.append_name("again"), shared});
         root.folders.push_back({root.writer.append_name("loop"), loop});
         // The name has to be in the image before finish() runs; appended later, it would take the
         // place of the root's record at the end.
         const std::uint32_t back_name = root.writer.append_name("back");
         root.finish();
         // The root's record is the last one finish() appended.
         const auto root_offset = static_cast<std::uint32_t>(root.writer.bytes().size() - 16);
         // The row was reserved earlier because the record of "loop" needed the table's offset,
         // and it can be filled only now that the root's own offset is known. Each of the two
         // records needs the other's place, so one has to be patched.
         root.writer.put_subfolder_entry(back_table, back_name, root_offset);
         return root.writer.bytes();
       },
       "",
       {{"gone/", "its folder record lies outside the file"},
        {"first/", ""},
        {"first/inner.txt", ""},
        {"again/", "it reuses the folder record of another folder"},
        {"loop/", ""},
        {"loop/inner.txt", ""},
        {"loop/back/", "it leads back to one of its own ancestors"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes image = c.build();  // outlives the entries, whose data lie in it
    std::vector<grimkit::ArchiveEntry> entries;
    std::string error;
    const bool listed = grimkit::list_archive(image, entries, error);
    EXPECT_EQ(listed, c.archive_error.empty());
    if (!listed) {
      EXPECT_EQ(error, c.archive_error);
      EXPECT_TRUE(entries.empty());
      continue;
    }
    EXPECT_EQ(paths_and_errors(entries), c.listed);
    for (const auto& entry : entries) {
      // Folders have no bytes to unpack, so only damaged files go on to the checks below.
      if (entry.error.empty() || entry.folder) continue;
      EXPECT_TRUE(entry.data.empty()) << entry.path;
      std::vector<std::uint8_t> bytes;
      std::string unpack_error;
      // Unpacking a damaged file must fail with the very error the listing gave, so a caller that
      // skips the check of entry.error still gets the reason.
      EXPECT_FALSE(grimkit::unpack_archive_entry(entry, bytes, unpack_error));
      EXPECT_EQ(unpack_error, entry.error);
    }
  }
}

// A chain of folders, each the only subfolder of the one before.
Bytes nested_folders(unsigned levels) {
  // Built from the inside out, since a subfolder row needs the offset of a record that already
  // exists. One level makes two records: the empty innermost folder and the root that leads to it.
  // Every row reuses the one name "d".
  ArchiveWriter writer;
  const std::uint32_t name = writer.append_name("d");
  std::uint32_t inner = writer.add_folder(0, 0, 0, 0);
  for (unsigned level = 0; level < levels; ++level) {
    const std::uint32_t table = writer.reserve(8);
    writer.put_subfolder_entry(table, name, inner);
    inner = writer.add_folder(0, table, 0, 1);
  }
  // After the last round `inner` is the outermost record, and it becomes the root, which is not
  // counted among the levels.
  writer.set_root(inner);
  return writer.bytes();
}

TEST(ArchiveList, FoldersNestAt256LevelsAtMost) {
  // 256 is the deepest chain without an error, and 257 adds the first folder past it.
  for (const unsigned levels : {256u, 257u}) {
    const Bytes image = nested_folders(levels);
    std::vector<grimkit::ArchiveEntry> entries;
    std::string error;
    ASSERT_TRUE(grimkit::list_archive(image, entries, error)) << error;
    // The folder that lies too deep still gets its entry, so the count equals the levels in both
    // runs. Index 255 is level 256, the last one allowed.
    ASSERT_EQ(entries.size(), levels);
    EXPECT_EQ(entries[255].error, "");
    if (levels == 257) {
      EXPECT_EQ(entries[256].error, "it lies more than 256 levels deep");
    }
    std::string deepest;
    for (unsigned k = 0; k < levels; ++k) deepest += "d/";
    // The refused folder keeps its full path too, with one "d/" for each level.
    EXPECT_EQ(entries.back().path, deepest);
  }
}

TEST(ArchiveList, TablesSharedByManyFoldersRunOutOfTheEntryBound) {
  // Three folder records share one table of 100 file entries: the image has
  // room for fewer than 300 entries (one per 8 bytes), so the third is refused.
  ArchiveWriter writer;
  const std::uint32_t name = writer.append_name("f");
  const std::uint32_t table = writer.reserve(16 * 100);
  // All the rows share one name and hold no data, so the image stays small and only the number of
  // rows counts.
  for (std::uint32_t k = 0; k < 100; ++k) writer.put_file_entry(table + 16 * k, name, 0, 0, 0);
  const std::uint32_t subfolders = writer.reserve(8 * 3);
  for (std::uint32_t k = 0; k < 3; ++k)
    writer.put_subfolder_entry(subfolders + 8 * k, writer.append_name(std::string(1, static_cast<char>('a' + k))),
                               writer.add_folder(table, 0, 100, 0));
  writer.set_root(writer.add_folder(0, subfolders, 0, 3));
  // These two limits keep the case meaningful if the builder's layout changes. Three folders and
  // two tables of 100 files need 203 entries, which must fit; the third table would bring the
  // total to 303, which must not.
  ASSERT_LT(writer.bytes().size() / 8, 300u);
  ASSERT_GE(writer.bytes().size() / 8, 203u);

  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  ASSERT_TRUE(grimkit::list_archive(writer.bytes(), entries, error)) << error;
  // The entries run a/ at 0, its files at 1 to 100, b/ at 101, its files at 102 to 201, and c/ at
  // 202. The refused folder is listed with its error and none of its files.
  ASSERT_EQ(entries.size(), 3u + 200u);
  EXPECT_EQ(entries[0].path, "a/");
  EXPECT_EQ(entries[101].path, "b/");
  EXPECT_EQ(entries[202].path, "c/");
  EXPECT_EQ(entries[202].error, "it has tables that hold more entries than the file has room for");
}

TEST(ArchiveList, UnpackingRefusesADamagedStreamAndZeroFillsAShortOne) {
  RootLayout root;
  // Copies from before the first byte.
  const Bytes far = RefpackWriter(8).copy2("", 3, 5).stop().bytes();
  // The row's unpacked size of 20 leaves room for the 8 bytes the header announces, so the size
  // check has nothing to object to and the copy itself has to be caught.
  root.record_file(root.writer.append_name("far.bin"), root.writer.append(far),
                   static_cast<std::uint32_t>(far.size()), 20);
  // Announces 6 bytes and stops after 2: the file holds them and 4 zeros.
  const Bytes short_stream = RefpackWriter(6).stop("ab").bytes();
  // The row says 9 bytes and the stream's header 6, so that the test can tell which of the two
  // numbers ends up where.
  root.record_file(root.writer.append_name("short.bin"), root.writer.append(short_stream),
                   static_cast<std::uint32_t>(short_stream.size()), 9);
  // The entries' data lie in the image, which must outlive them.
  const Bytes image = root.finish();
  std::vector<grimkit::ArchiveEntry> entries;
  std::string error;
  ASSERT_TRUE(grimkit::list_archive(image, entries, error));
  ASSERT_EQ(entries.size(), 2u);

  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(grimkit::unpack_archive_entry(entries[0], bytes, error));
  EXPECT_EQ(error, "its RefPack stream is damaged: it copies from before the start of the entry");

  // The header's 6 becomes the entry's size, and the row's 9 is kept apart as declared_size.
  EXPECT_EQ(entries[1].size, 6u);
  EXPECT_EQ(entries[1].declared_size, 9u);
  ASSERT_TRUE(grimkit::unpack_archive_entry(entries[1], bytes, error)) << error;
  // Two bytes from the stream and four zeros make the 6 of the header; nothing is padded up to the
  // 9 of the row.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 0, 0, 0, 0}));
}

namespace sf = soundsift::fixtures;

TEST(BankList, NamesOrderAndDataOfBothLayouts) {
  for (const auto layout : {sf::Layout::InlineHeaders, sf::Layout::HeaderTable}) {
    sf::BankPlan plan;
    plan.layout = layout;
    // Even with reversed and gap set, the listing has to follow the order of plan.entries.
    plan.reversed = true;
    plan.gap = 3;
    // Among the rows are a name of 16 characters, an entry with no data and a name that is not
    // valid UTF-8. Each has its own sample rate, so a header matched with the wrong entry would
    // show.
    plan.entries = {
        {.name = "BOOM.VAG", .formatCode = sf::kVag, .sampleRate = 22050, .data = sf::patterned(64, 1)},
        {.name = "SIXTEENCHARSNAME", .formatCode = sf::kMp2, .sampleRate = 48000, .data = sf::patterned(10, 2)},
        {.name = "A.1", .formatCode = sf::kMp2Alt, .sampleRate = 32000, .data = {}},
        {.name = "\xE9t\xE9", .formatCode = sf::kVag, .sampleRate = 8000, .data = sf::patterned(5, 3)},
    };
    // Kept in a local for the whole round, because the data of the entries lie in its bytes.
    const sf::Bank bank = sf::build_bank(plan);
    sdt::BankLayout found{};
    std::vector<grimkit::BankEntry> entries;
    std::string error;
    ASSERT_TRUE(grimkit::list_bank(bank.bytes, found, entries, error)) << error;
    EXPECT_EQ(found, layout == sf::Layout::InlineHeaders ? sdt::BankLayout::InlineHeaders
                                                         : sdt::BankLayout::HeaderTable);
    ASSERT_EQ(entries.size(), plan.entries.size());
    // The name is listed without its extension: "BOOM.VAG" gives "BOOM" and "A.1" gives "A". A
    // name with no dot stays whole, and bytes outside ASCII pass through unchanged.
    const std::vector<std::string> names = {"BOOM", "SIXTEENCHARSNAME", "A", "\xE9t\xE9"};
    for (std::size_t k = 0; k < entries.size(); ++k) {
      SCOPED_TRACE(names[k]);
      EXPECT_EQ(entries[k].name, names[k]);
      EXPECT_EQ(entries[k].file_name, sf::expected_file_name(plan.entries[k]));
      // Two format codes, kMp2 and kMp2Alt, must both come out as not VAG.
      EXPECT_EQ(entries[k].vag, plan.entries[k].formatCode == sf::kVag);
      EXPECT_EQ(entries[k].rate, plan.entries[k].sampleRate);
      EXPECT_EQ(Bytes(entries[k].data.begin(), entries[k].data.end()), plan.entries[k].data);
      EXPECT_EQ(entries[k].error, "");
    }
  }
}

// Works like DamagedArchive: a bank_error that is not empty means the whole bank is refused and
// `listed` is not looked at.
struct DamagedBank {
  const char* what;
  std::function<Bytes()> build;
  std::string bank_error;
  Listed listed;  // name and error of each entry
};

TEST(BankList, DamagedBanksAndEntries) {
  const sf::Entry good{.name = "GOOD", .data = sf::patterned(32, 4)};
  const sf::Entry other{.name = "OTHER", .formatCode = sf::kMp2, .data = sf::patterned(8, 5)};
  const auto bank_of = [](sf::Layout layout, std::vector<sf::Entry> entries) {
    return sf::build_bank({.layout = layout, .entries = std::move(entries)});
  };
  // The builders capture by reference and run only in the loop below, which works because good,
  // other and bank_of live until the test ends.
  const std::vector<DamagedBank> cases = {
      {"no bank", [] { return bytes_of("RIFF....WAVE"); }, "not an SDT sound bank", {}},
      {"header table cut short",
       [&] {
         Bytes bytes = bank_of(sf::Layout::HeaderTable, {good, other}).bytes;
         // The 62 bytes left hold 12 before the headers, one header of 40 and 10 bytes of the
         // next. The whole bank is refused, although its first header could still be read.
         bytes.resize(4 + 8 + 40 + 10);  // the first header is whole, the second is not
         return bytes;
       },
       "damaged bank: its header table of 2 entries reaches past the end of the file", {}},
      {"offset table cut short",
       [&] {
         Bytes bytes = bank_of(sf::Layout::InlineHeaders, {good}).bytes;
         // The count is the first 32-bit value and each offset takes 4 bytes, so 5000 entries
         // would need a table of 20,000 bytes.
         sf::set_u32(bytes, 0, 5000);  // 5000 inline entries, offset 0 still the first header's
         return bytes;
       },
       "damaged bank: its offset table of 5000 entries reaches past the end of the file", {}},
      {"inline header outside, data too long, unknown format, good ones around them",
       [&] {
         sf::Entry unknown = other;
         unknown.name = "ODD.X";
         unknown.formatCode = 0x8011;
         sf::Entry long_data = good;
         long_data.name = "LONG";
         // Only the size the header states is changed; the sound itself is still the 32 bytes
         // copied from `good`.
         long_data.dataSize = 100000;
         sf::Bank bank = bank_of(sf::Layout::InlineHeaders, {good, other, unknown, long_data, other});
         // The offsets follow the 4-byte count, so the second one lies at 8. The name is in the
         // header that can no longer be reached, which is why the entry is listed as "(entry 2)".
         sf::set_u32(bank.bytes, 4 + 4 * 1, 77777);  // the second entry's header
         return bank.bytes;
       },
       "",
       {{"GOOD", ""},
        {"(entry 2)", "its 40-byte header at offset 77777 lies outside the file"},
        {"ODD", "unknown sound format (field value: 0x8011)"},
        {"LONG", "its 100000 bytes of sound data reach past the end of the file"},
        {"OTHER", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bank = c.build();  // outlives the entries, whose data lie in it
    sdt::BankLayout layout{};
    std::vector<grimkit::BankEntry> entries;
    std::string error;
    const bool listed = grimkit::list_bank(bank, layout, entries, error);
    EXPECT_EQ(listed, c.bank_error.empty());
    if (!listed) {
      EXPECT_EQ(error, c.bank_error);
      EXPECT_TRUE(entries.empty());
      continue;
    }
    Listed got;
    for (const auto& entry : entries) {
      got.emplace_back(entry.name, entry.error);
      if (!entry.error.empty()) {
        // A damaged entry must offer no data, so a caller that overlooks the error cannot read
        // past the bank's end.
        EXPECT_TRUE(entry.data.empty()) << entry.name;
      }
    }
    EXPECT_EQ(got, c.listed);
  }
}

TEST(Detect, ByContentNeverByName) {
  const Bytes archive = unbaler::fixtures::build_archive(unbaler::fixtures::sample_tree());
  const Bytes bank = sf::build_bank({.entries = {{.name = "X", .data = sf::patterned(16, 1)}}}).bytes;
  // Kinds that are recognised stand next to near misses: the texture's letters in lower case, an
  // archive cut to 7 bytes, a bank cut to 8 and no bytes at all. Those must come out as unknown
  // rather than as a guess from a partial match.
  const struct {
    Bytes bytes;
    grimkit::FileKind kind;
  } cases[] = {
      {bytes_of("SHPS"), grimkit::FileKind::texture},
      {bytes_of("shps and more"), grimkit::FileKind::unknown},
      {archive, grimkit::FileKind::archive},
      {Bytes(archive.begin(), archive.begin() + 7), grimkit::FileKind::unknown},
      {bank, grimkit::FileKind::bank},
      {Bytes(bank.begin(), bank.begin() + 8), grimkit::FileKind::unknown},
      {{}, grimkit::FileKind::unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grimkit::detect_kind(c.bytes), c.kind) << std::string(c.bytes.begin(), c.bytes.end());
}

}  // namespace
