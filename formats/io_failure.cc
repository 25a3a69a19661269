#include "formats/io_failure.h"

namespace menuconvert {

// Not inlined, so that the return address is one into the failing place.
__attribute__((noinline)) void RaiseIoFailure(Platform& platform,
                                              IoError number) {
  IoFailure failure;
  failure.number = number;
  failure.code_addresses =
      platform.CodeAddressesFrom(__builtin_return_address(0));
  throw failure;
}

__attribute__((noinline)) void RaiseLimitFailure(Platform& platform,
                                                 const char* report_line) {
  IoFailure failure;
  failure.number = 1;
  failure.report_line = report_line;
  failure.code_addresses =
      platform.CodeAddressesFrom(__builtin_return_address(0));
  throw failure;
}

}  // namespace menuconvert
