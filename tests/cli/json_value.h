// A small JSON reader for checking kav-cli's --json lines: objects, arrays,
// strings (escapes included), numbers, true, false and null. A malformed
// text fails the test that reads it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf8_char.h"

namespace kav::cli::testing {

// Only the field that matches kind carries the value; the others keep their defaults. A default
// JsonValue is null.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // Tells a key that is present with the value null from one that is absent; operator[] gives a
  // null value for both.
  bool Has(const std::string& key) const { return object.count(key) != 0; }
  // An absent key gives one shared null value, so lookups can be chained, as in v["a"]["b"],
  // without a check at each step. On a value that is no object the map is empty, and the result is
  // the same.
  const JsonValue& operator[](const std::string& key) const {
    static const JsonValue kMissing;
    auto it = object.find(key);
    return it == object.end() ? kMissing : it->second;
  }
  std::int64_t Int() const { return static_cast<std::int64_t>(number); }
};

// Recursive descent with at_ as the one cursor: each method moves it past what it accepts. The
// reader keeps only a view, so the text must outlive it, and at_ is not reset, so a reader serves
// for one Read.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The one value the text holds; false when it is not exactly that.
  bool Read(JsonValue* value) {
    if (!Value(value)) return false;
    Blanks();
    return at_ == text_.size();
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Skips blanks even when c is not there, but leaves the cursor on the other character, so the
  // caller can try another one.
  bool Eat(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // Appends to *out, so the caller passes an empty string. Text that ends before the closing quote
  // gives false.
  bool String(std::string* out) {
    if (!Eat('"')) return false;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
      // would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out->push_back(e); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          std::uint32_t code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
          at_ += 4;
          AppendUtf8(code, out);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Expects a fresh *v: null sets nothing, and strings and arrays are appended to.
  bool Value(JsonValue* v) {
    Blanks();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') {
      ++at_;
      v->kind = JsonValue::Kind::kObject;
      // The empty object is taken here because the loop wants a key at once. For the same reason
      // {"a":1,} is refused: after the comma String finds no quote.
      if (Eat('}')) return true;
      do {
        std::string key;
        if (!String(&key) || !Eat(':') || !Value(&v->object[key])) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++at_;
      v->kind = JsonValue::Kind::kArray;
      if (Eat(']')) return true;
      do {
        // The element is read in place; the array grows again only after that read is over, so the
        // pointer stays valid.
        v->array.emplace_back();
        if (!Value(&v->array.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v->kind = JsonValue::Kind::kString;
      return String(&v->string);
    }
    if (Word("true")) return v->kind = JsonValue::Kind::kBool, v->boolean = true, true;
    if (Word("false")) return v->kind = JsonValue::Kind::kBool, true;
    if (Word("null")) return true;
    std::size_t end = at_;
    while (end < text_.size() && std::string_view("-+.eE0123456789").find(text_[end]) != std::string_view::npos) ++end;
    // No number character means no value starts here, as at the ']' of [1,].
    if (end == at_) return false;
    v->kind = JsonValue::Kind::kNumber;
    v->number = std::stod(std::string(text_.substr(at_, end - at_)));
    at_ = end;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Each line of `out` as one JSON value; a line that is not fails the test.
inline std::vector<JsonValue> JsonLines(const std::string& out) {
  std::vector<JsonValue> values;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // Added before the read, so values[i] stays line i even when a line fails.
    values.emplace_back();
    EXPECT_TRUE(JsonReader(std::string_view(out).substr(start, end - start)).Read(&values.back()))
        << "not one JSON value: " << out.substr(start, end - start);
    start = end + 1;
  }
  return values;
}

}  // namespace kav::cli::testing
