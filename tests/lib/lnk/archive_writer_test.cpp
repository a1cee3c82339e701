// The archive writer against the extractor: every archive it writes is
// extracted by the built Unbaler program, and the tree that comes out must be
// the tree that went in. Archives written like an original keep the
// original's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "archive_builder.h"
#include "refpack_encoder.h"
#include "test_support.h"
#include "lnk/archive_writer.h"
#include "refpack/refpack.h"

namespace {

namespace fs = std::filesystem;
using lnk::PackFile;
using lnk::PackFolder;
using Bytes = std::vector<std::uint8_t>;

// A refusal as a failed check shows it: its code and its path.
std::string reason(const lnk::PackFault& fault) {
  return "fault " + std::to_string(static_cast<int>(fault.code)) + " at \"" + fault.path + "\"";
}

const lnk::PackEncoder kEncoder = [](std::span<const std::uint8_t> content, Bytes& stream) {
  if (content.size() > refpack::kRefpackMaxSize) return false;
  stream = unbaler::fixtures::refpack_compress(content);
  return true;
};

// What a folder on disk holds, in name order, as the writer takes it.
PackFolder tree_from_disk(const fs::path& folder) {
  PackFolder tree;
  std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (entry.is_directory()) {
      PackFolder sub = tree_from_disk(entry.path());
      sub.name = entry.path().filename().string();
      tree.folders.push_back(std::move(sub));
    } else {
      tree.files.push_back({entry.path().filename().string(), grim::test::read_file(entry.path())});
    }
  }
  return tree;
}

// Extracts `archive` with Unbaler into `dir`/VEZODUZA_extracted and returns that tree.
PackFolder extract(const grim::test::TempDir& dir, const Bytes& archive) {
  fs::remove_all(dir / "VEZODUZA_extracted");
  grim::test::write_file(dir / "a.LNK", archive);
  const auto run = grim::test::run_program(GRIM_PROGRAM_PATH, {"a.LNK"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return tree_from_disk(dir / "VEZODUZA_extracted");
}

// The same tree, every name and byte (the order of each folder is the writer's).
void expect_same_tree(const PackFolder& got, const PackFolder& want, const std::string& path = "") {
  ASSERT_EQ(got.files.size(), want.files.size()) << path;
  for (std::size_t i = 0; i < want.files.size(); ++i) {
    EXPECT_EQ(got.files[i].name, want.files[i].name) << path;
    EXPECT_TRUE(got.files[i].bytes == want.files[i].bytes) << path << want.files[i].name;
  }
  ASSERT_EQ(got.folders.size(), want.folders.size()) << path;
  for (std::size_t i = 0; i < want.folders.size(); ++i) {
    EXPECT_EQ(got.folders[i].name, want.folders[i].name) << path;
    expect_same_tree(got.folders[i], want.folders[i], path + want.folders[i].name + "/");
  }
}

void sort_tree(PackFolder& folder) {
  std::sort(folder.files.begin(), folder.files.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::sort(folder.folders.begin(), folder.folders.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (auto& sub : folder.folders) sort_tree(sub);
}

// A tree of every kind of file: empty, text that compresses, random bytes
// that do not, runs, with empty folders and folders several levels deep.
PackFolder generated_tree(unsigned files_per_folder, unsigned depth, std::mt19937& random) {
  PackFolder folder;
  for (unsigned i = 0; i < files_per_folder; ++i) {
    PackFile file{"f" + std::to_string(i) + ".bin", {}};
    const unsigned kind = random() % 4;
    const std::size_t size = kind == 0 ? 0 : random() % 3000;
    for (std::size_t b = 0; b < size; ++b) {
      if (kind == 1) file.bytes.push_back(static_cast<std::uint8_t>("level map data "[b % 15]));
      if (kind == 2) file.bytes.push_back(static_cast<std::uint8_t>(random()));
      if (kind == 3) file.bytes.push_back(static_cast<std::uint8_t>(b / 100));
    }
    folder.files.push_back(std::move(file));
  }
  if (depth > 0) {
    for (unsigned i = 0; i < 3; ++i) {
      PackFolder sub = generated_tree(files_per_folder, depth - 1, random);
      sub.name = "d" + std::to_string(i);
      folder.folders.push_back(std::move(sub));
    }
    folder.folders.push_back(PackFolder{"empty", {}, {}});
  }
  return folder;
}

TEST(ArchiveWriter, NewArchivesExtractToTheirTree) {
  std::mt19937 random(7);
  PackFolder tree = generated_tree(12, 4, random);  // 121 folders, 1,452 files
  sort_tree(tree);  // the order the extracted tree is read back in
  grim::test::TempDir dir;
  for (const bool compress : {true, false}) {
    Bytes archive;
    lnk::PackFault fault;
    ASSERT_TRUE(lnk::pack_archive(tree, compress ? kEncoder : lnk::PackEncoder(), archive, fault)) << reason(fault);
    expect_same_tree(extract(dir, archive), tree);
  }
}

TEST(ArchiveWriter, NewArchivesHoldEmptyTreesAndLargeFiles) {
  grim::test::TempDir dir;
  PackFolder empty_root;
  PackFolder big;  // past what one RefPack stream can announce: stored
  big.files.push_back({"big.bin", Bytes(refpack::kRefpackMaxSize + 10, 0x41)});
  big.files.push_back({"one", Bytes{1}});
  for (const PackFolder* tree : {&empty_root, &big}) {
    Bytes archive;
    lnk::PackFault fault;
    ASSERT_TRUE(lnk::pack_archive(*tree, kEncoder, archive, fault)) << reason(fault);
    expect_same_tree(extract(dir, archive), *tree);
  }
}

// Archives of the test builder, each extracted and written back like itself.
TEST(ArchiveWriter, AnUnchangedExtractionGivesTheOriginalByteForByte) {
  using namespace unbaler::fixtures;
  FixtureFolder long_headers;
  long_headers.files.push_back(compressed_file("a.txt", bytes_of("abcabcabcabcabcabcabcabc"), true));
  long_headers.folders.push_back({"sub", {stored_file("b", bytes_of("xyz"))}, {{"empty", {}, {}}}});
  const std::vector<Bytes> originals = {
      build_archive(sample_tree()),
      build_archive(long_headers),
      shared_data_archive(5, false, bytes_of("shared bytes"), 12),
      shared_data_archive(4, true, bytes_of("one name"), 8),  // four entries, one name
  };
  grim::test::TempDir dir;
  for (const Bytes& original : originals) {
    Bytes again;
    lnk::PackFault fault;
    ASSERT_TRUE(lnk::pack_archive_like(original, extract(dir, original), kEncoder, again, fault)) << reason(fault);
    EXPECT_TRUE(again == original);
  }
}

// Of several entries with one name the last is the file extraction leaves,
// so only its content decides whether the name was edited: the tree as
// extracted gives the original back, and the content of an earlier entry of
// the name is an edit of that name alone.
TEST(ArchiveWriter, OfEntriesSharingANameTheLastIsTheOneCompared) {
  using namespace unbaler::fixtures;
  const Bytes first = bytes_of("the first entry of the name, which extraction overwrites");
  const Bytes last = bytes_of("lastlastlastlastlastlastlastlastlast, left by the extraction");
  const Bytes kept = bytes_of("keptkeptkeptkeptkeptkeptkeptkept");
  struct Layout {
    const char* what;
    bool first_compressed;
    bool last_compressed;
  };
  const Layout layouts[] = {{"both stored", false, false},
                            {"both compressed", true, true},
                            {"the first compressed", true, false},
                            {"the last compressed", false, true}};
  grim::test::TempDir dir;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    auto file = [](const char* name, const Bytes& content, bool compressed) {
      return compressed ? compressed_file(name, content) : stored_file(name, content);
    };
    FixtureFolder root;
    root.files = {file("a", first, layout.first_compressed), compressed_file("b", kept),
                  file("a", last, layout.last_compressed)};
    root.folders.push_back({"sub", {file("a", first, layout.first_compressed)}, {}});
    const Bytes original = build_archive(root);

    const PackFolder extracted = extract(dir, original);
    ASSERT_EQ(extracted.files.size(), 2u);
    Bytes again;
    lnk::PackFault fault;
    ASSERT_TRUE(lnk::pack_archive_like(original, extracted, kEncoder, again, fault)) << reason(fault);
    EXPECT_TRUE(again == original);

    PackFolder edited = extracted;
    for (PackFile& f : edited.files)
      if (f.name == "a") f.bytes = first;
    Bytes result;
    ASSERT_TRUE(lnk::pack_archive_like(original, edited, kEncoder, result, fault)) << reason(fault);
    EXPECT_GT(result.size(), original.size());
    sort_tree(edited);
    expect_same_tree(extract(dir, result), edited);
  }
}

// Where `edited` differs from `original` within the original's length.
std::vector<std::size_t> changed_offsets(const Bytes& original, const Bytes& edited) {
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < original.size() && i < edited.size(); ++i)
    if (original[i] != edited[i]) changed.push_back(i);
  return changed;
}

TEST(ArchiveWriter, EditsTouchOnlyTheirOwnRecordsAndGoBehindTheOriginal) {
  std::mt19937 random(11);
  PackFolder tree = generated_tree(6, 2, random);
  Bytes original;
  lnk::PackFault fault;
  ASSERT_TRUE(lnk::pack_archive(tree, kEncoder, original, fault)) << reason(fault);

  struct Edit {
    const char* what;
    void (*apply)(PackFolder&);
    std::size_t most_changed;  // bytes of the original that may change
  };
  const Edit edits[] = {
      {"one file changed", [](PackFolder& t) { t.folders[1].files[2].bytes = {'n', 'e', 'w'}; }, 12},
      {"one file grown", [](PackFolder& t) { t.files[0].bytes.resize(5000, 'x'); }, 12},
      {"a file added", [](PackFolder& t) { t.folders[0].files.push_back({"zz.new", {1, 2, 3}}); }, 8},
      {"a file removed", [](PackFolder& t) { t.folders[2].folders[0].files.erase(t.folders[2].folders[0].files.begin()); }, 8},
      {"a folder added", [](PackFolder& t) { t.folders.push_back({"zz", {{"in", {9}}}, {{"deeper", {}, {}}}}); }, 8},
      {"a folder removed", [](PackFolder& t) { t.folders.erase(t.folders.begin()); }, 8},
      {"a file into an empty folder", [](PackFolder& t) { t.folders[0].folders.back().files.push_back({"x", {7}}); }, 8},
  };
  grim::test::TempDir dir;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    PackFolder edited = tree;
    edit.apply(edited);
    Bytes result;
    ASSERT_TRUE(lnk::pack_archive_like(original, edited, kEncoder, result, fault)) << reason(fault);
    EXPECT_GT(result.size(), original.size());
    const auto changed = changed_offsets(original, result);
    EXPECT_LE(changed.size(), edit.most_changed);
    if (!changed.empty()) {
      EXPECT_LT(changed.back() - changed.front(), 16u);  // one record
    }
    sort_tree(edited);
    expect_same_tree(extract(dir, result), edited);
  }
}

TEST(ArchiveWriter, RefusesTreesUnbalerWouldRefuseAndDamagedOriginals) {
  struct Case {
    const char* what;
    PackFolder tree;
    lnk::PackFaultCode code;
    std::string path;
  };
  PackFolder deep;
  PackFolder* level = &deep;
  std::string deepest;
  for (unsigned i = 0; i <= lnk::kMaxFolderDepth; ++i) {
    level->folders.push_back({"d", {}, {}});
    level = &level->folders.back();
    deepest += "d/";
  }
  using Code = lnk::PackFaultCode;
  const Case cases[] = {
      {"dot dot", {"", {{"..", {}}}, {}}, Code::not_plain_name, ".."},
      {"separator", {"", {}, {{"a", {{"b\\c", {}}}, {}}}}, Code::not_plain_name, "a/b\\c"},
      {"device", {"", {{"nul.txt", {}}}, {}}, Code::not_plain_name, "nul.txt"},
      {"control byte", {"", {{"a\x01", {}}}, {}}, Code::not_plain_name, "a\x01"},
      {"two of a name", {"", {{"x", {}}}, {{"x", {}, {}}}}, Code::same_name, "x"},
      {"too deep", deep, Code::too_deep, deepest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive;
    lnk::PackFault fault;
    EXPECT_FALSE(lnk::pack_archive(c.tree, kEncoder, archive, fault));
    EXPECT_EQ(fault.code, c.code);
    EXPECT_EQ(fault.path, c.path);
  }

  Bytes original;
  lnk::PackFault fault;
  ASSERT_TRUE(lnk::pack_archive({"", {{"a", {1, 2, 3}}}, {}}, kEncoder, original, fault));
  Bytes truncated(original.begin(), original.end() - 1);  // the last name loses its zero... or data
  Bytes not_archive = unbaler::fixtures::bytes_of("not an archive at all");
  for (const Bytes* bad : {&truncated, &not_archive}) {
    Bytes result;
    EXPECT_FALSE(lnk::pack_archive_like(*bad, {}, kEncoder, result, fault));
    EXPECT_EQ(fault.code, bad == &truncated ? Code::damaged_original : Code::not_an_archive);
  }
}

}  // namespace

namespace {

// A stream as long as the content or longer gains nothing and is not used:
// an entry whose stored size is its unpacked size reads as stored bytes, so
// the stream's bytes would come out in place of the content.
TEST(ArchiveWriter, StreamsNoShorterThanTheContentAreNotUsed) {
  const PackFolder tree{"", {{"a.txt", unbaler::fixtures::bytes_of("abcabcabcabcabcabcabcabc")}, {"b", {7}}}, {}};
  Bytes stored;
  lnk::PackFault fault;
  ASSERT_TRUE(lnk::pack_archive(tree, lnk::PackEncoder(), stored, fault)) << reason(fault);
  grim::test::TempDir dir;
  for (const std::size_t more : {0u, 1u}) {
    SCOPED_TRACE("stream " + std::to_string(more) + " bytes longer than the content");
    const lnk::PackEncoder encoder = [more](std::span<const std::uint8_t> content, Bytes& stream) {
      stream.assign(content.size() + more, 0xEE);
      return true;
    };
    Bytes archive;
    ASSERT_TRUE(lnk::pack_archive(tree, encoder, archive, fault)) << reason(fault);
    EXPECT_TRUE(archive == stored);
    expect_same_tree(extract(dir, archive), tree);
    Bytes like;
    PackFolder edited = tree;
    edited.files[0].bytes.push_back('x');
    ASSERT_TRUE(lnk::pack_archive_like(stored, edited, encoder, like, fault)) << reason(fault);
    expect_same_tree(extract(dir, like), edited);
  }
}

// Entries the original shares between folders are edited for one folder
// only: an empty record named by several subfolders, and one file table
// named by the records of several folders.
TEST(ArchiveWriter, AnEditOfASharedRecordOrTableStaysInItsFolder) {
  using unbaler::fixtures::ArchiveWriter;
  grim::test::TempDir dir;
  for (const std::uint32_t sharing : {2u, 3u}) {
    SCOPED_TRACE(std::to_string(sharing) + " folders sharing");
    ArchiveWriter w;
    const std::uint32_t subs = w.reserve(8 * std::size_t{sharing});
    w.set_root(w.add_folder(0, subs, 0, sharing));
    const std::uint32_t empty = w.add_folder(0, 0, 0, 0);
    for (std::uint32_t i = 0; i < sharing; ++i)
      w.put_subfolder_entry(subs + 8 * i, w.append_name("d" + std::to_string(i)), empty);
    const Bytes shared_record = w.bytes();
    const Bytes shared_table = unbaler::fixtures::shared_table_archive(sharing, 2);

    struct Edit {
      const char* what;
      const Bytes* original;
      void (*apply)(PackFolder&);
    };
    const Edit edits[] = {
        {"a file into one of the empty folders", &shared_record,
         [](PackFolder& t) { t.folders[0].files.push_back({"new", {1, 2, 3}}); }},
        {"a file into the last of the empty folders", &shared_record,
         [](PackFolder& t) { t.folders.back().files.push_back({"new", {4}}); }},
        // The root's table is made anew, so the moved folder's old entry stays as it was.
        {"a file into one of the empty folders and a folder beside them", &shared_record,
         [](PackFolder& t) {
           t.folders[0].files.push_back({"new", {5}});
           t.folders.push_back({"zz", {}, {}});
         }},
        {"a file of the shared table changed", &shared_table,
         [](PackFolder& t) { t.folders[0].files[0].bytes = {'c', 'h', 'a', 'n', 'g', 'e', 'd'}; }},
        {"a file of the shared table changed in the last folder", &shared_table,
         [](PackFolder& t) { t.folders.back().files[1].bytes = {'y'}; }},
    };
    for (const Edit& edit : edits) {
      SCOPED_TRACE(edit.what);
      PackFolder edited = extract(dir, *edit.original);
      ASSERT_EQ(edited.folders.size(), sharing);
      edit.apply(edited);
      Bytes result;
      lnk::PackFault fault;
      ASSERT_TRUE(lnk::pack_archive_like(*edit.original, edited, kEncoder, result, fault)) << reason(fault);
      // Of the original's bytes, one record or one table entry changes at most.
      const auto changed = changed_offsets(*edit.original, result);
      if (!changed.empty()) {
        EXPECT_LT(changed.back() - changed.front(), 16u);
      }
      sort_tree(edited);
      expect_same_tree(extract(dir, result), edited);
    }
  }
}

}  // namespace
