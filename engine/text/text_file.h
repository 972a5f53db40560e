// Text files as the rewriter reads and writes them. A line ends at CR LF, a
// lone CR or a lone LF, and its end travels with it, so that it is written
// back exactly as it was; the last line may have none. A Ctrl-Z ends the
// text; what follows it is copied, not read as lines. Any other byte, NUL
// included, is text. Each object sets its buffer aside once and serves one
// file after another. Failing file operations raise EInOutError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/line_index.h"
#include "platform/env.h"

namespace kav {

inline constexpr std::size_t kTextBufferSize = 32768;

struct TextLine {
  std::string_view text;      // without its end
  std::string_view end;       // "", "\r", "\n" or "\r\n"
  std::uint64_t offset = 0;   // of the line's (or piece's) first byte in the file
  // A piece of a line longer than the buffer, which goes on in the next
  // piece read; its end is then "".
  bool more = false;
  // The line with its end; the two stand back to back.
  std::string_view whole() const { return {text.data(), text.size() + end.size()}; }
};

class TextWriter;
class MatchPlan;

// A file's first bytes read ahead by another thread, in a buffer a reader can
// take over: its capacity is at least kTextBufferSize and a multiple of 64.
struct ReadAheadText {
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t length = 0;  // bytes read from the file's start
  bool whole = false;      // they are the whole file
  bool indexed = false;    // `index` holds the lines of the whole file
  LineIndex index;
};

class TextReader {
 public:
  TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Starts reading `file` from its first byte.
  void Open(std::unique_ptr<ReadableFile> file);
  // The same for a file whose first bytes are in `ahead`: the reader takes
  // its buffer and index over and leaves its own there in exchange.
  void Open(std::unique_ptr<ReadableFile> file, ReadAheadText* ahead);
  bool IsOpen() const { return file_ != nullptr; }
  // Whether SkipLines finds the lines to pass over in an index, at no cost.
  bool Indexed() const { return indexed_; }
  ReadableFile& File() const { return *file_; }

  // Whether a NUL stands in the file's first `probe` bytes (at most the
  // buffer's size), as grep and rg tell a binary file. Reads them into the
  // buffer, where the lines are then taken from; call it first.
  bool HasNulWithin(std::size_t probe);
  // The file's first bytes, at least `probe` of them (at most the buffer's
  // size) where it has them, read into the buffer as HasNulWithin does;
  // *whole tells whether they are the whole file.
  std::string_view Head(std::size_t probe, bool* whole);

  // The next line; false at the end of the text (the file's end or a
  // Ctrl-Z). The line's views stay valid until the next call. A line longer
  // than the buffer is put together in memory, or, once SetPieces(true),
  // comes in pieces (TextLine::more), its last piece with its end.
  bool ReadLine(TextLine* line);
  void SetPieces(bool on) { pieces_ = on; }

  // Passes over at most `max_lines` whole lines, from the next one on, in
  // which the plan's filter finds no candidate; gives how many, and in *passed those
  // lines with their ends (valid until the next call). Stops before a line
  // with a candidate, a line longer than the buffer, a Ctrl-Z and the end
  // of the file: ReadLine reads on from there.
  std::size_t SkipLines(const MatchPlan& plan, std::size_t max_lines, std::string_view* passed);

  // Whether the lines were counted ahead for `plan`; the occurrences they
  // hold in all come in *total.
  bool CountedFor(const MatchPlan& plan, std::uint64_t* total) const;
  // Then: passes over at most `max_lines` lines, those with a candidate
  // included, and adds the occurrences they hold to *found; gives how many
  // (none at the end of the text). *changed (if given) is set when a line
  // passed comes out other than it was. ReadLine and SkipLines read on from
  // the line reached.
  std::size_t PassCounted(std::size_t max_lines, std::uint64_t* found, bool* changed = nullptr);

  // After ReadLine said false: copies the bytes from the Ctrl-Z on (none when
  // the file simply ended) to `out`, unchanged.
  void CopyTail(TextWriter& out);

  // Copies the file's first n bytes, all already read, to `out`.
  void CopyPrefix(std::uint64_t n, TextWriter& out);

  // Releases the file; raises when closing fails (the file is released all
  // the same).
  void Close();
  // Releases the file, ignoring errors.
  void Discard();
  // Gives the file up unclosed, for another thread to close.
  std::unique_ptr<ReadableFile> TakeFile() { return std::move(file_); }

 private:
  void Refill(std::size_t* scan);
  // After a read: the end is reached when it gave nothing, or every byte
  // the file held when it was opened (then without a read that gives
  // nothing).
  void NoteRead(std::size_t got);
  // The first CR, LF or Ctrl-Z in [from, end_), or end_.
  std::size_t FindLineStop(std::size_t from);
  // The first candidate of the plan's filter in [from, end_), or end_.
  std::size_t Candidate(const MatchPlan& plan, std::size_t from);
  // A counted index keeps no line ends: the lines are read on without it,
  // from the line reached.
  void LeaveCounted();

  static constexpr std::size_t kNoBlock = ~std::size_t{0};

  std::unique_ptr<ReadableFile> file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = kTextBufferSize;
  std::size_t begin_ = 0;       // first byte not handed out yet
  std::size_t end_ = 0;         // end of the bytes in the buffer
  std::uint64_t base_ = 0;      // file offset of buffer_[0]
  bool eof_ = false;            // the file has no bytes beyond end_
  bool at_ctrl_z_ = false;      // begin_ is at the Ctrl-Z that ended the text
  std::string long_line_;       // a line that outgrew the buffer, with its end
  bool pieces_ = false;         // such a line comes in pieces instead
  bool in_pieces_ = false;      // a piece of the line begun was handed out
  // Where the line stops of one 64-byte block of the buffer stand, kept
  // between lines so that each block is scanned once.
  std::size_t mask_block_ = kNoBlock;
  std::uint64_t mask_ = 0;
  // The last candidate found: the first at or after candidate_from_ in the
  // buffer as it stood, for the plan of candidate_generation_.
  bool candidate_valid_ = false;
  std::size_t candidate_ = 0;
  std::size_t candidate_from_ = 0;
  std::uint64_t candidate_generation_ = 0;
  // A file read whole ahead comes with its lines' index; line_ is the
  // number of the line begin_ starts, next_candidate_ where the next
  // candidate line is looked for in the index.
  bool indexed_ = false;
  LineIndex index_;
  std::size_t line_ = 0;
  std::size_t next_candidate_ = 0;
};

class TextWriter {
 public:
  TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Open(std::unique_ptr<WritableFile> file);
  // Starts a text kept in memory. Once it would grow beyond `limit` bytes,
  // `open_file` gives the file it goes on in (or raises), and what was kept
  // is written there first. A failed write to that file is reported as the
  // step `file_step` when given, else as the step under way.
  void Hold(std::size_t limit, std::function<std::unique_ptr<WritableFile>()> open_file,
            const char* file_step = nullptr);
  bool IsOpen() const { return file_ != nullptr || holding_; }

  void Write(std::string_view data) {
    if (data.size() <= kTextBufferSize - used_) {
      Append(data);
    } else {
      WriteLarge(data);
    }
  }

  // Copies n bytes of `source` from `offset` on, read straight into the
  // buffer. Raises "Read beyond end of file" when the source is shorter.
  void CopyFrom(ReadableFile& source, std::uint64_t offset, std::uint64_t n);

  // Ends the writing and hands out what was written: the text kept in
  // memory, swapped into *text (which must be empty), and the file it went
  // on in, if any, with every byte handed to it.
  std::unique_ptr<WritableFile> Release(std::string* text);
  // The bytes written since Open or Hold, and their CRC-32C (0 unless
  // asked for), once Release has handed them out.
  void SetChecksum(bool on) { checksum_ = on; }
  std::uint64_t Size() const { return size_; }
  std::uint32_t Crc() const { return crc_; }
  // Drops what is buffered or kept, removes the file it went on in, if any,
  // and releases it; the removal's result.
  IoCode Abandon();
  // The same, ignoring errors.
  void Discard();

 private:
  void Append(std::string_view data);
  void WriteLarge(std::string_view data);
  // Hands the buffered bytes to the file (or to the text kept in memory).
  void Flush();
  // Where bytes that leave the buffer go: the file, or the text kept.
  void Put(const char* data, std::size_t n);
  void WriteToFile(const char* data, std::size_t n);

  std::unique_ptr<WritableFile> file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool holding_ = false;
  std::string held_;
  std::size_t hold_limit_ = 0;
  std::function<std::unique_ptr<WritableFile>()> open_file_;
  const char* file_step_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  bool checksum_ = false;
};

}  // namespace kav
