// options_standins.cpp: what the option parsers' sources call beyond parsing, for the
// options fuzzer: boxes answered OK at once, and a run that is never started (the
// fuzzer parses only).
#include <cstring>
#include <string_view>

#include "platform/backend.h"
#include "platform/headless/backend_headless.h"
#include "platform/recording.h"
#include "tessra/tessra.h"
#include "video/video_encoder.h"

const PlatformBackend kHeadlessBackend = {"headless", 0, {nullptr, 0}};

WindowHandle getFocusWindow() {
    return nullptr;
}
void messageBoxBegin(WindowHandle, const char*, const char*, unsigned) {}
int messageBoxAnswer() {
    return ID_OK;
}
AppWindow* windowRecord() {
    return nullptr;
}
void destroyWindow(AppWindow*) {}
void windowLayerReset() {}
void stopRequestsInstall() {}
void stopRequestsRemove() {}
void frameStatsEnable(int) {}
int64_t frameStatsNow() {
    return 0;
}
void frameStatsPresented(int64_t) {}
int headlessLoadScript(std::string_view, const char*) {
    return 1;
}
void headlessSetShotDir(const char*) {}
int headlessFinishVideo() {
    return 1;
}
int recordingStart(const char*) {
    return 1;
}
void recordingFrame() {}
int recordingStop() {
    return 1;
}
int videoKnownExtension(const char* path) {
    const size_t n = std::strlen(path);
    return (n >= 4 && !std::strcmp(path + n - 4, ".mp4")) ||
           (n >= 5 && !std::strcmp(path + n - 5, ".webm"));
}
int videoReservedCores() {
    return 0;
}
int rasResolutionOfSize(int, int) {
    return RAS_RES_640x480;
}
void rasReserveCores(int) {}
void rasSetPresentHook(RasPresentHook) {}
