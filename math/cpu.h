// cpu.h: the processor probe: the feature flags that choose the lighting routines.
#pragma once

#include <cstdint>

struct CpuFeatures {
    uint32_t featureFlags;   // leaf 1, EDX
    int hasConditionalMove;  // bit 15 of featureFlags
};

// Runs the processor identification instruction with leaf 0 and then leaf 1; a processor
// without it (or without leaf 1) gives a record with no features.
void probeCpu(CpuFeatures& features);
