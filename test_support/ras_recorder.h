// ras_recorder.h: the record of the rasteriser's texture-memory calls that tests read.
//
// One list for every test program: on the real board, watchBoard() installs the board's
// texture hook, which records each upload, row upload and bind before the board carries
// it out; the texture-memory stand-in (ras_standin.h) records its calls here too.
#pragma once

#include <cstdint>
#include <vector>

#include "tessra/tessra.h"

struct RasCall {
    enum Kind {
        UPLOAD = RAS_TEXTURE_UPLOAD,
        UPLOAD_ROWS = RAS_TEXTURE_UPLOAD_ROWS,
        BIND = RAS_TEXTURE_BIND
    };
    Kind kind;
    int unit;
    uint32_t address;
    const TextureDesc* desc;
    int level = 0;  // the levels asked for (upload, bind) or the one level (rows)
    int firstRow = 0, lastRow = 0;
    const void* rows = nullptr;
};

namespace ras_recorder {
// Every call recorded since the last clear, in order.
std::vector<RasCall>& calls();
// The recorded calls of one kind, in order.
std::vector<RasCall> calls(RasCall::Kind kind);
void clear();
void record(const RasCall& call);
// Records the real board's calls from now on (the hook outlives board restarts).
void watchBoard();
}  // namespace ras_recorder
