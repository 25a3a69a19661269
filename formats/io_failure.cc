#include "formats/io_failure.h"

#include <utility>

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

__attribute__((noinline)) void RaiseStop(Platform& platform,
                                         IoFailure failure) {
  failure.code_addresses =
      platform.CodeAddressesFrom(__builtin_return_address(0));
  throw std::move(failure);
}

}  // namespace menuconvert
