// libFuzzer entry of one target, chosen when the program is built (POISE_FUZZ_TARGET).
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TFuzzTarget target = FuzzTargetByName(POISE_FUZZ_TARGET);
  target(Data, Size);
  return 0;
}
