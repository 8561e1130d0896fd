// ras_fast.cpp: spans specialised for the render states the program draws most.
#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

namespace tessra {

int classifyFastPath(const DrawState& ds) {
    (void)ds;
    return -1;
}

SpanFn chooseSpan(const DrawState& ds) {
    (void)ds;
    return shadeSpanGeneric;
}

}  // namespace tessra
