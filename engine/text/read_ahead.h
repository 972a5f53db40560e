// Opens and reads the next files of a run on a second thread while the
// file rewriter handles the current one, and finds in each file read whole
// the lines where a search text could stand, counting the occurrences there
// when asked. It only ever reads: the files
// are taken over one by one in the order they were named, and one not taken
// is closed unread by anyone else.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/text/match_plan.h"
#include "engine/text/text_file.h"
#include "platform/env.h"

namespace kav {

class LineCounter;

// A file opened and read ahead.
struct ReadAheadFile {
  std::unique_ptr<ReadableFile> file;
  ReadAheadText text;
};

class ReadAhead {
 public:
  explicit ReadAhead(Env& env);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The plan whose candidates the files read from now on are indexed for,
  // the index tagged with its generation; with `count`, the occurrences in
  // the lines with a candidate are counted too (each reading thread making
  // its own counter for the plan).
  void SetPlan(std::shared_ptr<const MatchPlan> plan, bool count);

  // The file `name` of `directory` is the next to be taken.
  void Want(const std::shared_ptr<Directory>& directory, std::string_view name);

  // The file `name` of `directory` when it is the next wanted, read (and
  // indexed) here when the reading thread has not begun it, waiting while
  // that thread reads it; false otherwise, and the caller reads it itself:
  // it failed to open or read, or the files are taken in another order than
  // wanted (every one wanted is then dropped). A buffer *file held before is
  // kept for the files to come.
  bool Take(const Directory* directory, std::string_view name, ReadAheadFile* file);

  // Forgets every file wanted and not taken.
  void Drop();

  // Closes a file that was only read, on the reading thread when it is
  // busy (the descriptor is let go soon after), else here.
  void CloseLater(std::unique_ptr<ReadableFile> file);

  // A file up to this size is read whole and indexed; a longer one is only
  // opened.
  static constexpr std::size_t kWholeFileLimit = std::size_t{256} << 10;

 private:
  // Held for a few instructions at a time, by two threads on two cores: a
  // spin costs less than the system calls a contended mutex makes.
  class SpinLock {
   public:
    void lock() {
      for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
        while (locked_.load(std::memory_order_relaxed)) {
          if (spins++ < 1000) {
            Pause();
          } else {
            std::this_thread::yield();  // the holder lost its core
          }
        }
      }
    }
    bool try_lock() { return !locked_.exchange(true, std::memory_order_acquire); }
    void unlock() { locked_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> locked_{false};
  };
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  enum class State { kWanted, kReading, kDone };
  struct Item {
    std::shared_ptr<Directory> directory;
    std::string name;
    std::atomic<State> state{State::kWanted};  // changed with mutex_ held
    std::size_t charge = 0;  // buffer bytes it holds
    bool dropped = false;    // no longer wanted; only the worker holds it
    ReadAheadFile result;
  };

  // What a thread indexes for: the plan as last set, and a counter of the
  // thread's own for it.
  struct FilterCopy {
    FilterCopy();
    ~FilterCopy();
    std::shared_ptr<const MatchPlan> plan;  // null: none set, or no counter could be made
    std::unique_ptr<LineCounter> counter;   // null: lines not counted
    bool count = false;                     // as set with the plan
  };
  // Brings `copy` up to date (mutex_ held; let go while a counter is made).
  void RefreshFilter(FilterCopy* copy, std::unique_lock<SpinLock>& lock);

  void Work();
  // Keeps the buffer of `text` for the files to come.
  void GiveBack(ReadAheadText* text);
  // The same with mutex_ held: the buffer is moved out when there is room.
  void KeepSpare(ReadAheadText* text);
  // Opens and reads the file of `item`, indexing it for `filter` when built.
  void Read(Item& item, const FilterCopy& filter);
  // The same, turning a failure into no file.
  void ReadItem(Item& item, const FilterCopy& filter);
  // The first file wanted and not begun, or null (mutex_ held).
  std::shared_ptr<Item> FirstWanted() const;
  // Reads `item` on this thread with its copy of the filter (mutex_ held,
  // and let go meanwhile).
  void ReadHere(Item& item, FilterCopy* filter, std::unique_lock<SpinLock>& lock);
  // A buffer of at least `size` bytes (a multiple of 64, at least kTextBufferSize).
  void TakeBuffer(std::size_t size, ReadAheadText* text);

  // Whether the worker should wait before reading on (mutex_ held).
  bool Full() const;

  Env& env_;
  FilterCopy taker_filter_;  // for the files Take reads itself; that thread's own

  SpinLock mutex_;  // guards every field below
  std::condition_variable_any work_;  // for the worker: more to read, or quit_
  std::condition_variable_any done_;  // for Take: a file was read
  bool worker_idle_ = false;      // waiting on work_
  bool taker_waiting_ = false;    // waiting on done_
  // How long Take spins before it sleeps: halved each time the spin was in
  // vain (the reading thread lost its core to another program), doubled
  // each time it served.
  int spin_budget_ = kMostSpins;
  static constexpr int kMostSpins = 4000;
  std::deque<std::shared_ptr<Item>> items_;
  std::size_t charged_ = 0;  // buffer bytes held by files read and not taken
  std::size_t ready_ = 0;    // files read and not taken
  bool quit_ = false;
  // The plan as last set.
  std::shared_ptr<const MatchPlan> plan_;
  bool count_ = false;
  std::vector<ReadAheadText> spare_;  // buffers for reuse
  std::vector<std::unique_ptr<ReadableFile>> closing_;  // for the worker to close
  std::thread worker_;                // started at the first Want
};

}  // namespace kav
