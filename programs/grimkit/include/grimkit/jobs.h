#pragma once

// Work done on several threads, results taken in order.
//
// A source hands out work items one at a time; worker threads run them; the
// calling thread takes each result in the order the source handed the work
// out, whatever order the workers finish in, and the results wait in a ring
// of slots, so that memory stays bounded however fast the workers are.
// StagedWork also lets the calling thread hand a second step of each result
// (extract's writes) back to the workers; OrderedWork is the plain case.
//
// With one job there is no thread at all: each item is run and taken on the
// calling thread before the next is asked for. Everything the taker does
// happens on the calling thread in the same order for every number of jobs.
// When the system makes fewer threads than asked (a limit on threads, little
// memory), the work runs on those it made, and on the calling thread alone
// when it made none: the results are the same.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace grimkit {

// `requested` threads, or the number of processors for 0 (at least 1).
unsigned resolve_jobs(unsigned requested);

// Work in two steps on several threads, planned and reported in order.
//
// Each item is made by a worker (the work the source hands out), then
// planned on the calling thread in the order the source handed the work out:
// the plan either finishes the item itself or hands its second step (the
// write) back to the workers, who do such writes before any new work. Once
// an item's write is done, the calling thread reports it, again in order.
// The plan may also ask to wait until every earlier item has been reported
// (after_earlier), for an item whose write must follow theirs: it is then
// planned once more with nothing earlier open. Items wait in a ring of
// `window` slots from the start of their work until they are reported, so at
// most `window` items are alive at any moment; and a worker starts no item
// while the items made and not yet reported weigh `held_bytes` or more (the
// weight the steps give each), so that what waits in memory stays below
// that plus one item per worker.
//
// With one job there is no thread at all: each item is made, planned,
// written and reported on the calling thread before the next is asked for.
template <class Result>
class StagedWork {
 public:
  using Work = std::function<Result()>;
  enum class Route { finished, to_worker, after_earlier };
  struct Steps {
    // Fills `work` with the next item; false when there is none left.
    // Called under the ring's lock, so by one thread at a time.
    std::function<bool(Work& work)> source;
    // The calling thread, in order. `earlier_open`: an earlier item has not
    // been reported yet (after_earlier is taken only then).
    std::function<Route(Result& result, bool earlier_open)> plan;
    // A worker (0 to jobs - 1, each on its own thread) writes a result the
    // plan handed to the workers.
    std::function<void(Result& result, unsigned worker)> write;
    // The calling thread, in order.
    std::function<void(Result& result)> report;
    // The bytes a made result holds until it is reported (none when empty).
    std::function<std::size_t(const Result& result)> weight;
  };

  // Starts one worker thread running `body`; throws std::system_error when
  // the system makes no more threads. The tests put one that gives out.
  using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

  static std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

  static void run(unsigned jobs, std::size_t window, std::size_t held_bytes, const Steps& steps,
                  const ThreadStarter& start = start_thread) {
    if (jobs > 1) {
      StagedWork ring(window < jobs ? jobs : window, held_bytes, steps);
      std::vector<std::jthread> workers;  // ended before the ring goes
      workers.reserve(jobs);
      for (unsigned i = 0; i < jobs; ++i) {
        try {
          workers.push_back(start([&ring, i] { ring.work(i); }));
        } catch (const std::system_error&) {
          break;  // the threads made so far do the work
        }
      }
      if (!workers.empty()) {
        ring.take_all();
        return;
      }
    }  // no worker began, so no item was handed out: the calling thread does them all
    Work work;
    while (steps.source(work)) {
      Result result = work();
      if (steps.plan(result, false) == Route::to_worker) steps.write(result, 0);
      steps.report(result);
    }
  }

 private:
  enum class State { free, working, made, writing, done };
  struct Slot {
    State state = State::free;
    std::optional<Result> result;
    std::size_t weight = 0;
  };

  StagedWork(std::size_t window, std::size_t held_bytes, const Steps& steps)
      : slots_(window), steps_(steps), most_held_(held_bytes) {}

  bool may_start() { return !exhausted_ && held_ < most_held_ && slot_of(issued_).state == State::free; }

  Slot& slot_of(std::size_t index) { return slots_[index % slots_.size()]; }

  // One worker: a write handed back first, else the next item while its
  // slot is free, each done unlocked. Each wakes only the one thread that
  // can go on (another worker, or the calling thread when the item it waits
  // for is made or written): waking every waiting worker for each item
  // costs more than small items.
  void work(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !writes_.empty() || ended_ || may_start(); });
      if (!writes_.empty()) {
        const std::size_t index = writes_.front();
        writes_.pop_front();
        Slot& slot = slot_of(index);
        lock.unlock();
        steps_.write(*slot.result, worker);
        lock.lock();
        slot.state = State::done;
        if (index == reporting_) taker_.notify_one();
        continue;
      }
      if (ended_) return;
      Work work;
      if (!steps_.source(work)) {
        exhausted_ = true;  // the workers stay for the writes still to come
        taker_.notify_one();
        continue;
      }
      const std::size_t index = issued_++;
      Slot& slot = slot_of(index);
      slot.state = State::working;
      if (may_start()) wake_.notify_one();
      lock.unlock();
      Result result = work();
      const std::size_t weight = steps_.weight ? steps_.weight(result) : 0;
      lock.lock();
      slot.result.emplace(std::move(result));
      slot.weight = weight;
      held_ += weight;
      slot.state = State::made;
      if (index == planning_) taker_.notify_one();
    }
  }

  // The calling thread: reports the oldest item once it is done, else plans
  // the next once it is made, until every item has been reported. The slot
  // of an item being planned or reported is this thread's alone: no worker
  // touches it then.
  void take_all() {
    std::unique_lock lock(mutex_);
    bool waits_for_earlier = false;
    for (;;) {
      if (reporting_ < planning_ && slot_of(reporting_).state == State::done) {
        Slot& slot = slot_of(reporting_);
        lock.unlock();
        steps_.report(*slot.result);
        lock.lock();
        slot.result.reset();
        slot.state = State::free;
        held_ -= slot.weight;
        ++reporting_;
        wake_.notify_one();
        continue;
      }
      const bool open = reporting_ < planning_;
      if (planning_ < issued_ && slot_of(planning_).state == State::made && !(waits_for_earlier && open)) {
        Slot& slot = slot_of(planning_);
        lock.unlock();
        const Route route = steps_.plan(*slot.result, open);
        lock.lock();
        waits_for_earlier = route == Route::after_earlier && open;
        if (waits_for_earlier) continue;
        if (route == Route::to_worker) {
          slot.state = State::writing;
          writes_.push_back(planning_);
          wake_.notify_one();
        } else {
          slot.state = State::done;
        }
        ++planning_;
        continue;
      }
      if (exhausted_ && planning_ == issued_ && !open) {
        ended_ = true;
        wake_.notify_all();
        return;
      }
      taker_.wait(lock);
    }
  }

  std::vector<Slot> slots_;
  const Steps& steps_;
  std::mutex mutex_;
  std::condition_variable wake_;   // the workers: a write, a free slot, the end
  std::condition_variable taker_;  // the calling thread: its item made or written
  std::deque<std::size_t> writes_; // items whose write the plan handed out
  std::size_t issued_ = 0;         // items handed out so far
  std::size_t planning_ = 0;       // the next item to plan
  std::size_t reporting_ = 0;      // the next item to report
  std::size_t held_ = 0;           // the weight of the items made and not reported
  std::size_t most_held_;
  bool exhausted_ = false;
  bool ended_ = false;
};

// Work done on several threads, results taken in order: a StagedWork whose
// every item is finished by its plan, at most `jobs` alive at once.
template <class Result>
class OrderedWork {
 public:
  using Work = std::function<Result()>;
  // Fills `work` with the next item; false when there is none left. Called
  // under the ring's lock, so by one thread at a time.
  using Source = std::function<bool(Work& work)>;
  // Takes one result, on the calling thread.
  using Taker = std::function<void(Result& result)>;

  using ThreadStarter = typename StagedWork<Result>::ThreadStarter;

  static std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

  static void run(unsigned jobs, const Source& source, const Taker& take,
                  const ThreadStarter& start = start_thread) {
    using Staged = StagedWork<Result>;
    const typename Staged::Steps steps{
        source, [](Result&, bool) { return Staged::Route::finished; }, [](Result&, unsigned) {}, take, {}};
    Staged::run(jobs, jobs, 1, steps, start);
  }
};

}  // namespace grimkit
