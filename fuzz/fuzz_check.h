// A broken promise found by a fuzz target: names it and aborts, so that
// libFuzzer keeps the input that showed it.
#ifndef MENUCONVERT_FUZZ_FUZZ_CHECK_H_
#define MENUCONVERT_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                              \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__,      \
                   #condition);                                            \
      std::abort();                                                        \
    }                                                                      \
  } while (false)

#endif  // MENUCONVERT_FUZZ_FUZZ_CHECK_H_
