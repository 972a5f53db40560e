#include "engine/text/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/crc32c.h"
#include "engine/errors.h"
#include "engine/text/prefilter.h"

namespace kav {
namespace {

constexpr char kCtrlZ = 26;

// Bit i set: byte i of the 64 at p is a CR, an LF or a Ctrl-Z.
inline std::uint64_t StopMask(const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eot = _mm_set1_epi8(kCtrlZ);
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                               _mm_cmpeq_epi8(v, eot));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * i);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    char c = p[i];
    if (c == '\r' || c == '\n' || c == kCtrlZ) mask |= std::uint64_t{1} << i;
  }
  return mask;
#endif
}

// Without a popcount instruction in the baseline instruction set, the
// library's call would cost more than this.
inline std::size_t CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
}

// The CRs, LFs and Ctrl-Zs among the 64 bytes at p, one bit per byte.
struct Stops {
  std::uint64_t cr = 0, lf = 0, ctrl_z = 0;
};

inline Stops StopsAt(const char* p) {
  Stops m;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eot = _mm_set1_epi8(kCtrlZ);
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto bits = [&](__m128i c) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))))
             << (16 * i);
    };
    m.cr |= bits(cr);
    m.lf |= bits(lf);
    m.ctrl_z |= bits(eot);
  }
#else
  for (int i = 0; i < 64; ++i) {
    m.cr |= std::uint64_t{p[i] == '\r'} << i;
    m.lf |= std::uint64_t{p[i] == '\n'} << i;
    m.ctrl_z |= std::uint64_t{p[i] == kCtrlZ} << i;
  }
#endif
  return m;
}

}  // namespace

// The buffer's capacity is whole 64-byte blocks, so a block never reaches
// beyond it.
static_assert(kTextBufferSize % 64 == 0);

TextReader::TextReader() : buffer_(new char[kTextBufferSize]()) {}

namespace {

// The line ends of data[0, size) block by block, as ReadLine finds them.
struct LineStops {
  const char* data;
  std::size_t size;
  std::uint64_t carry = 0;  // the last byte of the block before is a CR
  // Where line ends begin in the block at `block` (a CR LF at its CR), and
  // which of those are a CR LF; false at a Ctrl-Z.
  [[gnu::always_inline]] bool At(std::size_t block, std::uint64_t* stops, std::uint64_t* cr_lf) {
    Stops m;
    if (size - block >= 64) {
      m = StopsAt(data + block);
    } else {
      char tail[64] = {};
      std::memcpy(tail, data + block, size - block);
      m = StopsAt(tail);
      const std::uint64_t in = (std::uint64_t{1} << (size - block)) - 1;
      m.cr &= in;
      m.lf &= in;
      m.ctrl_z &= in;
    }
    if (m.ctrl_z != 0) return false;
    // A CR's line ends after the LF right behind it; that LF ends nothing.
    *stops = m.cr | (m.lf & ~(m.cr << 1 | carry));
    *cr_lf = m.cr & (m.lf >> 1 | (block + 64 < size && data[block + 64] == '\n' ? std::uint64_t{1} << 63 : 0));
    carry = m.cr >> 63;
    return true;
  }
};

// Where the line that ends at `stop` (a bit of block `block`) ends, after its line end.
inline std::size_t EndAfter(std::size_t block, std::uint64_t stops_bit, std::uint64_t cr_lf) {
  return block + static_cast<std::size_t>(__builtin_ctzll(stops_bit)) + ((cr_lf & stops_bit) != 0 ? 2 : 1);
}

// An index for `filter` of no lines yet.
void ClearIndex(const Prefilter& filter, LineIndex* index) {
  index->generation = filter.Generation();
  index->ends.clear();
  index->candidate_lines.clear();
  index->counted = false;
  index->found.clear();
  index->total = 0;
  index->lines = 0;
}

// Where the `lines`-th line of data[0, size) ends (none has a Ctrl-Z).
std::size_t OffsetAfterLines(const char* data, std::size_t size, std::size_t lines) {
  if (lines == 0) return 0;
  LineStops scan{data, size};
  for (std::size_t block = 0; block < size; block += 64) {
    std::uint64_t stops = 0, cr_lf = 0;
    if (!scan.At(block, &stops, &cr_lf)) break;
    const std::size_t n = CountBits(stops);
    if (n < lines) {
      lines -= n;
      continue;
    }
    for (; lines > 1; --lines) stops &= stops - 1;
    return EndAfter(block, stops & -stops, cr_lf);
  }
  return size;  // the last line, without an end
}

}  // namespace

bool BuildLineIndex(const char* data, std::size_t size, const Prefilter& filter, LineIndex* index) {
  ClearIndex(filter, index);
  if (size > UINT32_MAX) return false;
  // The line ends as ReadLine finds them: CR LF, a lone CR, a lone LF.
  std::vector<std::uint32_t>& ends = index->ends;
  LineStops scan{data, size};
  for (std::size_t block = 0; block < size; block += 64) {
    std::uint64_t stops = 0, cr_lf = 0;
    if (!scan.At(block, &stops, &cr_lf)) return false;
    for (; stops != 0; stops &= stops - 1) {
      ends.push_back(static_cast<std::uint32_t>(EndAfter(block, stops & -stops, cr_lf)));
    }
  }
  // The last line needs no end.
  if (size > 0 && (ends.empty() || ends.back() < size)) ends.push_back(static_cast<std::uint32_t>(size));
  // A line holds a candidate when it starts at or before it and its end
  // begins at or after it: the line end of a CR LF begins at the CR.
  std::size_t line = 0;
  for (std::size_t at = filter.Next(data, 0, size); at < size;) {
    auto stop_of = [&](std::size_t k) -> std::size_t {
      const std::size_t end = ends[k];
      const std::size_t start = k == 0 ? 0 : ends[k - 1];
      if (end - start >= 1 && data[end - 1] != '\r' && data[end - 1] != '\n') return end;  // no line end
      if (end - start >= 2 && data[end - 1] == '\n' && data[end - 2] == '\r') return end - 2;
      return end - 1;
    };
    // Every line before the last has a line end, which begins before its
    // end: one ending at or before `at` stops before it.
    while (ends[line] <= at) ++line;
    while (stop_of(line) < at) ++line;
    const std::size_t start = line == 0 ? 0 : ends[line - 1];
    if (start > at) {
      // The LF of a CR LF: it goes by with its line, as in SkipLines.
      at = filter.Next(data, start, size);
      continue;
    }
    index->candidate_lines.push_back(static_cast<std::uint32_t>(line));
    if (++line == ends.size()) break;
    at = filter.Next(data, ends[line - 1], size);
  }
  return true;
}

bool BuildCountedIndex(const char* data, std::size_t size, const Prefilter& filter,
                       const std::function<std::uint32_t(std::string_view)>& count, LineIndex* index) {
  ClearIndex(filter, index);
  if (size > UINT32_MAX) return false;
  LineStops scan{data, size};
  std::size_t lines = 0;       // lines ended before the block
  std::size_t line_start = 0;  // where the line after them begins
  std::size_t at = filter.Next(data, 0, size);
  // A line with a candidate whose end is not reached yet.
  bool open = false;
  std::size_t open_start = 0;
  // Counts the line [start, stop) and looks for the next candidate from
  // `end`, after its line end.
  auto counted = [&](std::size_t line, std::size_t start, std::size_t stop, std::size_t end) {
    const std::uint32_t found = count(std::string_view(data + start, stop - start));
    index->candidate_lines.push_back(static_cast<std::uint32_t>(line));
    index->found.push_back(found);
    index->total += found;
    at = end < size ? filter.Next(data, end, size) : size;
  };
  for (std::size_t block = 0; block < size; block += 64) {
    std::uint64_t stops = 0, cr_lf = 0;
    if (!scan.At(block, &stops, &cr_lf)) return false;
    if (open && stops != 0) {
      // Its end is the first in this block.
      counted(lines, open_start, block + static_cast<std::size_t>(__builtin_ctzll(stops)),
              EndAfter(block, stops & -stops, cr_lf));
      open = false;
    }
    // The candidates in this block: a line holds one when it starts at or
    // before it and its end begins at or after it.
    while (!open && at < block + 64 && at < size) {
      const std::uint64_t before = stops & ((std::uint64_t{1} << (at - block)) - 1);
      const std::size_t line = lines + CountBits(before);
      const std::size_t start =
          before != 0 ? EndAfter(block, std::uint64_t{1} << (63 - __builtin_clzll(before)), cr_lf) : line_start;
      if (start > at) {
        // The LF of a CR LF: it goes by with its line, as in SkipLines.
        at = filter.Next(data, start, size);
        continue;
      }
      const std::uint64_t after = stops & ~before;
      if (after == 0) {
        open = true;
        open_start = start;
        break;
      }
      counted(line, start, block + static_cast<std::size_t>(__builtin_ctzll(after)),
              EndAfter(block, after & -after, cr_lf));
    }
    if (stops != 0) {
      lines += CountBits(stops);
      line_start = EndAfter(block, std::uint64_t{1} << (63 - __builtin_clzll(stops)), cr_lf);
    }
  }
  // The last line needs no end.
  if (open) counted(lines, open_start, size, size);
  index->lines = lines + (line_start < size ? 1 : 0);
  index->counted = true;
  return true;
}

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
  probe = std::min(probe, capacity_);
  std::size_t scan = 0;
  while (end_ < probe && !eof_) Refill(&scan);
  return std::memchr(buffer_.get(), '\0', std::min(end_, probe)) != nullptr;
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
        if (pos == begin_ && long_line_.empty()) return false;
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
      if (pos == begin_ && long_line_.empty()) return false;
      complete = true;
    }

    if (complete) {
      line->offset = offset;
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
    scan = pos;
    Refill(&scan);
  }
}

std::size_t TextReader::Candidate(const Prefilter& filter, std::size_t from) {
  if (!candidate_valid_ || candidate_generation_ != filter.Generation() || from < candidate_from_ ||
      from > candidate_) {
    candidate_ = filter.Next(buffer_.get(), from, end_);
    candidate_from_ = from;
    candidate_generation_ = filter.Generation();
    candidate_valid_ = true;
  }
  return candidate_;
}

bool TextReader::CountedFor(std::uint64_t generation, bool whole_word, std::uint64_t* total) const {
  if (!indexed_ || !index_.counted || index_.generation != generation || index_.whole_word != whole_word) {
    return false;
  }
  *total = index_.total;
  return true;
}

std::size_t TextReader::PassCounted(std::size_t max_lines, std::uint64_t* found) {
  const std::size_t lines = std::min(index_.lines - line_, max_lines);
  if (lines == 0) return 0;
  const std::vector<std::uint32_t>& candidates = index_.candidate_lines;
  std::size_t k = next_candidate_;
  line_ += lines;
  for (; k < candidates.size() && candidates[k] < line_; ++k) *found += index_.found[k];
  next_candidate_ = k;
  return lines;
}

void TextReader::LeaveCounted() {
  begin_ = OffsetAfterLines(buffer_.get(), end_, line_);
  indexed_ = false;
  mask_block_ = kNoBlock;
  candidate_valid_ = false;
}

std::size_t TextReader::SkipLines(const Prefilter& filter, std::size_t max_lines,
                                  std::string_view* passed) {
  *passed = std::string_view();
  if (at_ctrl_z_ || !file_) return 0;
  if (indexed_ && index_.counted) LeaveCounted();
  // Candidates found for other options or pairs are no guide.
  if (indexed_ && index_.generation != filter.Generation()) indexed_ = false;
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
  std::size_t limit = std::min(Candidate(filter, begin_), end_);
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
    const std::uint64_t cr = m.cr & range;
    // An LF right behind a CR belongs to that CR's line end.
    std::uint64_t stops = cr | (m.lf & range & ~(cr << 1 | carry));
    carry = cr >> 63;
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
  file_ = std::move(file);
  used_ = 0;
  size_ = 0;
  crc_ = 0;
}

void TextWriter::Hold(std::size_t limit, std::function<std::unique_ptr<WritableFile>()> open_file) {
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
    CheckIo(file_->Write(held_.data(), held_.size()));
    held_.clear();
  }
  CheckIo(file_->Write(data, n));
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
    if (got == 0) throw EInOutError(100);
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
