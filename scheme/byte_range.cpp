#include "scheme/byte_range.h"

#include <limits>

#include "base/ascii.h"

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// Decimal digits, saturated at the largest count: a position past any file.
bool ParseCount(const std::wstring& text, int64_t& value) {
  if (text.empty()) return false;
  const int64_t max = std::numeric_limits<int64_t>::max();
  value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const int digit = c - L'0';
    value = value > (max - digit) / 10 ? max : value * 10 + digit;
  }
  return true;
}

}  // namespace

ByteRange ParseRange(const std::vector<std::wstring>& values, int64_t size) {
  ByteRange range;
  if (values.empty()) return range;
  range.kind = ByteRange::kWhole;
  if (values.size() > 1) return range;
  std::wstring value = values[0];
  size_t begin = 0;
  size_t end = value.size();
  while (begin < end && IsSpace(value[begin])) ++begin;
  while (end > begin && IsSpace(value[end - 1])) --end;
  value = value.substr(begin, end - begin);
  // The unit, in any case, then "=".
  static const wchar_t kUnit[] = L"bytes=";
  if (value.size() < 6) return range;
  for (size_t i = 0; i < 6; ++i) {
    if (AsciiLower(value[i]) != kUnit[i]) return range;
  }
  const std::wstring spec = value.substr(6);
  const size_t dash = spec.find(L'-');
  if (dash == std::wstring::npos || spec.find(L'-', dash + 1) != std::wstring::npos) return range;
  const std::wstring from = spec.substr(0, dash);
  const std::wstring to = spec.substr(dash + 1);
  int64_t a = 0;
  int64_t b = 0;
  if (from.empty()) {
    // "-N": the last N bytes.
    if (!ParseCount(to, b)) return range;
    if (b == 0 || size == 0) {
      range.kind = ByteRange::kUnsatisfiable;
      return range;
    }
    range.kind = ByteRange::kPart;
    range.first = b >= size ? 0 : size - b;
    range.last = size - 1;
    return range;
  }
  if (!ParseCount(from, a)) return range;
  if (to.empty()) {
    b = std::numeric_limits<int64_t>::max();
  } else if (!ParseCount(to, b) || b < a) {
    return range;
  }
  if (a >= size) {
    range.kind = ByteRange::kUnsatisfiable;
    return range;
  }
  range.kind = ByteRange::kPart;
  range.first = a;
  range.last = b >= size ? size - 1 : b;
  return range;
}
