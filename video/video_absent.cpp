// video_absent.cpp: the encoder of a build without FFmpeg's libraries (the cross build):
// every video is refused with its reason.
#include <cstdio>

#include "video/video_encoder.h"

int videoReservedCores() {
    return 0;
}

int videoKnownExtension(const char*) {
    return 0;
}

VideoEncoder* videoOpen(const VideoSettings&, char* reason, int reasonSize) {
    std::snprintf(reason, static_cast<size_t>(reasonSize), "this build writes no videos");
    return nullptr;
}

int videoPush(VideoEncoder*, const uint16_t*, int, int, int64_t) {
    return 0;
}

int64_t videoFramesEncoded(const VideoEncoder*) {
    return 0;
}

int videoFinish(VideoEncoder*, char* reason, int reasonSize) {
    std::snprintf(reason, static_cast<size_t>(reasonSize), "this build writes no videos");
    return 0;
}

void videoAbandon(VideoEncoder*) {}
