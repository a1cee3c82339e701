// The bytes an archive's entries reference, and its compact form: what an
// edited copy leaves behind is counted exactly, and the compact archive holds
// the same entries, in the same order, with nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "lnk/archive_writer.h"
#include "lnk/references.h"
#include "lnk/walk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lnk::PackFile;
using lnk::PackFolder;
namespace fx = unbaler::fixtures;

Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

// Every entry the walk finds, in its order: a folder as its path, a file as
// its path and what it unpacks to; any fault as "fault".
class Contents final : public lnk::ArchiveVisitor {
 public:
  std::vector<std::pair<std::string, Bytes>> entries;
  bool enter_folder(const lnk::FolderStep& folder) override {
    entries.emplace_back(std::string(folder.path), Bytes{});
    return true;
  }
  bool leave_folder(const lnk::FolderStep&, const lnk::FolderRecord*) override { return true; }
  bool file(const lnk::FileStep& file) override {
    Bytes bytes;
    lnk::UnpackFault fault;
    if (!lnk::unpack_stored(file.stored, file.entry.unpackedSize, bytes, fault)) bytes = text("damaged");
    entries.emplace_back(std::string(file.path), std::move(bytes));
    return true;
  }
  bool fault(const lnk::Fault&) override {
    entries.emplace_back("fault", Bytes{});
    return true;
  }
};

std::vector<std::pair<std::string, Bytes>> contents(const Bytes& image) {
  Contents walk;
  lnk::walk_archive(image, walk);
  return walk.entries;
}

std::uint64_t unreferenced(const Bytes& image) {
  lnk::ArchiveReferences references;
  EXPECT_TRUE(lnk::archive_references(image, references));
  return lnk::unreferenced_bytes(references.ranges, image.size());
}

const lnk::PackEncoder kRunLengths = [](std::span<const std::uint8_t> content, Bytes& stream) {
  stream = fx::refpack_compress(content);
  return true;
};

PackFolder game_tree() {
  PackFolder root;
  root.files = {{"readme.txt", text("read me first")}, {"zeros.bin", Bytes(5000, 0)}, {"empty", {}}};
  PackFolder maps{"maps", {{"level1.map", Bytes(300, 7)}, {"level2.map", text("second level")}}, {}};
  maps.folders.push_back({"deep", {{"x.dat", text("x")}}, {}});
  root.folders.push_back(std::move(maps));
  root.folders.push_back({"hollow", {}, {}});
  return root;
}

Bytes packed(const PackFolder& tree) {
  Bytes archive;
  lnk::PackFault fault;
  EXPECT_TRUE(lnk::pack_archive(tree, kRunLengths, archive, fault));
  return archive;
}

Bytes packed_like(const Bytes& original, const PackFolder& tree) {
  Bytes archive;
  lnk::PackFault fault;
  EXPECT_TRUE(lnk::pack_archive_like(original, tree, kRunLengths, archive, fault));
  return archive;
}

// The compact form of `image`, checked: no byte unreferenced, the same
// entries in the same order, exactly the referenced bytes long.
Bytes expect_compacts(const Bytes& image) {
  Bytes compact;
  EXPECT_TRUE(lnk::compact_archive(image, compact));
  EXPECT_EQ(unreferenced(compact), 0u);
  EXPECT_EQ(contents(compact), contents(image));
  EXPECT_EQ(compact.size(), image.size() - unreferenced(image));
  return compact;
}

TEST(ArchiveReferences, ANewArchiveReferencesEveryByteAndIsItsOwnCompactForm) {
  for (const PackFolder& tree : {PackFolder{}, game_tree()}) {
    const Bytes archive = packed(tree);
    EXPECT_EQ(unreferenced(archive), 0u);
    EXPECT_EQ(expect_compacts(archive), archive);
  }
}

// What a pack like the game tree leaves behind after each kind of edit, and
// how many bytes of it no entry references: the old data of a replaced file,
// the old table of a folder whose set of files changed, and the name and
// data of a removed file.
TEST(ArchiveReferences, EditsLeaveExactlyTheOldBytesUnreferencedAndCompactingDropsThem) {
  const Bytes original = packed(game_tree());
  const std::uint64_t zeros_stored = fx::refpack_compress(Bytes(5000, 0)).size();
  struct Case {
    const char* edit;
    void (*change)(PackFolder&);
    std::uint64_t unreferenced;
  };
  const std::vector<Case> cases = {
      {"nothing", [](PackFolder&) {}, 0},
      {"a stored file replaced", [](PackFolder& t) { t.files[0].bytes = text("read me second"); }, 13},
      {"a compressed file replaced", [](PackFolder& t) { t.files[1].bytes = text("no zeros"); }, zeros_stored},
      // The root's table of three files gives way to one of two; the
      // removed file's name and data go with it.
      {"a file removed", [](PackFolder& t) { t.files.erase(t.files.begin()); }, 3 * 16 + 11 + 13},
      {"a file added", [](PackFolder& t) { t.files.push_back({"new.txt", text("new")}); }, 3 * 16},
      // The subfolder table of two entries becomes one of one; the folder,
      // its record and names go (nothing of it is shared).
      {"an empty folder removed", [](PackFolder& t) { t.folders.pop_back(); }, 2 * 8 + 7 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    PackFolder tree = game_tree();
    c.change(tree);
    const Bytes edited = packed_like(original, tree);
    EXPECT_EQ(unreferenced(edited), c.unreferenced);
    const Bytes compact = expect_compacts(edited);
    // The compact form is the edited tree, and a second edit cycle on it
    // leaves it as it is.
    EXPECT_EQ(contents(compact), contents(packed(tree)));
    EXPECT_EQ(packed_like(compact, tree), compact);
  }
}

// Bytes shared by several entries count once and stay shared; bytes no one
// points at, between records or behind the end, are counted and dropped.
TEST(ArchiveReferences, SharedBytesCountOnceAndGapsAnywhereAreCounted) {
  // Five entries of one name and one data; with names of their own, the
  // fixture's unused name "same.bin" is all that is left over.
  const Bytes shared = fx::shared_data_archive(5, true, text("one data for all"), 16);
  EXPECT_EQ(unreferenced(shared), 0u);
  EXPECT_EQ(expect_compacts(shared), shared);
  EXPECT_EQ(unreferenced(fx::shared_data_archive(5, false, text("one data for all"), 16)), 9u);

  fx::ArchiveWriter writer;
  writer.reserve(5);  // behind the header
  const std::uint32_t table = writer.reserve(2 * 16);
  const std::uint32_t subfolders = writer.reserve(8);
  writer.reserve(3);  // between the tables and the names
  const std::uint32_t name_a = writer.append_name("a");
  const std::uint32_t name_b = writer.append_name("b");
  const std::uint32_t folder_name = writer.append_name("sub");
  const std::uint32_t data = writer.append(text("0123456789"));
  writer.reserve(7);  // between the data and the subfolder's record
  const std::uint32_t sub = writer.add_folder(table, 0, 0, 0);  // an empty table anywhere
  // a: all ten bytes; b: the middle four, inside a's.
  writer.put_file_entry(table, name_a, data, 10, 10);
  writer.put_file_entry(table + 16, name_b, data + 3, 4, 4);
  writer.put_subfolder_entry(subfolders, folder_name, sub);
  writer.set_root(writer.add_folder(table, subfolders, 2, 1));
  Bytes image = writer.bytes();
  image.resize(image.size() + 11);  // behind the end
  EXPECT_EQ(unreferenced(image), 5u + 3 + 7 + 11);
  const Bytes compact = expect_compacts(image);
  EXPECT_EQ(contents(compact)[1], (std::pair<std::string, Bytes>{"a", text("0123456789")}));
  EXPECT_EQ(contents(compact)[2], (std::pair<std::string, Bytes>{"b", text("3456")}));
}

// The compact form is made in pieces of 1 MiB from the start of each kept
// range: a record whose offset fields cross from one piece into the next is
// renumbered whole, in memory as when the pieces are written out.
TEST(ArchiveReferences, FieldsThatCrossFromOnePieceIntoTheNextAreRenumberedWhole) {
  for (const std::size_t cross : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{6}}) {
    SCOPED_TRACE(cross);
    fx::ArchiveWriter writer;
    writer.reserve(10);  // unreferenced: everything behind moves 10 bytes
    const std::size_t kept_start = 24 + 10;
    const std::uint32_t data = writer.append(Bytes((std::size_t{1} << 20) - cross, 0x33));
    const std::uint32_t record = writer.reserve(16);  // its bytes cross the first piece's end
    ASSERT_EQ(record + cross, kept_start + (std::size_t{1} << 20));
    const std::uint32_t table = writer.reserve(16);
    writer.put_file_entry(table, writer.append_name("big.bin"), data, record - data, record - data);
    writer.put_u32(record, table);
    writer.put_u32(record + 8, 1);
    writer.set_root(record);
    const Bytes image = writer.bytes();
    EXPECT_EQ(unreferenced(image), 10u);
    std::vector<Bytes> pieces;
    ASSERT_TRUE(lnk::compact_archive(image, [&](std::span<const std::uint8_t> piece) {
      pieces.emplace_back(piece.begin(), piece.end());
      return true;
    }));
    Bytes joined;
    for (const Bytes& piece : pieces) {
      EXPECT_LE(piece.size(), std::size_t{1} << 20);
      joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, expect_compacts(image));
  }
  // A write that fails ends the compact form there.
  unsigned calls = 0;
  EXPECT_FALSE(lnk::compact_archive(packed(game_tree()), [&](std::span<const std::uint8_t>) { return ++calls > 5; }));
  EXPECT_EQ(calls, 1u);
}

TEST(ArchiveReferences, DamagedArchivesAreCountedButNeverCompacted) {
  fx::ArchiveWriter writer;
  const std::uint32_t table = writer.reserve(2 * 16);
  const std::uint32_t good = writer.append_name("good");
  const std::uint32_t bad = writer.append_name("bad");
  const std::uint32_t data = writer.append(text("data"));
  writer.put_file_entry(table, good, data, 4, 4);
  writer.put_file_entry(table + 16, bad, data + 2, 100, 100);  // past the end: only its first two bytes lie inside
  writer.set_root(writer.add_folder(table, 0, 2, 0));
  const Bytes image = writer.bytes();
  lnk::ArchiveReferences references;
  ASSERT_TRUE(lnk::archive_references(image, references));
  EXPECT_TRUE(references.damaged);
  EXPECT_EQ(lnk::unreferenced_bytes(references.ranges, image.size()), 0u);
  Bytes compact;
  EXPECT_FALSE(lnk::compact_archive(image, compact));

  // A header or root record that cannot be read references nothing at all.
  EXPECT_FALSE(lnk::archive_references(Bytes(20, 0), references));
  Bytes root_outside = Bytes(24, 0);
  root_outside[20] = 0xF0;
  EXPECT_FALSE(lnk::archive_references(root_outside, references));
  EXPECT_FALSE(lnk::compact_archive(root_outside, compact));
}

// A name that runs on into a record (its zero changed) would change with
// the record's renumbered offsets: there is no compact form of it.
TEST(ArchiveReferences, AFieldInsideANameOrDataHasNoCompactForm) {
  fx::ArchiveWriter writer;
  writer.reserve(8);  // unreferenced, so that renumbering changes every offset
  const std::uint32_t name = writer.append(text("long"));  // no zero: the record's first byte ends it
  const std::uint32_t record = writer.add_folder(0, 0, 0, 0);
  const std::uint32_t table = writer.reserve(8);
  writer.put_subfolder_entry(table, name, record);
  writer.set_root(writer.add_folder(0, table, 0, 1));
  Bytes image = writer.bytes();
  ASSERT_EQ(contents(image).size(), 2u);  // the root and its folder, whose name holds the record's bytes
  EXPECT_EQ(unreferenced(image), 8u);
  Bytes compact;
  EXPECT_FALSE(lnk::compact_archive(image, compact));
}

// Tables shared by many records multiply the entries; the walk allows one
// for every 8 bytes of the image, which padding gives the original and its
// compact form would lose.
TEST(ArchiveReferences, ACompactFormThatWouldNotWalkIsRefused) {
  Bytes image = fx::shared_table_archive(20, 20);
  image.resize(20 * 21 * 8 + 64);
  const auto entries = contents(image);
  ASSERT_EQ(entries.size(), 1u + 20 + 20 * 20);  // the root, its folders and their files
  ASSERT_EQ(std::count(entries.begin(), entries.end(), std::pair<std::string, Bytes>{"fault", {}}), 0);
  EXPECT_GT(unreferenced(image), 0u);
  Bytes compact;
  EXPECT_FALSE(lnk::compact_archive(image, compact));
}

// Any bytes at all, from archives with a few bytes changed at random: the
// ranges stay inside the image, sorted and apart; a compact form, when there
// is one, walks without a fault to the same entries and holds nothing else.
TEST(ArchiveReferences, ChangedBytesAnywhereNeverLeadOutsideTheImage) {
  PackFolder edited = game_tree();
  edited.files.erase(edited.files.begin());
  const std::vector<Bytes> starts = {packed(game_tree()), packed_like(packed(game_tree()), edited),
                                     fx::shared_data_archive(4, true, text("data"), 4),
                                     fx::shared_record_archive(), fx::ancestor_loop_archive()};
  std::mt19937 random(21);
  unsigned compacted = 0;
  for (unsigned round = 0; round < 3000; ++round) {
    Bytes image = starts[round % starts.size()];
    const unsigned changes = 1 + random() % 4;
    for (unsigned k = 0; k < changes; ++k) image[random() % image.size()] = static_cast<std::uint8_t>(random());
    if (round % 7 == 0) image.resize(random() % (image.size() + 1));
    lnk::ArchiveReferences references;
    if (!lnk::archive_references(image, references)) continue;
    std::uint64_t last_end = 0;
    for (std::size_t k = 0; k < references.ranges.size(); ++k) {
      const lnk::ByteRange& range = references.ranges[k];
      ASSERT_LT(range.begin, range.end);
      ASSERT_LE(range.end, image.size());
      if (k != 0) {
        ASSERT_GT(range.begin, last_end);
      }
      last_end = range.end;
    }
    Bytes compact;
    if (!lnk::compact_archive(image, compact)) continue;
    ++compacted;
    ASSERT_EQ(contents(compact), contents(image)) << round;
    ASSERT_EQ(unreferenced(compact), 0u) << round;
  }
  EXPECT_GT(compacted, 100u);  // the changes leave many archives whole
}

}  // namespace
