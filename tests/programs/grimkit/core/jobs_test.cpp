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

constexpr std::size_t kCount = 600;
constexpr std::size_t kWeight = 10;
constexpr std::size_t kHeld = 45;

// The staged ring: every item planned and reported in order, a write handed
// to the workers done by one of them between its plan and its report, an
// item that asks to follow the earlier ones planned again only once they
// are all reported, and the weight of the items made and not reported
// never past the bound by more than one item per worker.
TEST(StagedWork, PlansAndReportsInOrderWritesOnWorkersAndKeepsItsBounds) {
  using Staged = grimkit::StagedWork<std::size_t>;
  for (const unsigned jobs : {1u, 2u, 5u, 16u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    std::size_t handed = 0;
    std::vector<std::size_t> planned;
    std::vector<std::size_t> reported;
    std::vector<std::atomic<int>> written(kCount);
    std::atomic<int> held{0};
    std::atomic<int> most_held{0};
    std::atomic<unsigned> bad_worker{0};
    std::size_t asked_to_follow = 0;
    std::size_t followed_with_earlier_open = 0;
    const Staged::Steps steps{
        [&](Staged::Work& work) {
          if (handed == kCount) return false;
          const std::size_t index = handed++;
          work = [index, &held, &most_held] {
            std::this_thread::sleep_for(std::chrono::microseconds(10 * ((kCount - index) % 5)));
            const int now = held += kWeight;
            int seen = most_held.load();
            while (now > seen && !most_held.compare_exchange_weak(seen, now)) {
            }
            return index;
          };
          return true;
        },
        [&](std::size_t& index, bool earlier_open) {
          // Every seventh item follows the earlier ones.
          if (index % 7 == 3 && earlier_open) {
            ++asked_to_follow;
            return Staged::Route::after_earlier;
          }
          if (index % 7 == 3 && reported.size() != index) ++followed_with_earlier_open;
          planned.push_back(index);
          return index % 2 == 0 ? Staged::Route::to_worker : Staged::Route::finished;
        },
        [&](std::size_t& index, unsigned worker) {
          if (worker >= std::max(jobs, 1u)) ++bad_worker;
          ++written[index];
        },
        [&](std::size_t& index) {
          reported.push_back(index);
          held -= kWeight;
        },
        [](const std::size_t&) { return kWeight; }};
    Staged::run(jobs, 4 * jobs, kHeld, steps);
    std::vector<std::size_t> expected(kCount);
    for (std::size_t i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(planned, expected);
    EXPECT_EQ(reported, expected);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(written[i].load(), i % 2 == 0 ? 1 : 0) << i;
    EXPECT_EQ(bad_worker.load(), 0u);
    EXPECT_EQ(followed_with_earlier_open, 0u);
    if (jobs > 1) {
      EXPECT_GT(asked_to_follow, 0u);
      EXPECT_LE(most_held.load(), static_cast<int>(kHeld + jobs * kWeight));
    }
  }
}

TEST(OrderedWork, ZeroJobsMeansTheProcessors) {
  EXPECT_EQ(grimkit::resolve_jobs(3), 3u);
  EXPECT_EQ(grimkit::resolve_jobs(0), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
