#pragma once

// Work done on several threads, results taken in order.
//
// A source hands out work items one at a time; worker threads run them; the
// calling thread takes each result in the order the source handed the work
// out, whatever order the workers finish in. The results wait in a ring of
// `jobs` slots: a worker starts an item only when the item's slot is free,
// and a slot is freed only once its result has been taken, so at most `jobs`
// items are being worked on or waiting to be taken at any moment, and memory
// stays bounded however fast the workers are.
//
// With one job there is no thread at all: each item is run and taken on the
// calling thread before the next is asked for. Everything the taker does
// (writing files, printing) happens on the calling thread in the same order
// for every number of jobs. When the system makes fewer threads than asked
// (a limit on threads, little memory), the work runs on those it made, and
// on the calling thread alone when it made none: the results are the same.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace grimkit {

// `requested` threads, or the number of processors for 0 (at least 1).
unsigned resolve_jobs(unsigned requested);

template <class Result>
class OrderedWork {
 public:
  using Work = std::function<Result()>;
  // Fills `work` with the next item; false when there is none left. Called
  // under the ring's lock, so by one thread at a time.
  using Source = std::function<bool(Work& work)>;
  // Takes one result, on the calling thread.
  using Taker = std::function<void(Result& result)>;
  // Starts one worker thread running `body`; throws std::system_error when
  // the system makes no more threads. The tests put one that gives out.
  using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

  static std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

  static void run(unsigned jobs, const Source& source, const Taker& take,
                  const ThreadStarter& start = start_thread) {
    if (jobs > 1) {
      OrderedWork ring(jobs, source);
      std::vector<std::jthread> workers;  // ended before the ring goes
      workers.reserve(jobs);
      for (unsigned i = 0; i < jobs; ++i) {
        try {
          workers.push_back(start([&ring] { ring.work(); }));
        } catch (const std::system_error&) {
          break;  // the threads made so far do the work
        }
      }
      if (!workers.empty()) {
        ring.take_all(take);
        return;
      }
    }  // no worker began, so no item was handed out: the calling thread does them all
    Work work;
    while (source(work)) {
      Result result = work();
      take(result);
    }
  }

 private:
  enum class State { free, working, ready };
  struct Slot {
    State state = State::free;
    std::optional<Result> result;
  };

  OrderedWork(unsigned jobs, const Source& source) : slots_(jobs), source_(source) {}

  Slot& slot_of(std::size_t index) { return slots_[index % slots_.size()]; }

  // One worker: claims the next item while its slot is free, runs it
  // unlocked, leaves the result in the slot. Each wakes only the one thread
  // that can go on (the next worker, or the taker when its item is ready):
  // waking every waiting worker for each item costs more than small items.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      slot_freed_.wait(lock, [this] { return exhausted_ || slot_of(issued_).state == State::free; });
      if (exhausted_) return;
      Work work;
      if (!source_(work)) {
        exhausted_ = true;
        slot_freed_.notify_all();
        result_ready_.notify_one();
        return;
      }
      const std::size_t index = issued_++;
      Slot& slot = slot_of(index);
      slot.state = State::working;
      if (slot_of(issued_).state == State::free) slot_freed_.notify_one();
      lock.unlock();
      Result result = work();
      lock.lock();
      slot.result.emplace(std::move(result));
      slot.state = State::ready;
      if (index == taking_) result_ready_.notify_one();
    }
  }

  // The calling thread: takes item 0, 1, 2, ... as each is ready, until the
  // source is exhausted and every item handed out has been taken. The slot
  // of the item being taken is owned by this thread alone: no worker can
  // claim it before it is freed.
  void take_all(const Taker& take) {
    for (std::size_t index = 0;; ++index) {
      Slot& slot = slot_of(index);
      {
        std::unique_lock lock(mutex_);
        taking_ = index;
        result_ready_.wait(lock, [&] {
          return slot.state == State::ready || (exhausted_ && index >= issued_);
        });
        if (slot.state != State::ready) return;
      }
      take(*slot.result);
      std::lock_guard lock(mutex_);
      slot.result.reset();
      slot.state = State::free;
      slot_freed_.notify_one();
    }
  }

  std::vector<Slot> slots_;
  const Source& source_;
  std::mutex mutex_;
  std::condition_variable slot_freed_;
  std::condition_variable result_ready_;
  std::size_t issued_ = 0;  // items handed out so far
  std::size_t taking_ = 0;  // the item the taker waits for
  bool exhausted_ = false;
};

}  // namespace grimkit
