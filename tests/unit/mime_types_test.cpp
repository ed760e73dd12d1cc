// The viewer's own table of the types a web book is made of.
#include <gtest/gtest.h>

#include <string>

#include "scheme/mime_types.h"

namespace {

TEST(CommonWebType, TheTypesABookIsMadeOf) {
  const struct {
    const char* extension;
    const char* mime_type;
  } cases[] = {
      {".html", "text/html"},      {".HTM", "text/html"},        {".css", "text/css"},
      {".js", "text/javascript"},  {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".txt", "text/plain"},      {".woff2", "font/woff2"},     {".Opus", "audio/ogg"},
      {".webm", "video/webm"},     {".vtt", "text/vtt"},         {".pdf", "application/pdf"},
      {".exe", ""},                {".html5", ""},               {".", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(CommonWebType(c.extension), c.mime_type);
  }
}

}  // namespace
