// The console's close: the system's handler thread asks the program to stop
// once and is held until the program says it has finished, or the bound ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "platform/console_close.h"

namespace {

using namespace std::chrono_literals;

TEST(ConsoleClose, HandlerAsksOnceAndWaitsForTheProgram) {
  std::atomic<int> asked{0};
  grim::ConsoleCloseWatch watch([&] { ++asked; }, 10s);
  std::future<bool> first = std::async(std::launch::async, [&] { return watch.closing(); });
  std::future<bool> second = std::async(std::launch::async, [&] { return watch.closing(); });
  // Neither call returns while the program is still stopping.
  EXPECT_EQ(first.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(second.wait_for(0ms), std::future_status::timeout);
  watch.finished();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(asked.load(), 1);
}

TEST(ConsoleClose, AfterTheProgramFinishedNothingIsAskedOrAwaited) {
  int asked = 0;
  grim::ConsoleCloseWatch watch([&] { ++asked; }, 10s);
  watch.finished();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(watch.closing());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(asked, 0);
}

TEST(ConsoleClose, AProgramThatNeverFinishesIsWaitedForAtMostTheBound) {
  int asked = 0;
  grim::ConsoleCloseWatch watch([&] { ++asked; }, 50ms);
  EXPECT_FALSE(watch.closing());
  EXPECT_EQ(asked, 1);
}

}  // namespace
