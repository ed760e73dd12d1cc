// The part of a file a request's Range headers ask for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ByteRange {
  enum Kind {
    kNone,           // no Range header: the whole file, as always
    kWhole,          // a Range header that cannot be used: the whole file
    kPart,           // the bytes first to last, both included
    kUnsatisfiable,  // nothing of the file matches
  };
  Kind kind = kNone;
  int64_t first = 0;
  int64_t last = 0;
};

// The answer to the values of a request's Range headers for a file of size
// bytes. One range of the bytes unit is honoured: "A-", "A-B" and "-N",
// with white space around the value and none inside it. A past the end, a
// suffix of 0 and any range of an empty file are unsatisfiable; B past the
// end means the last byte, and a suffix longer than the file the whole of
// it. Several headers, several ranges, another unit, B before A and every
// other form ask for the whole file.
ByteRange ParseRange(const std::vector<std::wstring>& values, int64_t size);
