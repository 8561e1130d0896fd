// backends.cpp: the back ends this build has, by name, in the order platformStart tries
// those that show a display; the headless one, last, is the fallback.
#include "platform/backend.h"

#ifdef ORVAN_BACKEND_SDL
extern const PlatformBackend kSdlBackend;
#endif
#ifdef ORVAN_BACKEND_WEB
extern const PlatformBackend kWebBackend;
#endif

namespace {

const PlatformBackend* const kBuilt[] = {
#ifdef ORVAN_BACKEND_SDL
    &kSdlBackend,
#endif
#ifdef ORVAN_BACKEND_WEB
    &kWebBackend,
#endif
    &kHeadlessBackend,
};
constexpr int kBuiltCount = sizeof kBuilt / sizeof kBuilt[0];

// Back ends a program or a test brings (platformAddBackend).
constexpr int kAddedRoom = 4;
const PlatformBackend* gAdded[kAddedRoom];
int gAddedCount;

}  // namespace

const PlatformBackend* gBackend = &kHeadlessBackend;

int platformBackendCount() {
    return kBuiltCount + gAddedCount;
}

const PlatformBackend* platformBackendAt(int index) {
    if (index < 0 || index >= platformBackendCount()) return nullptr;
    return index < kBuiltCount ? kBuilt[index] : gAdded[index - kBuiltCount];
}

const PlatformBackend* platformBackendNamed(const char* name) {
    for (int i = 0; name && i < platformBackendCount(); ++i) {
        const PlatformBackend* backend = platformBackendAt(i);
        if (!std::string_view(backend->name).compare(name)) return backend;
    }
    return nullptr;
}

int platformAddBackend(const PlatformBackend* backend) {
    if (!backend || !backend->name || platformBackendNamed(backend->name) ||
        gAddedCount == kAddedRoom) {
        return 0;
    }
    gAdded[gAddedCount++] = backend;
    return 1;
}
