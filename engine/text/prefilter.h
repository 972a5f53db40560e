// Where in a stretch of text any of the run's search texts could start.
// Most lines hold none of them; the file rewriter passes over such lines in
// bulk and hands the line rewriter only lines with a candidate. A candidate
// is a position whose first, second and last bytes (the last taken at most
// kReach bytes in) are those of some search text, ASCII letters in either
// case when the search ignores case; where the processor has AVX2, its
// third byte is compared too. Every occurrence is a candidate, not every
// candidate an occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

class Prefilter {
 public:
  Prefilter();
  ~Prefilter();
  Prefilter(const Prefilter&) = delete;
  Prefilter& operator=(const Prefilter&) = delete;

  // Takes the search texts as typed; empty ones are never found.
  void Build(const std::vector<std::string>& searches, bool case_sensitive);
  // Makes every position a candidate: for searches no text can stand for.
  void BuildEvery();

  // The first candidate in [from, end) whose search text also ends before
  // `end`, or `end` when there is none. Reads only bytes in [from, end).
  std::size_t Next(const char* data, std::size_t from, std::size_t end) const;

  // How far in the last compared byte of a search text may lie.
  static constexpr std::size_t kReach = 31;

 private:
  // One search text as the filter sees it: three bytes, each compared
  // after OR-ing its mask (0x20 for a letter when case is ignored).
  struct Entry {
    unsigned char value[3];
    unsigned char mask[3];
    std::uint8_t at[3];  // offsets of the three bytes: 0, 1, last
    std::size_t length;
  };
  std::size_t NextScalar(const unsigned char* data, std::size_t from, std::size_t end) const;
  std::size_t NextTable(const unsigned char* data, std::size_t from, std::size_t end) const;
  bool EntryAt(const Entry& e, const unsigned char* data, std::size_t i, std::size_t end) const;
  // Lets the nibble tables allow text `s`, which entry k stands for.
  void AllowFirstBytes(const std::string& s, std::size_t k, bool case_sensitive);

  // Few texts: each compared by vector blocks. Many: a table of the first
  // two bytes, looked up byte by byte.
  std::vector<Entry> entries_;
  bool every_ = false;
  bool use_table_ = false;
  std::size_t reach_ = 0;       // largest last offset among the entries
  std::size_t min_length_ = 0;  // shortest search text
  std::unique_ptr<std::uint64_t[]> pairs_table_;  // 65536 bits: first two bytes
  std::uint64_t singles_[4] = {};                 // 256 bits: texts of one byte
  struct Broadcast;
  std::unique_ptr<Broadcast> broadcast_;  // the entries repeated across a block
  // Where the processor has AVX2: for the first three bytes of a position,
  // which entries a byte's low and high halves allow (bit k: entry k).
  struct Nibbles;
  std::unique_ptr<Nibbles> nibbles_;
  bool use_nibbles_ = false;
  friend struct PrefilterScan;
};

}  // namespace kav
