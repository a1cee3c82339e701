// The ordered work ring: results taken in the order the work was handed out,
// never more than `jobs` items alive at once, whatever the threads do.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "grimkit/jobs.h"

namespace {

using Ring = grimkit::OrderedWork<std::size_t>;

struct RingRun {
  std::vector<std::size_t> taken;
  int most_alive = 0;
};

// `count` items whose work takes longer the earlier the item comes, so that
// later items finish first and only the ring keeps them in order.
RingRun run_items(unsigned jobs, std::size_t count, const Ring::ThreadStarter& start = Ring::start_thread) {
  std::atomic<int> alive{0};
  std::atomic<int> most{0};
  std::size_t handed = 0;
  RingRun run;
  Ring::run(
      jobs,
      [&](Ring::Work& work) {
        if (handed == count) return false;
        const std::size_t index = handed++;
        work = [index, count, &alive, &most] {
          const int now = ++alive;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::sleep_for(std::chrono::microseconds(20 * ((count - index) % 7)));
          return index;
        };
        return true;
      },
      [&](std::size_t& result) {
        run.taken.push_back(result);
        --alive;  // its slot is free once taken
      },
      start);
  run.most_alive = most.load();
  return run;
}

TEST(OrderedWork, TakesEveryResultInOrderWithinTheBound) {
  for (unsigned jobs : {1u, 2u, 3u, 8u, 64u}) {
    const RingRun run = run_items(jobs, 500);
    std::vector<std::size_t> expected(500);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(run.taken, expected) << jobs << " jobs";
    EXPECT_LE(run.most_alive, static_cast<int>(jobs)) << jobs << " jobs";
    EXPECT_GE(run.most_alive, 1);
  }
}

TEST(OrderedWork, NoWorkAtAllAndMoreThreadsThanWork) {
  for (unsigned jobs : {1u, 4u}) {
    EXPECT_TRUE(run_items(jobs, 0).taken.empty());
    EXPECT_EQ(run_items(jobs, 2).taken, (std::vector<std::size_t>{0, 1}));
  }
}

// The work does run on several threads at once when there are several.
TEST(OrderedWork, SeveralJobsOverlap) {
  const RingRun run = run_items(4, 200);
  EXPECT_GE(run.most_alive, 2);
}

// A system that makes only some of the threads, or none: the work runs on
// those it made (on the calling thread when none), every result in order.
TEST(OrderedWork, RunsOnTheThreadsTheSystemCouldMake) {
  for (const unsigned made : {0u, 1u, 3u}) {
    SCOPED_TRACE(made);
    unsigned started = 0;
    unsigned refused = 0;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> off_caller{false};
    auto start = [&](std::function<void()> body) {
      if (started == made) {
        ++refused;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return Ring::start_thread([&off_caller, caller, body = std::move(body)] {
        if (std::this_thread::get_id() != caller) off_caller = true;
        body();
      });
    };
    const RingRun run = run_items(8, 300, start);
    std::vector<std::size_t> expected(300);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(run.taken, expected);
    EXPECT_EQ(started, made);
    EXPECT_EQ(refused, 1u);  // asked once more, then no more
    EXPECT_LE(run.most_alive, 8);  // the ring's bound holds with fewer threads too
    EXPECT_EQ(off_caller.load(), made > 0);
  }
}

TEST(OrderedWork, ZeroJobsMeansTheProcessors) {
  EXPECT_EQ(grimkit::resolve_jobs(3), 3u);
  EXPECT_EQ(grimkit::resolve_jobs(0), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
