/*
 * A recursive-descent parser that turns layout text into a tree of objects in one pass. Its
 * methods share one position: each skips blanks and comments first, reads its piece and leaves the
 * position just behind it. The first error throws, so a caller gets a whole tree or none.
 */
#include "shell/layout.h"

#include <cctype>

#include "engine/exceptions.h"

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  LayoutObject Document() {
    LayoutObject root = Object();
    SkipSpace();
    if (pos_ < s_.size()) Fail("text after the last end");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    // The line is counted from the newlines before the current position, so callers fail while
    // still standing at the error. Blanks are skipped by then: a missing colon is reported on the
    // line of the next word.
    int line = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i)
      if (s_[i] == '\n') ++line;
    std::wstring message = L"Layout error in line " + std::to_wstring(line) +
                           L": " + std::wstring(what.begin(), what.end());
    throw Exception(message);
  }

  void SkipSpace() {
    while (pos_ < s_.size()) {
      if (std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        // Near the end of the text compare sees fewer than two characters, so a lone slash is no
        // comment.
        ++pos_;
      } else if (s_.compare(pos_, 2, "//") == 0) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  bool AtIdentifier() {
    SkipSpace();
    return pos_ < s_.size() &&
           (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_');
  }

  // A name, dots allowed inside (Font.Style).
  std::wstring Identifier() {
    if (!AtIdentifier()) Fail("name expected");
    size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
            s_[pos_] == '.'))
      ++pos_;
    return std::wstring(s_.begin() + start, s_.begin() + pos_);
  }

  void Expect(char c) {
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  long long Number() {
    SkipSpace();
    bool negative = false;
    // No blank may stand between the sign and the digits.
    if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) negative = s_[pos_++] == '-';
    if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_])))
      Fail("number expected");
    long long value = 0;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      value = value * 10 + (s_[pos_++] - '0');
      // Checked after each digit, so the value cannot overflow however long the number is. The
      // limit is on the magnitude: 2147483647 passes with either sign, 2147483648 with neither.
      if (value > 0x7fffffffLL) Fail("number out of range");
    }
    return negative ? -value : value;
  }

  // Joins quoted pieces and # codes until something else follows; blanks, comments and line breaks
  // may stand between them. 'It''s'#33 gives It's!, while 'a' 'b' gives ab.
  std::wstring String() {
    std::wstring out;
    for (;;) {
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("unterminated string");
          char c = s_[pos_++];
          if (c == '\'') {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
              out += L'\'';
              ++pos_;
              continue;
            }
            break;
          }
          if (static_cast<unsigned char>(c) > 0x7f) Fail("use #code for characters beyond ASCII");
          out += static_cast<wchar_t>(c);
        }
      } else if (pos_ < s_.size() && s_[pos_] == '#') {
        ++pos_;
        long long unit = Number();
        // Number accepts a sign, so a negative code gets this far. A character beyond 0xffff takes
        // two codes, its surrogate pair.
        if (unit < 0 || unit > 0xffff) Fail("character code out of range");
        out += static_cast<wchar_t>(unit);
      } else {
        return out;
      }
    }
  }

  LayoutValue Value() {
    SkipSpace();
    LayoutValue v;
    if (pos_ >= s_.size()) Fail("value expected");
    char c = s_[pos_];
    if (c == '\'' || c == '#') {
      v.kind = LayoutValue::kString;
      v.text = String();
    } else if (c == '[') {
      ++pos_;
      v.kind = LayoutValue::kSet;
      SkipSpace();
      // The empty set is taken here because the loop below demands a name first; for the same
      // reason [a,] is an error.
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        v.set.push_back(Identifier());
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        break;
      }
    } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
      v.kind = LayoutValue::kInteger;
      v.integer = Number();
    } else {
      v.kind = LayoutValue::kIdentifier;
      v.text = Identifier();
    }
    return v;
  }

  LayoutObject Object() {
    if (Identifier() != L"object") Fail("'object' expected");
    LayoutObject o;
    o.name = Identifier();
    Expect(':');
    o.class_name = Identifier();
    for (;;) {
      // The words end and object are reserved here, in lower case only, and cannot name a
      // property. Text that stops before the closing end fails in this call.
      std::wstring word = Identifier();
      if (word == L"end") return o;
      if (word == L"object") {
        // Steps back over the six letters of "object", so that the nested call reads the word
        // itself. This works because Identifier stops right behind the word.
        pos_ -= 6;
        o.children.push_back(Object());
        continue;
      }
      Expect('=');
      // Properties keep their order, and a repeated name is kept twice; its order relative to the
      // child objects is not recorded.
      o.properties.emplace_back(word, Value());
    }
  }

  // Only a reference, so the text must outlive the parser.
  const std::string& s_;
  size_t pos_ = 0;
};

}  // namespace

LayoutObject ParseLayout(const std::string& text) {
  return Parser(text).Document();
}
