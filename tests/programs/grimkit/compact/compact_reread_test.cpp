// pack --compact of an edited tree reads the original a second time, into a
// buffer with room for what the edit adds: the compact archive must be the
// one made from the first reading, and an original that is not the same at
// the second reading stops the pack with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "memory_files.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "lnk/references.h"
#include "platform/console.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using grim::testing::MemoryFiles;

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

// MemoryFiles, with `change` run on its files when the original is opened the
// second time.
class SecondReading final : public grim::InputTreeOpener {
 public:
  SecondReading(MemoryFiles& files, std::function<void(MemoryFiles&)> change)
      : files_(files), change_(std::move(change)) {}
  grim::InputTree* open(const std::string& root_path, std::string& error) override {
    if (root_path == "GAME.LNK" && ++opened_ == 2 && change_) change_(files_);
    return files_.open(root_path, error);
  }
  const grim::InputFiles& files_read() const override { return files_.files_read(); }
  int opened() const { return opened_; }

 private:
  MemoryFiles& files_;
  std::function<void(MemoryFiles&)> change_;
  int opened_ = 0;
};

struct Packed {
  int status = -1;
  std::string err;
};

Packed pack(grim::InputTreeOpener& inputs, MemoryFiles& output, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"pack"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  grimkit::Options options;
  std::string error;
  EXPECT_TRUE(grimkit::parse_command_line(words, options, error)) << error;
  grim::CapturedConsole console;
  return {grimkit::pack_with(options, inputs, output, console), console.err_text};
}

// GAME.LNK packed from tree/, then tree/a.txt made longer, so that the edit
// adds data behind the original.
void plant(MemoryFiles& files) {
  files.files["tree/a.txt"] = text("alpha");
  files.files["tree/sub/b.txt"] = text("bravo bravo bravo");
  ASSERT_EQ(pack(files, files, {"tree", "-o", "GAME.LNK", "--store"}).status, 0);
  files.files["GAME.LNK"] = files.written.at("GAME.LNK");
  files.written.clear();
  files.files["tree/a.txt"] = text("alpha, now a good deal longer than it was");
}

TEST(CompactRereading, GivesTheCompactFormOfTheEditedArchive) {
  MemoryFiles files;
  plant(files);
  ASSERT_EQ(pack(files, files, {"tree", "-o", "LIKE.LNK", "--like", "GAME.LNK"}).status, 0);
  Bytes want;
  ASSERT_TRUE(lnk::compact_archive(files.written.at("LIKE.LNK"), want));
  ASSERT_LT(want.size(), files.written.at("LIKE.LNK").size());  // the old "alpha" is left out
  files.written.clear();
  SecondReading inputs(files, {});
  const Packed packed = pack(inputs, files, {"tree", "-o", "NEW.LNK", "--like", "GAME.LNK", "--compact"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(inputs.opened(), 2);
  EXPECT_TRUE(files.written.at("NEW.LNK") == want);
}

TEST(CompactRereading, AnOriginalChangedBetweenTheReadingsStopsThePack) {
  // One byte of b.txt's data changed (the size kept), and the original cut short.
  const std::vector<std::function<void(Bytes&)>> changes = {
      [](Bytes& game) {
        const Bytes bravo = text("bravo");
        *std::search(game.begin(), game.end(), bravo.begin(), bravo.end()) = 'B';
      },
      [](Bytes& game) { game.pop_back(); },
  };
  for (std::size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(k);
    MemoryFiles files;
    plant(files);
    SecondReading inputs(files, [&](MemoryFiles& f) { changes[k](f.files["GAME.LNK"]); });
    const Packed packed = pack(inputs, files, {"tree", "-o", "NEW.LNK", "--like", "GAME.LNK", "--compact"});
    EXPECT_EQ(packed.status, 1);
    EXPECT_EQ(packed.err, "grimkit: GAME.LNK: it changed while pack read it; pack again\n");
    EXPECT_TRUE(files.written.empty());
  }
}

}  // namespace
