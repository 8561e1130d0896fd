// ras_recorder.cpp: the record of the rasteriser's texture-memory calls.
#include "test_support/ras_recorder.h"

namespace {

std::vector<RasCall> gCalls;

}  // namespace

namespace ras_recorder {

std::vector<RasCall>& calls() {
    return gCalls;
}

std::vector<RasCall> calls(RasCall::Kind kind) {
    std::vector<RasCall> found;
    for (const RasCall& call : gCalls) {
        if (call.kind == kind) found.push_back(call);
    }
    return found;
}

void clear() {
    gCalls.clear();
}

void record(const RasCall& call) {
    gCalls.push_back(call);
}

}  // namespace ras_recorder
