// cpu.cpp: the processor probe (cpuid leaf 1 where the processor has it).
#include "math/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

void probeCpu(CpuFeatures& features) {
    features = CpuFeatures{};
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax < 1) return;
    __cpuid(1, eax, ebx, ecx, edx);
    features.featureFlags = edx;
    features.hasConditionalMove = (edx >> 15) & 1;
#endif
}
