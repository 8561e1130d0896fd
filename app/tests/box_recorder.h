// box_recorder.h: a message-box hook for the application's tests: records every box and
// answers with gAnswer.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

struct Box {
    std::string text, caption;
    unsigned flags;
};
inline std::vector<Box> gBoxes;
inline int gAnswer = ID_OK;

inline int recordBox(WindowHandle, const char* text, const char* caption, unsigned flags) {
    gBoxes.push_back({text, caption, flags});
    return gAnswer;
}
