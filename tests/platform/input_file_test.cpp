/*
 * Checks reading by offset from memory and from disk, the identity of files, and the reading of a
 * whole source into a buffer. Memory and disk sources go through one shared table of reads, so
 * both must treat offsets and ends alike. The disk tests then cover what memory cannot show: files
 * cut after opening, inputs that are not regular files, system error texts, links and offsets
 * above 4 GiB. A small fake source that delivers too little drives the failure endings of the
 * whole read.
 */
#include "platform/input_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;
using grim::test::TempDir;

// The values wrap after 255, so in counting(300) byte 256 is 0 again. Below 257 bytes every value
// is different, and a read from the wrong offset shows.
Bytes counting(std::size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// A read of `length` bytes at `offset` and what it must give.
struct ReadCase {
  std::uint64_t offset;
  std::size_t length;
  // Bytes that read_at must return, limited by the end of the source: 10 bytes at offset 95 of 100
  // give 5.
  std::size_t delivered;
};

// Positions in a 100-byte source: sequential, backwards, across and past the end.
const ReadCase kReads[] = {
    {0, 10, 10}, {10, 10, 10}, {5, 3, 3}, {95, 10, 5}, {100, 1, 0}, {1000, 4, 0}, {0, 100, 100}, {99, 1, 1},
    {0, 0, 0},   {0xFFFFFFFFFFFFFFF0ull, 4, 0},
};

// Runs the whole table against one source, so reads also go backwards from earlier ones. The table
// is made for 100 bytes; another size would make its delivered counts wrong.
void check_reads(grim::ByteSource& source, const Bytes& bytes) {
  ASSERT_EQ(source.size(), bytes.size());
  for (const auto& c : kReads) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    // The filler 0xEE is 238, a value that counting(100) does not hold, so an untouched byte
    // cannot be mistaken for one that was read.
    Bytes into(c.length, 0xEE);
    EXPECT_EQ(source.read_at(c.offset, into), c.delivered);
    // Clamped to the size because an iterator beyond end() is undefined. Offset 1000 becomes
    // end(), and with 0 bytes delivered nothing is compared there.
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(c.offset, bytes.size()));
    EXPECT_TRUE(std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(c.delivered), begin));
    EXPECT_TRUE(std::all_of(into.begin() + static_cast<std::ptrdiff_t>(c.delivered), into.end(),
                            [](std::uint8_t b) { return b == 0xEE; }))
        << "nothing is written past what was delivered";
    // read_exact succeeds only for a full read, so a request for 0 bytes succeeds while 1 byte at
    // offset 100 fails.
    EXPECT_EQ(source.read_exact(c.offset, into), c.delivered == c.length);
  }
}

TEST(MemorySource, ReadsWhatItHoldsAndNoMore) {
  const Bytes bytes = counting(100);
  grim::MemorySource source(bytes);
  check_reads(source, bytes);
  grim::MemorySource empty({});
  Bytes one(1);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.read_at(0, one), 0u);
}

TEST(InputFile, ReadsAFileAtAnyOffsetAndSaysWhenItEndedEarly) {
  TempDir dir;
  const Bytes bytes = counting(100);
  grim::test::write_file(dir / "in.bin", bytes);
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
  check_reads(file, bytes);
  Bytes past(4);
  // Only bytes 98 and 99 are left of the 100, so a request for 4 is a short read and sets the
  // error text.
  EXPECT_EQ(file.read_at(98, past), 2u);
  EXPECT_EQ(file.error_text(), "the file ended early");
  file.close();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.read_at(0, past), 0u);
}

// The end that a short read reports is where the file ends now: a file cut
// after it was opened ends at its new size, not at the size taken at open.
TEST(InputFile, AFileCutAfterItWasOpenedEndsWhereItEndsNow) {
  TempDir dir;
  grim::test::write_file(dir / "in.bin", counting(100));
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
  // The file is cut through its name while the open handle stays in use.
  fs::resize_file(dir / "in.bin", 40);
  EXPECT_EQ(file.size(), 100u) << "the size taken at open";
  Bytes into(20);
  // Bytes 30 to 39 remain before the new end at 40, so 10 of the 20 arrive.
  EXPECT_EQ(file.read_at(30, into), 10u);
  // Zero means the system reported no error: the read was short because the file ended.
  EXPECT_EQ(file.last_short_read().error, 0);
  EXPECT_EQ(file.last_short_read().size_then, 40u);
  EXPECT_EQ(file.error_text(), "the file ended early");
  EXPECT_EQ(file.read_at(70, into), 0u);
  EXPECT_EQ(file.last_short_read().size_then, 40u) << "a read that starts beyond the new end";
}

TEST(InputFile, OnlyRegularFilesOpen) {
#if defined(_WIN32)
  const std::vector<std::string> others = {"NUL"};
#else
  TempDir dir;
  const grim::test::NonRegularInputs inputs(dir.path(), ".bin");
  std::vector<std::string> others;
  // Names starting with a slash are absolute and stay as they are; the others lie in the temporary
  // folder.
  for (const std::string& name : inputs.names) others.push_back(name[0] == '/' ? name : (dir / name).string());
#endif
  for (const std::string& name : others) {
    grim::InputFile file;
    EXPECT_FALSE(file.open(name.c_str())) << name;
    EXPECT_FALSE(file.is_open());
    // Refused for what it is: the text says so, and only for such an input.
    EXPECT_EQ(file.error_text(), grim::kNotRegularFileText) << name;
    // Pins the wording itself; the check above would still pass if the constant's text changed.
    EXPECT_EQ(file.error_text(), "not a regular file") << name;
  }
  grim::InputFile missing;
  EXPECT_FALSE(missing.open("no such file"));
  EXPECT_NE(missing.error_text(), grim::kNotRegularFileText);
}

TEST(InputFile, OpenFailuresCarryTheSystemText) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  struct Case {
    std::string path;
    const char* text;
  };
  const Case cases[] = {
      {(dir / "missing.bin").string(), "No such file or directory"},
      {(dir / "folder").string(), "Is a directory"},
      {(dir / "missing" / "x.bin").string(), "No such file or directory"},
  };
  // A new InputFile for each row keeps an error text from one failure from satisfying the next.
  for (const auto& c : cases) {
    grim::InputFile file;
    EXPECT_FALSE(file.open(c.path.c_str())) << c.path;
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.error_text(), c.text) << c.path;
  }
}

TEST(InputFile, ReopeningForgetsTheEarlierFile) {
  TempDir dir;
  grim::test::write_file(dir / "a", std::string("aaaa"));
  grim::test::write_file(dir / "b", std::string("bb"));
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "a").string().c_str()));
  // Kept before the second open, which replaces the identity held by the file object.
  const grim::FileIdentity a = file.identity();
  ASSERT_TRUE(file.open((dir / "b").string().c_str()));
  EXPECT_EQ(file.size(), 2u);
  EXPECT_FALSE(file.identity() == a);
  std::array<std::uint8_t, 2> two{};
  EXPECT_TRUE(file.read_exact(0, two));
  EXPECT_EQ(two[1], 'b');
  // A failed open also lets go of the file held before, so the size falls to 0 instead of staying
  // at 2.
  EXPECT_FALSE(file.open((dir / "c").string().c_str()));
  EXPECT_EQ(file.size(), 0u);
}

TEST(InputFile, IdentityIsTheFilesNotTheNames) {
  TempDir dir;
  grim::test::write_file(dir / "a", std::string("same"));
  grim::test::write_file(dir / "b", std::string("same"));
  // A hard link is a second name for the same file, so its identity must equal that of a, while b
  // has equal bytes but is another file.
  fs::create_hard_link(dir / "a", dir / "hard");
  grim::InputFile a, b, hard;
  ASSERT_TRUE(a.open((dir / "a").string().c_str()));
  ASSERT_TRUE(b.open((dir / "b").string().c_str()));
  ASSERT_TRUE(hard.open((dir / "hard").string().c_str()));
  EXPECT_EQ(a.identity(), hard.identity());
  EXPECT_FALSE(a.identity() == b.identity()) << "same bytes, other file";
  grim::FileIdentity by_name;
  ASSERT_TRUE(grim::identity_of_name((dir / "hard").string().c_str(), by_name));
  EXPECT_EQ(by_name, a.identity());
  EXPECT_FALSE(grim::identity_of_name((dir / "missing").string().c_str(), by_name));
  grim::FileIdentity by_file;
  ASSERT_TRUE(grim::identity_of_file((dir / "hard").string().c_str(), by_file));
  EXPECT_EQ(by_file, a.identity());
  EXPECT_FALSE(grim::identity_of_file((dir / "missing").string().c_str(), by_file));
  grim::InputFiles inputs;
  EXPECT_TRUE(inputs.empty());
  // Only a is added, yet hard is found, since the lookup goes by identity and not by name.
  inputs.add(a.identity());
  EXPECT_TRUE(inputs.contains(hard.identity()));
  EXPECT_FALSE(inputs.contains(b.identity()));
}

#if !defined(_WIN32)
// Symbolic links are a POSIX case here.
TEST(InputFile, ALinkOpensTheFileButItsNameIsTheLinkItself) {
  TempDir dir;
  grim::test::write_file(dir / "a", std::string("data"));
  fs::create_symlink(dir / "a", dir / "link");
  grim::InputFile a, through_link;
  ASSERT_TRUE(a.open((dir / "a").string().c_str()));
  ASSERT_TRUE(through_link.open((dir / "link").string().c_str()));
  EXPECT_EQ(through_link.identity(), a.identity());
  grim::FileIdentity link_itself, followed;
  // identity_of_name stops at the link, while identity_of_file follows it to its target.
  ASSERT_TRUE(grim::identity_of_name((dir / "link").string().c_str(), link_itself));
  EXPECT_FALSE(link_itself == a.identity());
  ASSERT_TRUE(grim::identity_of_file((dir / "link").string().c_str(), followed));
  EXPECT_EQ(followed, a.identity()) << "the file a name leads to, as an input not yet open";
  // The dangling link exists as a name but leads to no file, so only the lookup that does not
  // follow links succeeds.
  fs::create_symlink(dir / "absent", dir / "dangling");
  EXPECT_TRUE(grim::identity_of_name((dir / "dangling").string().c_str(), link_itself));
  EXPECT_FALSE(grim::identity_of_file((dir / "dangling").string().c_str(), followed));
}
#endif

// Sizes and offsets above 4 GiB, on a sparse file (no disk space used).
TEST(InputFile, ASparseFileAbove4GiBHasItsFullSizeAndReadsAtItsEnd) {
  constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
  constexpr std::uint64_t kMarkAt = kFourGiB + 10;
  TempDir dir;
  const fs::path path = dir / "big.bin";
  std::error_code error;
  {
    // Creates the empty file that resize_file needs, and closes it at the end of the block.
    std::ofstream out(path, std::ios::binary);
  }
  fs::resize_file(path, kMarkAt, error);
  if (error) GTEST_SKIP() << "this file system refuses a sparse file of 4 GiB: " << error.message();
  {
    // Opening with both in and out keeps the contents; out alone would truncate the file to
    // nothing.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(kMarkAt));
    out.write("MARK", 4);
    if (!out) GTEST_SKIP() << "cannot write beyond 4 GiB here";
  }
  grim::InputFile file;
  ASSERT_TRUE(file.open(path.string().c_str())) << file.error_text();
  EXPECT_EQ(file.size(), kMarkAt + 4);
  std::array<std::uint8_t, 6> tail{};
  // The read starts two bytes before the mark, in the hole, which reads as zeros. An offset cut to
  // 32 bits would become 8 and find no mark at all.
  EXPECT_EQ(file.read_at(kMarkAt - 2, tail), 6u);
  EXPECT_EQ(tail, (std::array<std::uint8_t, 6>{0, 0, 'M', 'A', 'R', 'K'}));
  // Filled with 0xEE so that the zeros expected below can only come from the read.
  std::array<std::uint8_t, 4> head{0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_TRUE(file.read_exact(0, head)) << "back to the start from above 4 GiB";
  EXPECT_EQ(head, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(file.read_at(kMarkAt + 4, head), 0u);
}

TEST(ReadWhole, FillsABufferOfExactlyTheSourcesSize) {
  const Bytes bytes = counting(300);
  grim::MemorySource source(bytes);
  grim::ByteBuffer buffer;
  ASSERT_EQ(grim::read_whole(source, buffer), grim::WholeRead::done);
  EXPECT_EQ(Bytes(buffer.span().begin(), buffer.span().end()), bytes);
  // The same buffer is used again: an empty source is a success and must leave none of the 300
  // earlier bytes.
  grim::MemorySource empty({});
  EXPECT_EQ(grim::read_whole(empty, buffer), grim::WholeRead::done);
  EXPECT_EQ(buffer.size(), 0u);
}

// A source whose size promises more than it delivers, and one larger than
// any memory, to reach the other endings.
class LyingSource final : public grim::ByteSource {
 public:
  explicit LyingSource(std::uint64_t size) : size_(size) {}
  std::uint64_t size() const override { return size_; }
  // Delivers half of the request and writes nothing, so a request for 64 bytes comes back as 32
  // and counts as a failed read.
  std::size_t read_at(std::uint64_t, std::span<std::uint8_t> into) override { return into.size() / 2; }

 private:
  std::uint64_t size_;
};

TEST(ReadWhole, SaysWhyItCouldNot) {
  grim::ByteBuffer buffer;
  LyingSource short_source(64);
  EXPECT_EQ(grim::read_whole(short_source, buffer), grim::WholeRead::read_failed);
  // After a failure the buffer must be empty, not partly filled.
  EXPECT_TRUE(buffer.empty());
  // Checked only where size_t is narrower than 64 bits: there 2^40 bytes cannot even be expressed
  // as a buffer size.
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    LyingSource huge(std::uint64_t{1} << 40);
    EXPECT_EQ(grim::read_whole(huge, buffer), grim::WholeRead::too_large);
  }
}

}  // namespace
