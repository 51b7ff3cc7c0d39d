// Processor features through the CPUID instruction and XGETBV (x86-64).
#include <cpuid.h>

#include "platform/cpu_features.h"

namespace kavrin::platform {
namespace {

constexpr std::uint32_t kOsXsave = 1u << 27;

// XGETBV with ECX 0 reads XCR0 and hands it back split over EDX and EAX, so the two halves are
// joined here.
std::uint64_t read_xcr0() {
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

CpuidWords read_cpuid_words() {
  CpuidWords words;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) words.leaf1_ecx = ecx;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) words.leaf7_ebx = ebx;
  // XGETBV raises an invalid-opcode fault unless the system has turned XSAVE on, so the flag is
  // tested first; without it xcr0 keeps its initial value.
  if (words.leaf1_ecx & kOsXsave) words.xcr0 = read_xcr0();
  return words;
}

}  // namespace kavrin::platform
