#include "engine/text/text_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/crc32c.h"
#include "engine/errors.h"
#include "engine/text/line_stops.h"
#include "engine/text/match_plan.h"
#include "engine/text/prefilter.h"

namespace kav {

// The buffer's capacity is whole 64-byte blocks, so a block never reaches
// beyond it.
static_assert(kTextBufferSize % 64 == 0);

TextReader::TextReader() : buffer_(new char[kTextBufferSize]()) {}

std::size_t TextReader::FindLineStop(std::size_t from) {
  for (;;) {
    std::size_t block = from & ~std::size_t{63};
    if (block != mask_block_) {
      mask_block_ = block;
      mask_ = StopMask(buffer_.get() + block);
    }
    std::uint64_t m = mask_ & (~std::uint64_t{0} << (from - block));
    // Bytes behind end_ are left over from earlier reads, not text.
    if (end_ - block < 64) m &= (std::uint64_t{1} << (end_ - block)) - 1;
    if (m != 0) return block + static_cast<std::size_t>(__builtin_ctzll(m));
    if (block + 64 >= end_) return end_;
    from = block + 64;
  }
}

void TextReader::Open(std::unique_ptr<ReadableFile> file, ReadAheadText* ahead) {
  Open(std::move(file));
  if (!ahead->buffer) return;  // only opened
  buffer_.swap(ahead->buffer);
  std::swap(capacity_, ahead->capacity);
  end_ = ahead->length;
  eof_ = ahead->whole;
  indexed_ = ahead->indexed;
  std::swap(index_, ahead->index);
  ahead->indexed = false;
}

void TextReader::Open(std::unique_ptr<ReadableFile> file) {
  file_ = std::move(file);
  indexed_ = false;
  line_ = 0;
  next_candidate_ = 0;
  begin_ = end_ = 0;
  base_ = 0;
  eof_ = false;
  at_ctrl_z_ = false;
  in_pieces_ = false;
  mask_block_ = kNoBlock;
  candidate_valid_ = false;
  // A huge line of an earlier file need not keep its memory.
  if (long_line_.capacity() > (std::size_t{1} << 20)) std::string().swap(long_line_);
  long_line_.clear();
}

void TextReader::Refill(std::size_t* scan) {
  char* buf = buffer_.get();
  mask_block_ = kNoBlock;
  candidate_valid_ = false;
  if (begin_ > 0) {
    // The unread bytes move to the front; they are a line's beginning.
    std::size_t keep = end_ - begin_;
    std::memmove(buf, buf + begin_, keep);
    base_ += begin_;
    *scan -= begin_;
    end_ = keep;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    // One line fills the buffer: its scanned part goes aside, and the line
    // is put together there.
    long_line_.append(buf, *scan);
    std::memmove(buf, buf + *scan, end_ - *scan);
    base_ += *scan;
    end_ -= *scan;
    *scan = 0;
  }
  std::size_t got = 0;
  CheckIo(file_->Read(buf + end_, capacity_ - end_, &got));
  end_ += got;
  NoteRead(got);
}

void TextReader::NoteRead(std::size_t got) {
  // A file that grows meanwhile is not the file that was read; its commit
  // finds that out. A size of 0 may be a file system's way of not knowing.
  const std::uint64_t size = file_->Info().size;
  if (got == 0 || (size != 0 && base_ + end_ >= size)) eof_ = true;
}

bool TextReader::HasNulWithin(std::size_t probe) {
  bool whole = false;
  const std::string_view head = Head(probe, &whole);
  return std::memchr(head.data(), '\0', std::min(head.size(), probe)) != nullptr;
}

std::string_view TextReader::Head(std::size_t probe, bool* whole) {
  probe = std::min(probe, capacity_);
  std::size_t scan = 0;
  while (end_ < probe && !eof_) Refill(&scan);
  *whole = eof_ && base_ == 0;
  return {buffer_.get(), end_};
}

bool TextReader::ReadLine(TextLine* line) {
  if (at_ctrl_z_) return false;
  if (indexed_ && index_.counted) LeaveCounted();
  if (indexed_) {
    // The whole text is in hand, and where the line ends is known.
    if (line_ == index_.ends.size()) return false;
    const char* buf = buffer_.get();
    const std::size_t stop = index_.ends[line_];
    std::size_t end_length = 0;
    line->offset = base_ + begin_;
    line->more = false;
    line->text = IndexedLine(buf, index_, line_, &end_length);
    line->end = std::string_view(buf + stop - end_length, end_length);
    begin_ = stop;
    ++line_;
    // The next line with a candidate comes soon, and its bytes were read in
    // on another core: they are fetched meanwhile.
    const std::vector<std::uint32_t>& candidates = index_.candidate_lines;
    std::size_t k = next_candidate_;
    while (k < candidates.size() && candidates[k] < line_) ++k;
    if (k < candidates.size()) {
      const char* next = buf + (candidates[k] == 0 ? 0 : index_.ends[candidates[k] - 1]);
      __builtin_prefetch(next);
      __builtin_prefetch(next + 64);
    }
    return true;
  }
  const std::uint64_t offset = base_ + begin_;
  long_line_.clear();
  std::size_t scan = begin_;
  for (;;) {
    char* buf = buffer_.get();
    std::size_t pos = scan < end_ ? FindLineStop(scan) : end_;
    std::size_t end_length = 0;
    bool complete = false;
    if (pos < end_) {
      char c = buf[pos];
      if (c == '\n') {
        end_length = 1;
        complete = true;
      } else if (c == kCtrlZ) {
        at_ctrl_z_ = true;
        // Nothing between the last line end and the Ctrl-Z: no line.
        if (pos == begin_ && long_line_.empty() && !in_pieces_) return false;
        complete = true;
      } else if (pos + 1 < end_) {
        end_length = buf[pos + 1] == '\n' ? 2 : 1;
        complete = true;
      } else if (eof_) {
        end_length = 1;
        complete = true;
      }
      // else: a CR is the last byte in hand; the next one decides its end.
    } else if (eof_) {
      if (pos == begin_ && long_line_.empty() && !in_pieces_) return false;
      complete = true;
    }

    if (complete) {
      line->offset = offset;
      line->more = false;
      in_pieces_ = false;
      std::size_t length = pos - begin_;
      if (long_line_.empty()) {
        line->text = std::string_view(buf + begin_, length);
        line->end = std::string_view(buf + pos, end_length);
      } else {
        long_line_.append(buf + begin_, length + end_length);
        std::size_t text_length = long_line_.size() - end_length;
        line->text = std::string_view(long_line_.data(), text_length);
        line->end = std::string_view(long_line_.data() + text_length, end_length);
      }
      begin_ = pos + end_length;
      ++line_;
      return true;
    }
    if (pieces_ && begin_ == 0 && end_ == capacity_ && pos > 0) {
      // One line fills the buffer: what is scanned of it goes out.
      line->offset = offset;
      line->text = std::string_view(buf, pos);
      line->end = {};
      line->more = true;
      in_pieces_ = true;
      begin_ = pos;
      return true;
    }
    scan = pos;
    Refill(&scan);
  }
}

std::size_t TextReader::Candidate(const MatchPlan& plan, std::size_t from) {
  if (!candidate_valid_ || candidate_generation_ != plan.Generation() || from < candidate_from_ ||
      from > candidate_) {
    candidate_ = plan.Candidates().Next(buffer_.get(), from, end_);
    candidate_from_ = from;
    candidate_generation_ = plan.Generation();
    candidate_valid_ = true;
  }
  return candidate_;
}

bool TextReader::CountedFor(const MatchPlan& plan, std::uint64_t* total) const {
  if (!indexed_ || !index_.counted || index_.generation != plan.Generation()) {
    return false;
  }
  *total = index_.total;
  return true;
}

std::size_t TextReader::PassCounted(std::size_t max_lines, std::uint64_t* found, bool* changed) {
  const std::size_t lines = std::min(index_.lines - line_, max_lines);
  if (lines == 0) return 0;
  const std::vector<std::uint32_t>& candidates = index_.candidate_lines;
  std::size_t k = next_candidate_;
  line_ += lines;
  for (; k < candidates.size() && candidates[k] < line_; ++k) *found += index_.found[k];
  if (changed && index_.first_changed < k && index_.first_changed >= next_candidate_) *changed = true;
  next_candidate_ = k;
  return lines;
}

void TextReader::LeaveCounted() {
  begin_ = OffsetAfterLines(buffer_.get(), end_, line_);
  indexed_ = false;
  mask_block_ = kNoBlock;
  candidate_valid_ = false;
}

std::size_t TextReader::SkipLines(const MatchPlan& plan, std::size_t max_lines,
                                  std::string_view* passed) {
  *passed = std::string_view();
  if (at_ctrl_z_ || !file_) return 0;
  if (indexed_ && index_.counted) LeaveCounted();
  // Candidates found for other options or pairs are no guide.
  if (indexed_ && index_.generation != plan.Generation()) indexed_ = false;
  if (indexed_) {
    const std::vector<std::uint32_t>& candidates = index_.candidate_lines;
    while (next_candidate_ < candidates.size() && candidates[next_candidate_] < line_) ++next_candidate_;
    const std::size_t next = next_candidate_ < candidates.size() ? candidates[next_candidate_] : index_.ends.size();
    const std::size_t lines = std::min(next - line_, max_lines);
    if (lines == 0) return 0;
    const std::size_t start = begin_;
    line_ += lines;
    begin_ = index_.ends[line_ - 1];
    *passed = std::string_view(buffer_.get() + start, begin_ - start);
    return lines;
  }
  // The bytes in hand may end inside the next line: more come in first, as
  // long as there is room for them.
  for (;;) {
    std::size_t stop = begin_ < end_ ? FindLineStop(begin_) : end_;
    bool whole = stop < end_ && (buffer_[stop] != '\r' || stop + 1 < end_);
    if (whole || eof_) break;
    if (begin_ == 0 && end_ == capacity_) return 0;
    Refill(&stop);
  }
  const char* buf = buffer_.get();
  const std::size_t start = begin_;
  // Lines pass when they end before the first candidate. A CR that is the
  // last byte in hand does not end its line yet: an LF may follow.
  std::size_t limit = std::min(Candidate(plan, begin_), end_);
  if (!eof_ && limit == end_ && buf[end_ - 1] == '\r') --limit;
  std::size_t lines = 0;
  std::size_t last_stop = end_;  // where the last line passed ends
  bool cut = false;              // a Ctrl-Z stands before the limit
  std::uint64_t carry = 0;       // the byte before the block is a CR that ends a line
  for (std::size_t block = begin_ & ~std::size_t{63}; block < limit && lines < max_lines; block += 64) {
    const Stops m = StopsAt(buf + block);
    std::uint64_t range = ~std::uint64_t{0} << (std::max(begin_, block) - block);
    if (limit - block < 64) range &= (std::uint64_t{1} << (limit - block)) - 1;
    if (std::uint64_t z = m.ctrl_z & range; z != 0) {
      range &= (z & -z) - 1;
      cut = true;
    }
    std::uint64_t stops = LineEnds(m.cr & range, m.lf & range, &carry);
    const std::size_t n = CountBits(stops);
    if (n >= max_lines - lines) {
      for (std::size_t k = max_lines - lines; k > 1; --k) stops &= stops - 1;
      stops &= -stops;
      lines = max_lines;
    } else {
      lines += n;
    }
    if (stops != 0) last_stop = block + 63 - static_cast<std::size_t>(__builtin_clzll(stops));
    if (cut) break;
  }
  std::size_t pos = begin_;
  if (last_stop < end_) {
    pos = last_stop + 1;
    if (buf[last_stop] == '\r' && pos < end_ && buf[pos] == '\n') ++pos;
  }
  // At the end of the file, the last line needs no end.
  if (eof_ && !cut && limit == end_ && pos < end_ && lines < max_lines) {
    ++lines;
    pos = end_;
  }
  begin_ = pos;
  line_ += lines;
  *passed = std::string_view(buf + start, pos - start);
  return lines;
}

void TextReader::CopyTail(TextWriter& out) {
  if (!at_ctrl_z_) return;
  candidate_valid_ = false;
  char* buf = buffer_.get();
  out.Write(std::string_view(buf + begin_, end_ - begin_));
  begin_ = end_;
  while (!eof_) {
    std::size_t got = 0;
    CheckIo(file_->Read(buf, capacity_, &got));
    base_ += end_;
    begin_ = end_ = got;
    NoteRead(got);
    if (got != 0) out.Write(std::string_view(buf, got));
  }
}

void TextReader::CopyPrefix(std::uint64_t n, TextWriter& out) {
  if (base_ == 0 && n <= end_) {
    out.Write(std::string_view(buffer_.get(), static_cast<std::size_t>(n)));
  } else {
    out.CopyFrom(*file_, 0, n);
  }
}

void TextReader::Close() {
  std::unique_ptr<ReadableFile> file = std::move(file_);
  if (file) CheckIo(file->Close());
}

void TextReader::Discard() {
  std::unique_ptr<ReadableFile> file = std::move(file_);
  if (file) (void)file->Close();  // only read: nothing to lose
}

TextWriter::TextWriter() : buffer_(new char[kTextBufferSize]) {}

void TextWriter::Open(std::unique_ptr<WritableFile> file) {
  file_step_ = nullptr;
  file_ = std::move(file);
  used_ = 0;
  size_ = 0;
  crc_ = 0;
}

void TextWriter::Hold(std::size_t limit, std::function<std::unique_ptr<WritableFile>()> open_file,
                      const char* file_step) {
  file_step_ = file_step;
  holding_ = true;
  held_.clear();
  hold_limit_ = limit;
  open_file_ = std::move(open_file);
  used_ = 0;
  size_ = 0;
  crc_ = 0;
}

void TextWriter::Put(const char* data, std::size_t n) {
  // Every byte leaves the buffer once, through here.
  size_ += n;
  if (checksum_) crc_ = Crc32c(crc_, data, n);
  if (holding_) {
    if (held_.size() + n <= hold_limit_) {
      held_.append(data, n);
      return;
    }
    // Too much for memory: the text goes on in a file.
    file_ = open_file_();
    holding_ = false;
    open_file_ = nullptr;
    WriteToFile(held_.data(), held_.size());
    held_.clear();
  }
  WriteToFile(data, n);
}

void TextWriter::WriteToFile(const char* data, std::size_t n) {
  // Bytes leave the buffer while a file is read, too: a failure in a file
  // of its own names that file's write, not the step under way.
  IoCode code = file_->Write(data, n);
  if (code != kIoOk && file_step_) throw EInOutError(code, {}, file_step_);
  CheckIo(code);
}

void TextWriter::Append(std::string_view data) {
  std::memcpy(buffer_.get() + used_, data.data(), data.size());
  used_ += data.size();
}

void TextWriter::WriteLarge(std::string_view data) {
  Flush();
  if (data.size() < kTextBufferSize) {
    Append(data);
  } else {
    Put(data.data(), data.size());
  }
}

void TextWriter::CopyFrom(ReadableFile& source, std::uint64_t offset, std::uint64_t n) {
  while (n > 0) {
    if (used_ == kTextBufferSize) Flush();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kTextBufferSize - used_, n));
    std::size_t got = 0;
    CheckIo(source.ReadAt(offset, buffer_.get() + used_, want, &got));
    // The source shrank under us.
    if (got == 0) throw EInOutError(kIoReadBeyondEnd);
    used_ += got;
    offset += got;
    n -= got;
  }
}

void TextWriter::Flush() {
  if (used_ == 0) return;
  std::size_t n = used_;
  used_ = 0;
  Put(buffer_.get(), n);
}

std::unique_ptr<WritableFile> TextWriter::Release(std::string* text) {
  assert(text->empty());  // a swap would hand what it held back in
  Flush();
  held_.swap(*text);
  holding_ = false;
  open_file_ = nullptr;
  return std::move(file_);
}

IoCode TextWriter::Abandon() {
  used_ = 0;
  holding_ = false;
  held_.clear();
  open_file_ = nullptr;
  std::unique_ptr<WritableFile> file = std::move(file_);
  if (!file) return kIoOk;
  // Removed while still held, so that the name is never another run's.
  IoCode removed = file->Remove();
  (void)file->Close();  // the file is gone or failed to go: that is reported
  return removed;
}

void TextWriter::Discard() {
  (void)Abandon();  // on the way out of a failure, which is what is reported
}

}  // namespace kav
