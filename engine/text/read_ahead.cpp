#include "engine/text/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/text/line_counter.h"
#include "engine/text/line_index.h"
#include "platform/worker_thread.h"

namespace kav {
namespace {

// How far ahead the files are read: enough to keep the second core busy
// through a run of small files, little enough to add no real memory.
constexpr std::size_t kMaxReadyBytes = std::size_t{512} << 10;
constexpr std::size_t kMaxReadyFiles = 32;
constexpr std::size_t kMaxSpareBuffers = 4;

}  // namespace

ReadAhead::FilterCopy::FilterCopy() = default;
ReadAhead::FilterCopy::~FilterCopy() = default;

ReadAhead::ReadAhead(Env& env) : env_(env) {}

ReadAhead::~ReadAhead() {
  Drop();
  {
    std::lock_guard<SpinLock> lock(mutex_);
    quit_ = true;
  }
  work_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void ReadAhead::SetPlan(std::shared_ptr<const MatchPlan> plan, bool count) {
  std::lock_guard<SpinLock> lock(mutex_);
  plan_ = std::move(plan);
  count_ = count;
}

void ReadAhead::Want(const std::shared_ptr<Directory>& directory, std::string_view name) {
  auto item = std::make_shared<Item>();
  item->directory = directory;
  item->name.assign(name);
  bool wake = false;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    items_.push_back(std::move(item));
    if (!worker_.joinable()) worker_ = StartWorkerThread([this] { Work(); });
    wake = worker_idle_ && !Full();
  }
  // Waking a thread costs as much as reading a small file: only when asleep.
  if (wake) work_.notify_one();
}

bool ReadAhead::Full() const {
  // Once full, the worker waits until half is taken, so that it is not
  // woken for every file.
  const std::size_t bytes = worker_idle_ ? kMaxReadyBytes / 2 : kMaxReadyBytes;
  const std::size_t files = worker_idle_ ? kMaxReadyFiles / 2 : kMaxReadyFiles;
  return charged_ >= bytes || ready_ >= files;
}

bool ReadAhead::Take(const Directory* directory, std::string_view name, ReadAheadFile* file) {
  std::shared_ptr<Item> item;
  bool wake = false;
  // What *file still holds is kept for the files to come (or freed once the
  // lock is let go).
  ReadAheadText old = std::move(file->text);
  file->text = ReadAheadText();
  {
    std::unique_lock<SpinLock> lock(mutex_);
    KeepSpare(&old);
    if (items_.empty()) return false;
    if (items_.front()->directory.get() != directory || items_.front()->name != name) {
      lock.unlock();
      Drop();
      return false;
    }
    item = std::move(items_.front());
    items_.pop_front();
    // Not begun: read here, and indexed, which passes over its lines at a
    // fraction of what reading them in turn costs.
    if (item->state == State::kWanted) ReadHere(*item, &taker_filter_, lock);
    while (item->state != State::kDone) {
      // Rather than wait, this thread reads a later file itself, so that
      // neither thread waits for the other.
      if (std::shared_ptr<Item> later = FirstWanted(); later && !Full()) {
        ReadHere(*later, &taker_filter_, lock);
        continue;
      }
      // Mostly a matter of microseconds: a short spin saves two switches.
      lock.unlock();
      const int budget = spin_budget_;
      for (int spin = 0; spin < budget && item->state.load(std::memory_order_acquire) != State::kDone; ++spin) {
        Pause();
      }
      lock.lock();
      spin_budget_ = item->state == State::kDone ? std::min(kMostSpins, 2 * budget + 16) : budget / 2;
      if (item->state != State::kDone) {
        taker_waiting_ = true;
        done_.wait(lock, [&] { return item->state == State::kDone; });
        taker_waiting_ = false;
      }
    }
    charged_ -= item->charge;
    --ready_;
    wake = worker_idle_ && !Full() && FirstWanted();
  }
  if (wake) work_.notify_one();
  if (!item->result.file) {
    GiveBack(&item->result.text);
    return false;
  }
  *file = std::move(item->result);
  return true;
}

void ReadAhead::ReadItem(Item& item, const FilterCopy& filter) {
  try {
    Read(item, filter);
  } catch (...) {
    // Out of memory: the rewriter reads the file itself.
    item.result.file.reset();
  }
}

std::shared_ptr<ReadAhead::Item> ReadAhead::FirstWanted() const {
  for (const std::shared_ptr<Item>& item : items_) {
    if (item->state == State::kWanted) return item;
  }
  return nullptr;
}

void ReadAhead::ReadHere(Item& item, FilterCopy* filter, std::unique_lock<SpinLock>& lock) {
  item.state = State::kReading;
  RefreshFilter(filter, lock);
  lock.unlock();
  ReadItem(item, *filter);
  lock.lock();
  item.state = State::kDone;
  if (!item.dropped) {
    charged_ += item.charge;
    ++ready_;
  }
}

void ReadAhead::KeepSpare(ReadAheadText* text) {
  if (text->buffer && spare_.size() < kMaxSpareBuffers) spare_.push_back(std::move(*text));
}

void ReadAhead::GiveBack(ReadAheadText* text) {
  ReadAheadText old = std::move(*text);  // freed once the lock is let go, unless kept
  *text = ReadAheadText();
  std::lock_guard<SpinLock> lock(mutex_);
  KeepSpare(&old);
}

void ReadAhead::Drop() {
  std::deque<std::shared_ptr<Item>> gone;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    for (const std::shared_ptr<Item>& item : items_) {
      if (item->state == State::kDone) {
        charged_ -= item->charge;
        --ready_;
      }
      item->dropped = true;
    }
    gone.swap(items_);
  }
  // The files close here, outside the lock; one being read is closed by
  // the worker when it finds it gone.
}

void ReadAhead::CloseLater(std::unique_ptr<ReadableFile> file) {
  {
    std::lock_guard<SpinLock> lock(mutex_);
    // An idle worker would leave it open until it wakes.
    if (worker_.joinable() && !worker_idle_ && !quit_) {
      closing_.push_back(std::move(file));
      return;
    }
  }
  file.reset();  // only read: nothing is lost if closing fails
}

void ReadAhead::TakeBuffer(std::size_t size, ReadAheadText* text) {
  // One byte more than the file holds, so that the read that finds it
  // complete is not cut short; sizes in steps, so that buffers are reused.
  constexpr std::size_t kStep = kTextBufferSize;
  const std::size_t capacity = (size + kStep) / kStep * kStep;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    // The smallest that fits.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
      if (it->capacity >= capacity && (best == spare_.end() || it->capacity < best->capacity)) best = it;
    }
    if (best != spare_.end()) {
      *text = std::move(*best);
      spare_.erase(best);
      return;
    }
  }
  text->buffer.reset(new char[capacity]);
  text->capacity = capacity;
}

void ReadAhead::Read(Item& item, const FilterCopy& filter) {
  ReadAheadFile& r = item.result;
  if (env_.OpenForRead(*item.directory, item.name, &r.file) != kIoOk) {
    r.file.reset();
    return;
  }
  const std::uint64_t size = r.file->Info().size;
  if (size > kWholeFileLimit) return;  // opened only
  ReadAheadText& text = r.text;
  TakeBuffer(static_cast<std::size_t>(size), &text);
  item.charge = text.capacity;
  text.length = 0;
  text.whole = false;
  text.indexed = false;
  // The end as the reader sees it: a read that gives nothing, or every byte
  // the file held when it was opened.
  for (;;) {
    std::size_t got = 0;
    if (r.file->Read(text.buffer.get() + text.length, text.capacity - text.length, &got) != kIoOk) {
      // The rewriter reads it again, and reports what fails then.
      (void)r.file->Close();
      r.file.reset();
      return;
    }
    text.length += got;
    if (got == 0 || (size != 0 && text.length >= size)) {
      text.whole = true;
      break;
    }
    if (text.length == text.capacity) return;  // it grew: the reader goes on
  }
  // The reader looks at whole 64-byte blocks; the bytes beyond the text in
  // the last one are masked off, but must not be undefined.
  const std::size_t block_end = std::min(text.capacity, (text.length + 63) & ~std::size_t{63});
  std::memset(text.buffer.get() + text.length, 0, block_end - text.length);
  if (filter.plan == nullptr) return;
  if (filter.counter) {
    LineCounter& counter = *filter.counter;
    text.indexed = BuildCountedIndex(
        text.buffer.get(), text.length, *filter.plan,
        [&counter, &text](std::string_view line, std::span<const std::size_t> starts) {
          const std::uint32_t found = counter.CountLineAt(line, starts);
          // Counted before it is added to the index.
          if (found > 0 && text.index.first_changed == SIZE_MAX && counter.LastChanged()) {
            text.index.first_changed = text.index.found.size();
          }
          return found;
        },
        &text.index);
  } else {
    text.indexed = BuildLineIndex(text.buffer.get(), text.length, *filter.plan, &text.index);
  }
}

void ReadAhead::RefreshFilter(FilterCopy* copy, std::unique_lock<SpinLock>& lock) {
  if (copy->plan == plan_ && copy->count == count_) return;
  std::shared_ptr<const MatchPlan> plan = plan_;
  const bool count = count_;
  lock.unlock();
  copy->counter.reset();
  copy->plan = plan;
  copy->count = count;
  if (count && plan) {
    try {
      copy->counter = MakeLineCounter(plan);
    } catch (...) {
      copy->plan.reset();  // out of memory: no index until a counter is made
    }
  }
  lock.lock();
}

void ReadAhead::Work() {
  FilterCopy filter;
  std::unique_lock<SpinLock> lock(mutex_);
  for (;;) {
    std::shared_ptr<Item> item;
    auto next = [&] {
      if (quit_) return true;
      if (Full()) return false;
      item = FirstWanted();
      return item != nullptr;
    };
    if (!closing_.empty()) {
      // Closed before anything else, and before the worker may sleep.
      std::vector<std::unique_ptr<ReadableFile>> closing;
      closing.swap(closing_);
      lock.unlock();
      closing.clear();
      lock.lock();
      continue;
    }
    if (!next()) {
      worker_idle_ = true;
      work_.wait(lock, next);
      worker_idle_ = false;
    }
    if (quit_) return;
    ReadHere(*item, &filter, lock);
    if (taker_waiting_) done_.notify_one();
    if (item->dropped) {
      // Dropped while it was read: closed here.
      lock.unlock();
      item.reset();
      lock.lock();
    }
  }
}

}  // namespace kav
