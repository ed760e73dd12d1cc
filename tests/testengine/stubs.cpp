// The required exports the test engine has no body for: each logs its name
// once (stub event) and answers 0 or null. A 64-bit zero covers every result
// type of the list (int, pointer, int64); all of them use the C convention,
// in which the caller removes the arguments, so one empty parameter list fits
// them all. The build lists them in unimplemented_exports.inc from what the
// other objects of the library define.
#include "tests/testengine/testcef.h"

#define TE_STUB(name)                                             \
  TE_EXPORT long long name() {                                    \
    static volatile LONG logged = 0;                              \
    if (InterlockedExchange(&logged, 1) == 0)                     \
      Log("stub").Word("name", #name);                            \
    return 0;                                                     \
  }

#include "unimplemented_exports.inc"
