// The archive walk: the order in which a visitor learns of folders and files,
// every fault kind with its code, place and numbers, a visitor that goes on
// past faults or stops the walk, and the check of a stream's header.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "lnk/walk.h"

namespace {

using unbaler::fixtures::ArchiveWriter;
using unbaler::fixtures::build_archive;
using unbaler::fixtures::Bytes;
using unbaler::fixtures::bytes_of;
using unbaler::fixtures::compressed_file;
using unbaler::fixtures::FixtureFolder;
using unbaler::fixtures::stored_file;
using lnk::FaultCode;
using lnk::FaultEntry;

// A fault as the walk reported it, its views copied.
struct SeenFault {
  // The fields stand in the order in which Recorder::fault fills them by position, so moving one
  // here means moving it there too.
  FaultCode code = FaultCode::none;
  // A case that leaves this out expects a fault of the header, a folder's record or its tables;
  // faults of a file or subfolder entry must set it.
  FaultEntry entry = FaultEntry::folder_record;
  std::string folder{};
  std::uint32_t index = 0;
  std::string name{};
  // What it points at depends on the code: a folder's record, a table, an entry's name or a file's
  // data, as the cases below spell out.
  std::size_t offset = 0;
  // Also read by code: the entries of a table, the stored bytes of a file or stream, the depth of
  // a folder nested too far, or the length of an image that is too short.
  std::uint64_t count = 0;
  std::uint32_t announced = 0;
  std::uint32_t unpacked = 0;  // of the file entry, for a file's faults
};

// Compares all nine fields, so whatever a case leaves at its default is checked as well: an unset
// folder demands the root's empty path, an unset index demands 0.
bool operator==(const SeenFault& a, const SeenFault& b) {
  return a.code == b.code && a.entry == b.entry && a.folder == b.folder && a.index == b.index && a.name == b.name &&
         a.offset == b.offset && a.count == b.count && a.announced == b.announced && a.unpacked == b.unpacked;
}

// gtest prints both sides of a failed EXPECT_EQ through this operator, which it finds because it
// stands in the same namespace as SeenFault.
std::ostream& operator<<(std::ostream& out, const SeenFault& f) {
  return out << "{code " << static_cast<int>(f.code) << ", entry " << static_cast<int>(f.entry) << ", folder \""
             << f.folder << "\", index " << f.index << ", name \"" << f.name << "\", offset " << f.offset
             << ", count " << f.count << ", announced " << f.announced << ", unpacked " << f.unpacked << "}";
}

// Writes down every call as one line; stops at the first fault unless told
// to go on, and at the call numbered `stop_at` (from 0) if there is one.
class Recorder final : public lnk::ArchiveVisitor {
 public:
  bool go_on_after_faults = false;
  // No call has the number -1, so the default lets the walk run to its end.
  int stop_at = -1;
  std::vector<std::string> events;
  std::vector<SeenFault> faults;

  bool enter_folder(const lnk::FolderStep& folder) override {
    return note("enter \"" + std::string(folder.path) + "\" depth " + std::to_string(folder.depth));
  }
  // A null record marks a folder that was entered but whose record could not be used; the word
  // "refused" keeps that apart from a normal leave in the expected lists.
  bool leave_folder(const lnk::FolderStep& folder, const lnk::FolderRecord* record) override {
    return note((record != nullptr ? "leave \"" : "refused \"") + std::string(folder.path) + "\"");
  }
  // The two numbers are the stored size and the unpacked size, so a file kept as it is shows the
  // same number twice.
  bool file(const lnk::FileStep& file) override {
    return note("file \"" + std::string(file.path) + "\" " + std::to_string(file.stored.size()) + "/" +
                std::to_string(file.size) + (file.refpack ? " refpack" : ""));
  }
  bool fault(const lnk::Fault& f) override {
    faults.push_back({f.code, f.entry, std::string(f.folder), f.index, std::string(f.name), f.offset, f.count,
                      f.announced, f.file.unpackedSize});
    // note() must come first: with the operands swapped, a visitor that stops at faults would
    // never write down the "fault" line that the tests look for.
    return note("fault") && go_on_after_faults;
  }

 private:
  // The call's number is the size after the push less one: with stop_at 0 the first push makes the
  // size 1, 1 - 1 equals 0, and the answer is false. The event is therefore kept even when it
  // stops the walk.
  bool note(std::string event) {
    events.push_back(std::move(event));
    return static_cast<int>(events.size()) - 1 != stop_at;
  }
};

TEST(ArchiveWalk, DepthFirstFilesBeforeSubfoldersWithTheirSizes) {
  Recorder recorder;
  // The image is a temporary that ends with this statement; the checks below can still run because
  // the recorder holds strings of its own.
  EXPECT_TRUE(lnk::walk_archive(build_archive(unbaler::fixtures::sample_tree()), recorder));
  EXPECT_TRUE(recorder.faults.empty());
  // Positions 2 and 6 are the two compressed files in the order of the list below; at() throws if
  // the walk gave fewer events, where [] would read past the end.
  const std::vector<std::string> poem_and_pattern = {recorder.events.at(2), recorder.events.at(6)};
  // The compressed entries' stored sizes depend on the fixture's compressor; their unpacked sizes do not.
  EXPECT_NE(poem_and_pattern[0].find("/145 refpack"), std::string::npos) << poem_and_pattern[0];
  EXPECT_NE(poem_and_pattern[1].find("/600 refpack"), std::string::npos) << poem_and_pattern[1];
  // A fixed text replaces both lines, so that the whole sequence can be compared although their
  // stored sizes may vary.
  recorder.events[2] = recorder.events[6] = "(compressed)";
  const std::vector<std::string> expected = {
      "enter \"\" depth 0",
      "file \"readme.txt\" 28/28",
      "(compressed)",
      "enter \"maps/\" depth 1",
      "file \"maps/level1.map\" 20/20",
      "enter \"maps/deeper/\" depth 2",
      "(compressed)",
      "file \"maps/deeper/empty.dat\" 0/0",
      "leave \"maps/deeper/\"",
      "leave \"maps/\"",
      "enter \"empty/\" depth 1",
      "leave \"empty/\"",
      "leave \"\"",
  };
  EXPECT_EQ(recorder.events, expected);
}

// An archive and the one fault its walk must report.
struct Built {
  Bytes image;
  SeenFault fault;
};

// Holds a function and not a finished image, so that each archive is built inside the test's loop,
// under the trace that names its case.
struct FaultCase {
  const char* label;
  std::function<Built()> build;
};

// A root folder with `files` file entries (their table right behind the
// record), each named by `name` and holding `data`.
struct RootFiles {
  ArchiveWriter w;
  std::uint32_t table = 0;
  // The table is reserved first because the root's record stores its offset. The count is widened
  // before it is multiplied by the 16 bytes of an entry.
  explicit RootFiles(std::uint32_t files) {
    table = w.reserve(16 * std::size_t{files});
    w.set_root(w.add_folder(table, 0, files, 0));
  }
  // Gives back the data's offset, so that a case can append the data inside the call and still
  // name the offset in the fault it expects.
  std::uint32_t file(std::uint32_t index, std::uint32_t name, std::uint32_t data, std::uint32_t stored,
                     std::uint32_t unpacked) {
    w.put_file_entry(table + 16 * index, name, data, stored, unpacked);
    return data;
  }
  // A good file "ok" at `index`.
  void good(std::uint32_t index) { file(index, w.append_name("ok"), w.append(bytes_of("x")), 1, 1); }
};

// Each image is meant to hold one fault, with the expected offsets taken from the writer or the
// fixture and not written out by hand where the layout decides them.
std::vector<FaultCase> fault_cases() {
  return {
      {"an image shorter than its header",
       [] {
         // The image has 10 bytes, which is the count expected.
         return Built{{'F', 'K', 'N', 'L', 0, 0, 0, 0, 1, 2},
                      {.code = FaultCode::header_too_short, .offset = 20, .count = 10}};
       }},
      {"a root record past the end",
       [] {
         ArchiveWriter w;
         w.set_root(1000);
         return Built{w.bytes(), {.code = FaultCode::record_outside, .offset = 1000}};
       }},
      {"a subfolder's record reaching past the end",
       [] {
         ArchiveWriter w;
         const std::uint32_t table = w.reserve(8);
         w.set_root(w.add_folder(0, table, 0, 1));
         const std::uint32_t name = w.append_name("sub");
         // Only the record's first 4 bytes exist. Its start lies inside the image, so a check of
         // the offset alone would let it through.
         const auto record = static_cast<std::uint32_t>(w.bytes().size() - 4);  // its 16 bytes reach past the end
         w.put_subfolder_entry(table, name, record);
         return Built{w.bytes(), {.code = FaultCode::record_outside, .folder = "sub/", .offset = record}};
       }},
      {"a folder that leads back to its ancestor",
       [] {
         std::uint32_t root = 0;
         // The fixture fills in the root record's offset, so this call has to be a statement of
         // its own before the offset is used.
         const Bytes image = unbaler::fixtures::ancestor_loop_archive(&root);
         return Built{image, {.code = FaultCode::ancestor, .folder = "loop/", .offset = root}};
       }},
      {"two folders sharing one record with entries",
       [] {
         std::uint32_t shared = 0;
         const Bytes image = unbaler::fixtures::shared_record_archive(&shared);
         // The fault names the second folder, "two/": the first visit to the record is in order,
         // and only the return to it is refused.
         return Built{image, {.code = FaultCode::reused, .folder = "two/", .offset = shared}};
       }},
      {"a file table past the end",
       [] {
         ArchiveWriter w;
         // The numbers are chosen to overflow: 16 * 0xFFFFFFFF + 40 cut to 32 bits is 24, a small
         // offset that a check in 32-bit arithmetic could take for a table's end inside the image.
         w.set_root(w.add_folder(40, 0, 0xFFFFFFFF, 0));
         return Built{w.bytes(), {.code = FaultCode::file_table_outside, .offset = 40, .count = 0xFFFFFFFF}};
       }},
      {"a subfolder table past the end",
       [] {
         ArchiveWriter w;
         // Here the table's start is already far outside, and one entry of 8 bytes ends at
         // 0xFFFFFFF8, so nothing wraps.
         w.set_root(w.add_folder(0, 0xFFFFFFF0, 0, 1));
         return Built{w.bytes(), {.code = FaultCode::subfolder_table_outside, .offset = 0xFFFFFFF0, .count = 1}};
       }},
      {"many records sharing one file table",
       [] {
         // 40 folders of the 4 files of one table: 200 entries in an image
         // that has room for one in every 8 bytes, far fewer.
         std::vector<std::uint32_t> records;
         const Bytes image = unbaler::fixtures::shared_table_archive(40, 4, &records);
         // The image holds the root's table of 40 entries of 8 bytes, so the quotient is at least
         // 40 and the subtraction cannot go below zero.
         std::uint64_t room = image.size() / 8 - 40;  // after the root's 40 entries
         std::uint32_t first_refused = 0;
         // Each folder uses up 4 entries of the room, so the count of folders that fit is also the
         // index of the first that does not: a room of 159 would admit d0 to d38 and refuse d39.
         for (; room >= 4; room -= 4) ++first_refused;
         return Built{image,
                      {.code = FaultCode::too_many_entries, .folder = "d" + std::to_string(first_refused) + "/",
                       .offset = records.at(first_refused), .count = 4}};
       }},
      {"a file name past the end, second in its folder",
       [] {
         RootFiles root(2);
         root.good(0);
         // The name cannot be read, so the expected fault has no name, while the entry's index and
         // unpacked size are still reported.
         root.file(1, 0xFFFF, root.w.append(bytes_of("y")), 1, 1);
         return Built{root.w.bytes(), {.code = FaultCode::name_outside, .entry = FaultEntry::file, .index = 1,
                                       .offset = 0xFFFF, .unpacked = 1}};
       }},
      {"a subfolder name without its zero",
       [] {
         ArchiveWriter w;
         const std::uint32_t table = w.reserve(8);
         w.set_root(w.add_folder(0, table, 0, 1));
         // Appended without a terminator, and it must stay the last thing in the image: any bytes
         // added behind it could supply the zero that is meant to be missing.
         const std::uint32_t name = w.append(bytes_of("unterminated"));
         w.put_subfolder_entry(table, name, 0);
         return Built{w.bytes(),
                      {.code = FaultCode::name_outside, .entry = FaultEntry::subfolder, .offset = name}};
       }},
      {"a file named ..",
       [] {
         RootFiles root(1);
         const std::uint32_t name = root.w.append_name("..");
         root.file(0, name, root.w.append(bytes_of("abc")), 3, 3);
         // This name can be read, so the fault carries it, and the offset is that of the name, not
         // of the data.
         return Built{root.w.bytes(), {.code = FaultCode::not_plain_name, .entry = FaultEntry::file, .name = "..",
                                       .offset = name, .unpacked = 3}};
       }},
      {"a subfolder named a:b below a good one",
       [] {
         FixtureFolder bad{"a:b", {}, {}};
         FixtureFolder good{"good", {stored_file("f", bytes_of("x"))}, {bad}};
         FixtureFolder root;
         root.folders.push_back(good);
         const Bytes image = build_archive(root);
         const std::string_view stored = "a:b";
         // The fixture does not tell where it put the name, so its offset is found by its bytes.
         // This needs "a:b" to occur nowhere earlier in the image.
         const auto name =
             static_cast<std::uint32_t>(std::search(image.begin(), image.end(), stored.begin(), stored.end()) -
                                        image.begin());
         // The folder is the one that holds the bad entry, "good/"; the refused name is not joined
         // to the path.
         return Built{image, {.code = FaultCode::not_plain_name, .entry = FaultEntry::subfolder,
                              .folder = "good/", .name = "a:b", .offset = name}};
       }},
      {"folders nested one level too deep",
       [] {
         ArchiveWriter w;
         const std::uint32_t name = w.append_name("d");
         std::uint32_t record = w.add_folder(0, 0, 0, 0);
         w.set_root(record);
         std::string path;
         std::uint32_t next = 0;
         // Runs kMaxFolderDepth + 1 times, each round hanging one more folder below the last, so
         // that only the final one is too deep.
         for (unsigned depth = 0; depth <= lnk::kMaxFolderDepth; ++depth) {
           const std::uint32_t table = w.reserve(8);
           next = w.add_folder(0, 0, 0, 0);
           // The parent's record was written before its table existed, so the table's offset (byte
           // 4) and the number of subfolders (byte 12) are filled in afterwards.
           w.put_u32(record + 4, table);
           w.put_u32(record + 12, 1);
           w.put_subfolder_entry(table, name, next);
           record = next;
           // The last round adds nothing, because the fault is reported in the parent of the
           // folder that is too deep.
           if (depth < lnk::kMaxFolderDepth) path += "d/";
         }
         return Built{w.bytes(), {.code = FaultCode::too_deep, .entry = FaultEntry::subfolder, .folder = path,
                                  .name = "d", .offset = next, .count = lnk::kMaxFolderDepth + 1}};
       }},
      {"data past the end, second in its folder",
       [] {
         RootFiles root(2);
         root.good(0);
         // The name is appended in a statement of its own because the order in which arguments are
         // evaluated is not fixed: were it to land behind the data, the fourth byte would exist
         // and there would be no fault.
         const std::uint32_t name = root.w.append_name("a.txt");
         const std::uint32_t data = root.file(1, name, root.w.append(bytes_of("abc")), 4, 4);  // the image's end
         return Built{root.w.bytes(), {.code = FaultCode::data_outside, .entry = FaultEntry::file, .index = 1,
                                       .name = "a.txt", .offset = data, .count = 4, .unpacked = 4}};
       }},
      {"a data size that wraps",
       [] {
         RootFiles root(1);
         // In 32 bits, data + 0xFFFFFFFF is data - 1, an offset inside the image, so an end
         // computed that way would look valid. The order of the two appends does not matter here,
         // as the size reaches past the end either way.
         const std::uint32_t data =
             root.file(0, root.w.append_name("a.txt"), root.w.append(bytes_of("abc")), 0xFFFFFFFF, 0xFFFFFFFF);
         return Built{root.w.bytes(), {.code = FaultCode::data_outside, .entry = FaultEntry::file, .name = "a.txt",
                                       .offset = data, .count = 0xFFFFFFFF, .unpacked = 0xFFFFFFFF}};
       }},
      {"a stream too short for its header",
       [] {
         RootFiles root(1);
         const std::uint32_t data = root.file(0, root.w.append_name("s"), root.w.append(Bytes{0x10, 0xFB}), 2, 9);
         return Built{root.w.bytes(), {.code = FaultCode::stream_header_cut, .entry = FaultEntry::file,
                                       .name = "s", .offset = data, .count = 2, .unpacked = 9}};
       }},
      {"a stream header announcing more than the unpacked size",
       [] {
         RootFiles root(1);
         // The three bytes after the first two are the announced size, highest byte first: 0, 0,
         // 100 is 100, more than the entry's 9.
         const Bytes stream = {0x10, 0xFB, 0, 0, 100, 0xFC};
         const std::uint32_t data = root.file(0, root.w.append_name("s"), root.w.append(stream), 6, 9);
         return Built{root.w.bytes(), {.code = FaultCode::stream_too_large, .entry = FaultEntry::file, .name = "s",
                                       .offset = data, .count = 6, .announced = 100, .unpacked = 9}};
       }},
  };
}

// The visitor stops at the first fault, so the walk must return false after exactly one report.
// The size is asserted, not just expected, because the next line reads element 0.
TEST(ArchiveWalk, EachFaultWithItsCodePlaceAndNumbers) {
  for (const FaultCase& c : fault_cases()) {
    SCOPED_TRACE(c.label);
    const Built built = c.build();
    Recorder recorder;
    EXPECT_FALSE(lnk::walk_archive(built.image, recorder));
    ASSERT_EQ(recorder.faults.size(), 1u);
    EXPECT_EQ(recorder.faults[0], built.fault);
    EXPECT_EQ(recorder.events.back(), "fault");  // nothing after a fault the visitor stops at
  }
}

// The walk returns true here although it met three faults: its result tells whether the visitor
// let it finish, not whether the archive was free of faults.
TEST(ArchiveWalk, AVisitorThatGoesOnSkipsOnlyWhatTheFaultConcerns) {
  // Root: a good file, a file whose data is missing, a good file, a folder
  // whose record lies outside, a folder named "..", and a good folder.
  ArchiveWriter w;
  const std::uint32_t files = w.reserve(16 * 3);
  const std::uint32_t subs = w.reserve(8 * 3);
  w.set_root(w.add_folder(files, subs, 3, 3));
  // All four files point at this one byte; sharing data is no fault, and only "b", which claims
  // 2000 bytes, runs past the end.
  const std::uint32_t data = w.append(bytes_of("x"));
  w.put_file_entry(files, w.append_name("a"), data, 1, 1);
  w.put_file_entry(files + 16, w.append_name("b"), data, 2000, 2000);
  w.put_file_entry(files + 32, w.append_name("c"), data, 1, 1);
  w.put_subfolder_entry(subs, w.append_name("lost"), 0xFFFFFF00);
  // The record is a good one, so the name alone is at fault.
  w.put_subfolder_entry(subs + 8, w.append_name(".."), w.add_folder(0, 0, 0, 0));
  const std::uint32_t inner = w.reserve(16);
  w.put_subfolder_entry(subs + 16, w.append_name("kept"), w.add_folder(inner, 0, 1, 0));
  w.put_file_entry(inner, w.append_name("in"), data, 1, 1);

  Recorder recorder;
  recorder.go_on_after_faults = true;
  EXPECT_TRUE(lnk::walk_archive(w.bytes(), recorder));
  // The two bad folders differ: "lost/" is entered before its record fails and so gets a closing
  // "refused" call, while ".." fails as an entry and gets neither an enter nor a leave.
  const std::vector<std::string> expected = {
      "enter \"\" depth 0", "file \"a\" 1/1",  "fault",          "file \"c\" 1/1",
      "enter \"lost/\" depth 1", "fault",     "refused \"lost/\"", "fault",
      "enter \"kept/\" depth 1", "file \"kept/in\" 1/1", "leave \"kept/\"", "leave \"\"",
  };
  EXPECT_EQ(recorder.events, expected);
  ASSERT_EQ(recorder.faults.size(), 3u);
  EXPECT_EQ(recorder.faults[0].code, FaultCode::data_outside);
  EXPECT_EQ(recorder.faults[1].code, FaultCode::record_outside);
  EXPECT_EQ(recorder.faults[1].folder, "lost/");
  EXPECT_EQ(recorder.faults[2].code, FaultCode::not_plain_name);
  // The index counts within the subfolder table, where ".." is second; the three files before it
  // do not count.
  EXPECT_EQ(recorder.faults[2].index, 1u);
}

// A first walk gives the full list of calls, then one walk for each of them stops there, the
// closing leave of the root included; even that last refusal must make the result false.
TEST(ArchiveWalk, AVisitorStopsTheWalkAtAnyCall) {
  const Bytes image = build_archive(unbaler::fixtures::sample_tree());
  Recorder whole;
  ASSERT_TRUE(lnk::walk_archive(image, whole));
  for (int stop = 0; stop < static_cast<int>(whole.events.size()); ++stop) {
    SCOPED_TRACE(stop);
    Recorder recorder;
    recorder.stop_at = stop;
    EXPECT_FALSE(lnk::walk_archive(image, recorder));
    // One more than `stop`, since the call that stops the walk is recorded too.
    const std::vector<std::string> before(whole.events.begin(), whole.events.begin() + stop + 1);
    EXPECT_EQ(recorder.events, before);
  }
}

TEST(ArchiveWalk, TheEntryBudgetIsOneEntryForEvery8Bytes) {
  // 40 folders and their 160 files: 200 entries, room for which takes 1,600 bytes.
  Bytes image = unbaler::fixtures::shared_table_archive(40, 4);
  // If the image were already longer, the resize below would cut it instead of padding it. The
  // zeros added at the end belong to no entry and only raise the budget.
  ASSERT_LT(image.size(), 1600u);
  image.resize(1600);
  Recorder enough;
  EXPECT_TRUE(lnk::walk_archive(image, enough));
  EXPECT_TRUE(enough.faults.empty());

  // 1599 / 8 is 199: the root's 40 entries and the 4 files of each of d0 to d38 make 196, and the
  // 4 of d39 would make 200.
  image.resize(1599);
  Recorder short_by_one;
  EXPECT_FALSE(lnk::walk_archive(image, short_by_one));
  ASSERT_EQ(short_by_one.faults.size(), 1u);
  EXPECT_EQ(short_by_one.faults[0].code, FaultCode::too_many_entries);
  EXPECT_EQ(short_by_one.faults[0].folder, "d39/");
}

// The counterpart of the "reused" case: both folders lead to the same record, but it has no files
// or subfolders, so a second visit adds no work and is allowed.
TEST(ArchiveWalk, ARecordWithoutEntriesMayBeShared) {
  ArchiveWriter w;
  const std::uint32_t subs = w.reserve(8 * 2);
  w.set_root(w.add_folder(0, subs, 0, 2));
  const std::uint32_t empty = w.add_folder(0, 0, 0, 0);
  w.put_subfolder_entry(subs, w.append_name("x"), empty);
  w.put_subfolder_entry(subs + 8, w.append_name("y"), empty);
  Recorder recorder;
  EXPECT_TRUE(lnk::walk_archive(w.bytes(), recorder));
  EXPECT_TRUE(recorder.faults.empty());
}

struct StreamCase {
  const char* label;
  Bytes stream;
  std::uint32_t unpacked;
  FaultCode code;
  // What check_stream must leave in its output: the size read from the header even when that is
  // too large, and 0 when the header is cut.
  std::uint32_t header_size;
};

TEST(ArchiveWalk, CheckStreamAgainstTheUnpackedSize) {
  // With 0x10 in front the size is in bytes 2 to 4, and five bytes are enough; with 0x11 three
  // bytes are skipped and it is in bytes 5 to 7, so 0, 1, 0 gives 256. A size equal to the
  // unpacked size passes.
  const StreamCase cases[] = {
      {"short header, size below", {0x10, 0xFB, 0, 0, 5, 0xFC}, 9, FaultCode::none, 5},
      {"short header, size equal", {0x10, 0xFB, 0, 0, 9}, 9, FaultCode::none, 9},
      {"short header, size above", {0x10, 0xFB, 0, 0, 10}, 9, FaultCode::stream_too_large, 10},
      {"long header", {0x11, 0xFB, 1, 2, 3, 0, 1, 0}, 300, FaultCode::none, 256},
      {"long header cut", {0x11, 0xFB, 1, 2, 3, 0, 1}, 300, FaultCode::stream_header_cut, 0},
      {"four bytes", {0x10, 0xFB, 0, 0}, 9, FaultCode::stream_header_cut, 0},
      {"nothing", {}, 9, FaultCode::stream_header_cut, 0},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A value that no case expects, so that the check below fails if check_stream returns without
    // setting it.
    std::uint32_t header_size = 12345;
    EXPECT_EQ(lnk::check_stream(c.stream, c.unpacked, header_size), c.code);
    EXPECT_EQ(header_size, c.header_size);
  }
}

}  // namespace
