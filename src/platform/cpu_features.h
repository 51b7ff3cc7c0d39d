#pragma once

#include <cstdint>

namespace kavrin::platform {

// The processor's feature words that decide which vector code can run here.
struct CpuidWords {
  std::uint32_t leaf1_ecx = 0;  // CPUID leaf 1, ECX
  std::uint32_t leaf7_ebx = 0;  // CPUID leaf 7 sub-leaf 0, EBX
  std::uint64_t xcr0 = 0;       // the register states the OS saves; 0 unless it uses XSAVE
};

// Reads the words from this processor. XCR0 is read only when CPUID reports that the
// operating system uses XSAVE (reading it otherwise would fault).
CpuidWords read_cpuid_words();

}  // namespace kavrin::platform
