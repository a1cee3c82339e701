// The progress line: drawn at most ten times a second by the clock it is
// given, in place, erased before other text and at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/console.h"
#include "grimkit/progress.h"

namespace {

using namespace std::chrono_literals;
using grimkit::ProgressLine;

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  ProgressLine::Clock function() {
    return [this] { return now; };
  }
};

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndClearsAtTheEnd) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, true, clock.function());
  line.add_total(40);
  // 30 files within the first 99 ms: nothing drawn yet.
  for (int i = 0; i < 30; ++i) {
    clock.now += 3ms;
    line.file_done(1024);
  }
  EXPECT_EQ(console.err_text, "");
  clock.now += 10ms;  // 100 ms after the start
  line.file_done(1024);
  const std::string first = "\r31 of 40 files, 31.0 KiB, 310.0 KiB/s";
  EXPECT_EQ(console.err_text, first);
  // Nine more within 99 ms of that drawing: still the one line.
  for (int i = 0; i < 9; ++i) {
    clock.now += 11ms;
    line.file_done(0);
  }
  EXPECT_EQ(console.err_text, first);
  EXPECT_EQ(console.out_text, "");
  line.finish();
  const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
  EXPECT_EQ(console.err_text, first + blank);
  clock.now += 1s;
  line.file_done(0);  // nothing after the end
  EXPECT_EQ(console.err_text, first + blank);
}

TEST(ProgressLine, HiddenBeforeOtherTextAndShorterLinesOverwriteLongerOnes) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, true, clock.function());
  line.add_total(2);
  clock.now += 100ms;
  line.file_done(5u << 20);  // "1 of 2 files, 5.0 MiB, 50.0 MiB/s"
  line.hide();
  line.hide();  // nothing left to erase
  clock.now += 900ms;
  line.file_done(0);  // "2 of 2 files, 5.0 MiB, 5.0 MiB/s": one character shorter
  const std::string first = "\r1 of 2 files, 5.0 MiB, 50.0 MiB/s";
  const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
  EXPECT_EQ(console.err_text, first + blank + "\r2 of 2 files, 5.0 MiB, 5.0 MiB/s");
  EXPECT_EQ(line.text(), "2 of 2 files, 5.0 MiB, 5.0 MiB/s");
}

TEST(ProgressLine, NeverWhenNotShown) {
  grim::CapturedConsole console;
  FakeClock clock;
  ProgressLine line(console, false, clock.function());
  line.add_total(1000);
  for (int i = 0; i < 1000; ++i) {
    clock.now += 50ms;
    line.file_done(1);
  }
  line.hide();
  line.finish();
  EXPECT_EQ(console.both_text, "");
}

TEST(ProgressLine, ByteAmounts) {
  EXPECT_EQ(grimkit::byte_amount(0), "0 B");
  EXPECT_EQ(grimkit::byte_amount(1023), "1023 B");
  EXPECT_EQ(grimkit::byte_amount(1024), "1.0 KiB");
  EXPECT_EQ(grimkit::byte_amount(1536.0 * 1024 * 1024), "1.5 GiB");
  EXPECT_EQ(grimkit::byte_amount(3.0 * 1024 * 1024 * 1024 * 1024 * 1024), "3072.0 TiB");
}

}  // namespace
