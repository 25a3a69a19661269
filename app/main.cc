// menuconvert: upgrades every legacy menu file of its own directory, in
// place. Takes no arguments and reads no input.
#include "app/program.h"
#include "platform/platform.h"

int main() {
  const auto platform = menuconvert::MakeNativePlatform();
  return menuconvert::RunConverter(*platform);
}
