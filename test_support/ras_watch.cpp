// ras_watch.cpp: the real board's texture hook, feeding the call record.
#include "test_support/ras_recorder.h"

namespace {

void recordBoardCall(const RasTextureCall& c) {
    ras_recorder::record({static_cast<RasCall::Kind>(c.op), c.unit, c.address, c.desc, c.level,
                          c.firstRow, c.lastRow, c.rows});
}

}  // namespace

void ras_recorder::watchBoard() {
    rasSetTextureHook(recordBoardCall);
}
