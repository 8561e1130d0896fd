// recording_board.h: a stand-in rasteriser (and texture cache) that records every call the
// device layer makes and answers as configured.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

struct RecordingBoard {
    int initResult = 1;
    int unitQueryBytes = 4;  // bytes the texture-unit query writes
    int units = 2;
    int stateQueryBytes = 4;
    int stateSize = 256;
    std::string name = "Tessra Software Board";
    // (resolution, colour buffers) pairs that open; every other attempt fails.
    std::set<std::pair<int, int>> opens;
    std::vector<std::string> calls;
    int cachesAlive = 0;
};

extern RecordingBoard gBoard;
