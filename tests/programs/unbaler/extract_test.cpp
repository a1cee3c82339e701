// The extraction walk in memory: order and contents of what it makes, the
// output root, the size rules of compressed entries, and damaged or hostile
// archives (each must stop with its message before making anything it should not).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/console.h"
#include "bytes/output_budget.h"
#include "extracted_tree.h"
#include "memory_tree.h"
#include "unbaler/extract.h"

namespace {

using namespace unbaler;
using namespace unbaler::fixtures;

struct Outcome {
  bool ok = false;
  std::string out;
  std::string err;
  grim::testing::MemoryTreeOpener sink;
};

// Extracts `image` into memory, with the output budget of its size unless
// the test gives one.
Outcome extract(const Bytes& image, const char* archive_path = "data/game.LNK",
                std::optional<std::uint64_t> output_limit = std::nullopt) {
  Outcome o;
  grim::CapturedConsole console;
  Extraction x(image, o.sink, console, output_limit.value_or(grim::output_budget_for(image.size())));
  o.ok = extract_archive(x, archive_path);
  o.out = console.out_text;
  o.err = console.err_text;
  return o;
}

const std::string kRoot = "data/VEZODUZA_extracted/";

TEST(Extract, WritesTheTreeDepthFirstFilesBeforeFolders) {
  const FixtureFolder tree = sample_tree();
  const Outcome o = extract(build_archive(tree));
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "Extracting the archive...\n");
  const std::vector<std::string> expected = {
      kRoot,
      kRoot + "readme.txt",
      kRoot + "poem.txt",
      kRoot + "maps/",
      kRoot + "maps/level1.map",
      kRoot + "maps/deeper/",
      kRoot + "maps/deeper/pattern.bin",
      kRoot + "maps/deeper/empty.dat",
      kRoot + "empty/",
  };
  EXPECT_EQ(made_in_order(o.sink), expected);
  EXPECT_EQ(file_at(o.sink, kRoot + "readme.txt"), bytes_of("Sample archive for Unbaler.\n"));
  EXPECT_EQ(file_at(o.sink, kRoot + "maps/deeper/empty.dat"), Bytes{});
  // The compressed entries really are compressed, and decode to their content.
  const FixtureFile& poem = tree.files[1];
  EXPECT_NE(poem.stored.size(), poem.unpacked_size);
  EXPECT_EQ(file_at(o.sink, kRoot + "poem.txt").size(), poem.unpacked_size);
  EXPECT_EQ(std::string(file_at(o.sink, kRoot + "poem.txt").begin(), file_at(o.sink, kRoot + "poem.txt").end())
                .substr(0, 23),
            "The bale is bound, the ");
  const Bytes& pattern = file_at(o.sink, kRoot + "maps/deeper/pattern.bin");
  ASSERT_EQ(pattern.size(), 600u);
  for (std::size_t i = 0; i < pattern.size(); ++i) ASSERT_EQ(pattern[i], (i * 7) % 13 + 'a') << i;
}

TEST(Extract, OutputRootGoesBesideTheArchive) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"games/data/levels.LNK", "games/data/VEZODUZA_extracted/"},
      {"levels.LNK", "VEZODUZA_extracted/"},
      {"games\\data\\levels.LNK", "games\\data\\VEZODUZA_extracted/"},
      {"games/data\\levels.LNK", "games/data\\VEZODUZA_extracted/"},
      {"games\\data/levels.LNK", "games\\data/VEZODUZA_extracted/"},
      {"/abs/levels.LNK", "/abs/VEZODUZA_extracted/"},
      {"/levels.LNK", "/VEZODUZA_extracted/"},
      {"dir/", "dir/VEZODUZA_extracted/"},
  };
  for (const auto& [archive, root] : cases) {
    grim::testing::MemoryTreeOpener sink;
    grim::CapturedConsole console;
    const Bytes image;
    Extraction x(image, sink, console);
    EXPECT_TRUE(set_output_root(x, archive.c_str()));
    EXPECT_EQ(x.outputPath, root) << archive;
    EXPECT_EQ(x.relativePath, root.size());
    EXPECT_EQ(folders_made(sink), std::vector<std::string>{root});
  }
}

TEST(Extract, EmptyRootMakesOnlyTheOutputRoot) {
  const Outcome o = extract(build_archive(FixtureFolder{}), "plain.LNK");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(made_in_order(o.sink), std::vector<std::string>{"VEZODUZA_extracted/"});
}

// An archive whose root holds the one file entry `name` with the given
// fields; `data` is appended and its offset used.
Bytes one_file(const std::string& name, const Bytes& data, std::uint32_t stored, std::uint32_t unpacked) {
  ArchiveWriter w;
  const std::uint32_t table = w.reserve(16);
  w.set_root(w.add_folder(table, 0, 1, 0));
  const std::uint32_t n = w.append_name(name);
  w.put_file_entry(table, n, w.append(data), stored, unpacked);
  return w.bytes();
}

Bytes one_file(const std::string& name, const Bytes& stream, std::uint32_t unpacked) {
  return one_file(name, stream, static_cast<std::uint32_t>(stream.size()), unpacked);
}

std::string mismatch_warning(const std::string& path, unsigned stored, unsigned consumed, unsigned unpacked,
                             unsigned header) {
  char text[512];
  std::snprintf(text, sizeof text,
                "\nWARNING: # of processed bytes mismatch for %s\n"
                "\tCompressed size reported in header:\t\t0x%08X\n"
                "\tActual # of compressed bytes processed:\t\t0x%08X\n"
                "\tUncompressed size reported in header:\t\t0x%08X\n"
                "\tUncompressed size reported in RefPack's header:\t0x%08X\n"
                "Saving it anyway (using size reported in RefPack's header)...\n\n",
                path.c_str(), stored, consumed, unpacked, header);
  return text;
}

TEST(Extract, CompressedEntrySizes) {
  // Header announces fewer bytes than the entry: no warning, the file gets the header's size.
  Outcome o = extract(one_file("short.bin", RefpackWriter(3).stop("abc").bytes(), 10));
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(file_at(o.sink, kRoot + "short.bin"), bytes_of("abc"));

  // Stored bytes run on past the stop command: the warning, and the file anyway.
  Bytes stream = RefpackWriter(4).run("wxyz").stop().bytes();
  const auto consumed = static_cast<unsigned>(stream.size());
  stream.insert(stream.end(), {0xAB, 0xCD, 0xEF});
  o = extract(one_file("runs_on.bin", stream, 4));
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err, mismatch_warning("runs_on.bin", consumed + 3, consumed, 4, 4));
  EXPECT_EQ(file_at(o.sink, kRoot + "runs_on.bin"), bytes_of("wxyz"));

  // The commands make fewer bytes than the header says: the rest of the file is zero.
  o = extract(one_file("padded.bin", RefpackWriter(6).stop("ab").bytes(), 6));
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(file_at(o.sink, kRoot + "padded.bin"), Bytes({'a', 'b', 0, 0, 0, 0}));

  // The commands make more than the header says, within the entry: the header's size is written.
  o = extract(one_file("longer.bin", RefpackWriter(2).run("abcdefgh").stop().bytes(), 8));
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(file_at(o.sink, kRoot + "longer.bin"), bytes_of("ab"));

  // Equal sizes mean stored, whatever the bytes look like.
  const Bytes looks_compressed = RefpackWriter(1).stop("z").bytes();
  o = extract(one_file("raw.bin", looks_compressed, static_cast<std::uint32_t>(looks_compressed.size())));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(file_at(o.sink, kRoot + "raw.bin"), looks_compressed);
}

// Compressed entries one after another share one decode buffer: a short
// entry after a long one, a stream that makes fewer bytes than its header
// after one that filled the buffer, and a larger entry after both each get
// exactly their own bytes (zeros where the commands made nothing), never
// what an earlier entry left there.
TEST(Extract, CompressedEntriesInTurnGetOnlyTheirOwnBytes) {
  const Bytes long_text(5000, 'L');
  FixtureFolder root;
  root.files.push_back(compressed_file("1_long.txt", long_text));
  root.files.push_back(compressed_file("2_short.txt", bytes_of("short")));
  // Made by hand: a header of 40 bytes, commands that make 2.
  root.files.push_back({"3_padded.bin", RefpackWriter(40).stop("ab").bytes(), 40});
  Bytes larger(9000);
  for (std::size_t i = 0; i < larger.size(); ++i) larger[i] = static_cast<std::uint8_t>(i * 7 % 251);
  root.files.push_back(compressed_file("4_larger.bin", larger, true));
  const Outcome o = extract(build_archive(root));
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(file_at(o.sink, kRoot + "1_long.txt"), long_text);
  EXPECT_EQ(file_at(o.sink, kRoot + "2_short.txt"), bytes_of("short"));
  Bytes padded(40, 0);
  padded[0] = 'a';
  padded[1] = 'b';
  EXPECT_EQ(file_at(o.sink, kRoot + "3_padded.bin"), padded);
  EXPECT_EQ(file_at(o.sink, kRoot + "4_larger.bin"), larger);
}

struct HostileCase {
  const char* label;
  std::function<Bytes()> image;
  std::string message;
  std::vector<std::string> made;  // everything the walk made before it stopped
};

TEST(Extract, DamagedAndHostileArchivesStopWithTheirMessage) {
  const Bytes abc = bytes_of("abc");
  const std::vector<HostileCase> cases = {
      {"shorter than its header",
       [] { return Bytes({'F', 'K', 'N', 'L', 0, 0, 0, 0, 1, 2}); },
       "Damaged archive: the file is too short for its 24-byte header\n", {}},
      {"root record past the end",
       [] {
         ArchiveWriter w;
         w.set_root(1000);
         return w.bytes();
       },
       "Damaged archive: the folder record of the root folder lies outside the file\n", {}},
      {"root record reaching past the end",
       [] {
         ArchiveWriter w;
         w.reserve(8);
         w.set_root(24);
         return w.bytes();
       },
       "Damaged archive: the folder record of the root folder lies outside the file\n", {}},
      {"file table past the end",
       [] {
         ArchiveWriter w;
         w.set_root(w.add_folder(40, 0, 0xFFFFFFFF, 0));
         return w.bytes();
       },
       "Damaged archive: the file table of the root folder reaches past the end of the file\n", {kRoot}},
      {"subfolder table past the end",
       [] {
         ArchiveWriter w;
         w.set_root(w.add_folder(0, 0xFFFFFFF0, 0, 1));
         return w.bytes();
       },
       "Damaged archive: the subfolder table of the root folder reaches past the end of the file\n", {kRoot}},
      {"name past the end",
       [&] {
         Bytes image = one_file("a.txt", abc, 3, 3);
         image[24 + 0] = 0xFF;  // the entry's name offset
         return image;
       },
       "Damaged archive: an entry name in the root folder lies outside the file or has no terminating zero\n",
       {kRoot}},
      {"name without its zero",
       [] {
         ArchiveWriter w;
         const std::uint32_t table = w.reserve(16);
         w.set_root(w.add_folder(table, 0, 1, 0));
         const std::uint32_t name = w.append(bytes_of("unterminated"));
         w.put_file_entry(table, name, 0, 0, 0);
         return w.bytes();
       },
       "Damaged archive: an entry name in the root folder lies outside the file or has no terminating zero\n",
       {kRoot}},
      {"data past the end", [&] { return one_file("a.txt", abc, 4, 4); },
       "Damaged archive: the data of a.txt reaches past the end of the file\n", {kRoot}},
      {"data size that wraps", [&] { return one_file("a.txt", abc, 0xFFFFFFFF, 0xFFFFFFFF); },
       "Damaged archive: the data of a.txt reaches past the end of the file\n", {kRoot}},
      {"file named ..", [&] { return one_file("..", abc, 3, 3); },
       "Refusing to extract \"..\": it is not a plain file or folder name\n", {kRoot}},
      {"file name with a slash", [&] { return one_file("../escape.txt", abc, 3, 3); },
       "Refusing to extract \"../escape.txt\": it is not a plain file or folder name\n", {kRoot}},
      {"file name with a backslash", [&] { return one_file("..\\escape.txt", abc, 3, 3); },
       "Refusing to extract \"..\\escape.txt\": it is not a plain file or folder name\n", {kRoot}},
      {"absolute file name", [&] { return one_file("/tmp/escape.txt", abc, 3, 3); },
       "Refusing to extract \"/tmp/escape.txt\": it is not a plain file or folder name\n", {kRoot}},
      {"drive prefix", [&] { return one_file("C:escape.txt", abc, 3, 3); },
       "Refusing to extract \"C:escape.txt\": it is not a plain file or folder name\n", {kRoot}},
      {"empty name", [&] { return one_file("", abc, 3, 3); },
       "Refusing to extract \"\": it is not a plain file or folder name\n", {kRoot}},
      {"control characters shown escaped", [&] { return one_file("bad\x1b[2J", abc, 3, 3); },
       "Refusing to extract \"bad\\x1B[2J\": it is not a plain file or folder name\n", {kRoot}},
      {"subfolder named .. below a good one",
       [] {
         FixtureFolder root;
         FixtureFolder good;
         good.name = "good";
         FixtureFolder up;
         up.name = "..";
         up.files.push_back(stored_file("victim.txt", bytes_of("x")));
         good.folders.push_back(up);
         root.folders.push_back(good);
         return build_archive(root);
       },
       "Refusing to extract \"good/..\": it is not a plain file or folder name\n", {kRoot, kRoot + "good/"}},
      {"folder that leads back to an ancestor", [] { return ancestor_loop_archive(); },
       "Damaged archive: the folder loop/ leads back to one of its own ancestors\n", {kRoot, kRoot + "loop/"}},
      {"two folders sharing one record with entries", [] { return shared_record_archive(); },
       "Damaged archive: the folder two/ reuses the folder record of another folder\n",
       {kRoot, kRoot + "one/", kRoot + "one/f", kRoot + "two/"}},
      {"many records sharing one long file table", [] { return shared_table_archive(40, 4); },
       "", {}},  // checked below: stops with the entry budget
      {"damaged stream", [] { return one_file("broken.bin", Bytes({0x10, 0xFB, 0, 0, 9, 0xE0, 'a'}), 9); },
       "Damaged archive: the RefPack stream of broken.bin is damaged: it runs past its stored bytes without a "
       "stop command\n",
       {kRoot, kRoot + "broken.bin"}},
      {"stream header cut short", [] { return one_file("cut.bin", Bytes({0x11, 0xFB, 0, 0}), 9); },
       "Damaged archive: the RefPack stream of cut.bin is damaged: it runs past its stored bytes without a stop "
       "command\n",
       {kRoot}},
      {"stream writing past its entry",
       [] { return one_file("big.bin", RefpackWriter(4).run("abcdefgh").stop().bytes(), 4); },
       "Damaged archive: the RefPack stream of big.bin is damaged: it would write past the end of the entry\n",
       {kRoot, kRoot + "big.bin"}},
      {"stream copying from before its start",
       [] { return one_file("far.bin", RefpackWriter(4).copy2("a", 3, 2).stop().bytes(), 4); },
       "Damaged archive: the RefPack stream of far.bin is damaged: it copies from before the start of the entry\n",
       {kRoot, kRoot + "far.bin"}},
      {"stream header announcing more than the entry",
       [] { return one_file("claims.bin", RefpackWriter(100).stop("abc").bytes(), 3 + 7); },
       "Damaged archive: the RefPack header of claims.bin announces 100 bytes, more than its unpacked size of 10\n",
       {kRoot}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome o = extract(c.image());
    EXPECT_FALSE(o.ok);
    if (c.message.empty()) {
      EXPECT_NE(o.err.find("hold more entries than the file has room for"), std::string::npos) << o.err;
      continue;
    }
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(made_in_order(o.sink), c.made);
    // A file that was created before the fault stays behind empty.
    if (!c.made.empty() && c.made.back().back() != '/') {
      EXPECT_TRUE(file_at(o.sink, c.made.back()).empty());
    }
  }
}

// Thirty levels of two subfolder entries that point at one record would make
// 2^30 folders; the walk must refuse the sharing at once.
TEST(Extract, SharedRecordBombStaysCheap) {
  ArchiveWriter w;
  std::uint32_t below = w.add_folder(0, 0, 0, 0);
  for (int level = 0; level < 30; ++level) {
    const std::uint32_t table = w.reserve(16);
    const std::uint32_t record = w.add_folder(0, table, 0, 2);
    const std::uint32_t name = w.append_name("d");
    w.put_subfolder_entry(table, name, below);
    w.put_subfolder_entry(table + 8, name, below);
    below = record;
  }
  w.set_root(below);
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = extract(w.bytes());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.err.find("reuses the folder record of another folder"), std::string::npos) << o.err;
  EXPECT_LE(made_in_order(o.sink).size(), 40u);
}

TEST(Extract, EmptyRecordsMayBeShared) {
  ArchiveWriter w;
  const std::uint32_t table = w.reserve(16);
  w.set_root(w.add_folder(0, table, 0, 2));
  const std::uint32_t empty = w.add_folder(0, 0, 0, 0);
  w.put_subfolder_entry(table, w.append_name("a"), empty);
  w.put_subfolder_entry(table + 8, w.append_name("b"), empty);
  const Outcome o = extract(w.bytes());
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(made_in_order(o.sink), (std::vector<std::string>{kRoot, kRoot + "a/", kRoot + "b/"}));
}

// A chain of distinct records nested deeper than any real archive.
TEST(Extract, NestingIsLimited) {
  auto chain = [](unsigned depth) {
    ArchiveWriter w;
    std::uint32_t below = w.add_folder(0, 0, 0, 0);
    const std::uint32_t name = w.append_name("d");
    for (unsigned level = 0; level < depth; ++level) {
      const std::uint32_t table = w.reserve(8);
      const std::uint32_t record = w.add_folder(0, table, 0, 1);
      w.put_subfolder_entry(table, name, below);
      below = record;
    }
    w.set_root(below);
    return w.bytes();
  };
  const Outcome fits = extract(chain(lnk::kMaxFolderDepth));
  EXPECT_TRUE(fits.ok) << fits.err;
  EXPECT_EQ(folders_made(fits.sink).size(), lnk::kMaxFolderDepth + 1);
  const Outcome deep = extract(chain(lnk::kMaxFolderDepth + 1));
  EXPECT_FALSE(deep.ok);
  EXPECT_NE(deep.err.find("lies more than 256 levels deep"), std::string::npos) << deep.err;
  EXPECT_EQ(folders_made(deep.sink).size(), lnk::kMaxFolderDepth + 1);
}

// The 6-byte stream of the bombs: a header announcing 16,777,215 bytes and a stop command.
const Bytes kBombStream = RefpackWriter(0xFFFFFF).stop().bytes();

std::string budget_message(const std::string& entry, std::uint64_t limit) {
  return "Refusing to extract \"" + entry + "\": the archive would unpack to more than " + std::to_string(limit) +
         " bytes, more than any genuine archive of its size holds\n";
}

// Small forms of the two bombs: many entries sharing one stream that
// announces 0xFFFFFF bytes, with a name each and with one name for all. The
// run stops at the first entry that the budget cannot cover, before it makes
// that entry's file, and never writes past the budget.
TEST(Extract, SharedStreamBombsStopAtTheOutputBudget) {
  ASSERT_EQ(kBombStream.size(), 6u);
  const std::uint64_t limit = 3 * std::uint64_t{0xFFFFFF} + 1000;
  for (const bool one_name : {false, true}) {
    SCOPED_TRACE(one_name ? "one name for every entry" : "a name for each entry");
    const Bytes image = shared_data_archive(5000, one_name, kBombStream, 0xFFFFFF);
    CountingTree sink;
    grim::CapturedConsole console;
    Extraction x(image, sink, console, limit);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(extract_archive(x, "bomb.LNK"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(console.err_text, budget_message(one_name ? "same.bin" : "f3", limit));
    EXPECT_EQ(sink.files, 3u);  // the fourth entry is refused before its file is made
    EXPECT_EQ(sink.written, 3 * std::uint64_t{0xFFFFFF});
    EXPECT_LE(sink.written, limit);
    EXPECT_EQ(sink.names.size(), one_name ? 1u : 3u);
  }
}

// The budget of a run is the archive's own: a bomb of 5000 entries (80 KB)
// stops after about 1 GiB, whatever the entries announce in all (80 GB).
TEST(Extract, TheDefaultBudgetFollowsTheArchiveSize) {
  const Bytes image = shared_data_archive(5000, true, kBombStream, 0xFFFFFF);
  const std::uint64_t limit = grim::output_budget_for(image.size());
  CountingTree sink;
  grim::CapturedConsole console;
  Extraction x(image, sink, console);
  EXPECT_FALSE(extract_archive(x, "bomb.LNK"));
  EXPECT_EQ(x.budget.limit(), limit);
  EXPECT_EQ(console.err_text, budget_message("same.bin", limit));
  EXPECT_EQ(sink.files, limit / 0xFFFFFF);
  EXPECT_LE(sink.written, limit);
  EXPECT_GT(sink.written + 0xFFFFFF, limit);  // it went as far as the budget allows
}

// Decoding is charged by the buffer a stream may fill, so entries whose
// header announces nothing but whose shared stream decodes at length cannot
// keep the run busy without writing.
TEST(Extract, DecodingWorkIsChargedEvenWhenLittleIsWritten) {
  RefpackWriter w(0);
  for (int i = 0; i < 20; ++i) w.run(bytes_of(std::string(112, 'x')));
  const Bytes stream = w.stop().bytes();
  const std::uint64_t buffer = lnk::decode_buffer_size(0xFFFFFFFF, 0, static_cast<std::uint32_t>(stream.size()));
  ASSERT_GT(buffer, 2240u);
  const Outcome o = extract(shared_data_archive(100, false, stream, 0xFFFFFFFF), "data/game.LNK", 4 * buffer);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.err, budget_message("f4", 4 * buffer));
  EXPECT_EQ(o.sink.tree.files.size(), 4u);
  EXPECT_EQ(o.sink.tree.bytes_written, 0u);
}

// A packer may store identical files once: entries that share their data
// are genuine, and well below the budget they extract as before.
TEST(Extract, GenuineSharingStaysBelowTheBudget) {
  const Bytes text = bytes_of(std::string(5000, 'a') + "the same file, stored once");
  const Bytes stream = refpack_compress(text);
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "stored");
    const Bytes& data = compressed ? stream : text;
    const Outcome o = extract(shared_data_archive(300, false, data, static_cast<std::uint32_t>(text.size())));
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.sink.tree.files.size(), 300u);
    EXPECT_EQ(file_at(o.sink, kRoot + "f299"), text);
    EXPECT_EQ(o.sink.tree.bytes_written, 300 * text.size());
  }
  // Exactly at the budget is still fine; one byte less stops at the last entry.
  const Bytes image = shared_data_archive(10, false, text, static_cast<std::uint32_t>(text.size()));
  EXPECT_TRUE(extract(image, "data/game.LNK", 10 * text.size()).ok);
  const Outcome short_by_one = extract(image, "data/game.LNK", 10 * text.size() - 1);
  EXPECT_FALSE(short_by_one.ok);
  EXPECT_EQ(short_by_one.err, budget_message("f9", 10 * text.size() - 1));
}

// Names in messages show control bytes as \xNN; DEL (127) is a plain-name
// byte, so it can reach the mismatch warning and the create message.
TEST(Extract, NamesInMessagesShowControlBytesEscaped) {
  Bytes stream = RefpackWriter(4).run("wxyz").stop().bytes();
  stream.push_back(0);
  const Outcome o = extract(one_file("del\x7f.bin", stream, 4), "da\x1bta/game.LNK");
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err, mismatch_warning("del\\x7F.bin", 12, 11, 4, 4));
  EXPECT_EQ(o.sink.roots, std::vector<std::string>{"da\x1bta/VEZODUZA_extracted/"});
  EXPECT_EQ(o.sink.tree.files.count("del\x7f.bin"), 1u);  // the file keeps its name
}

}  // namespace
