// ffmpeg_library.cpp: loading FFmpeg's libraries by their major versions' names.
#include "video/ffmpeg_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

// Opens four of FFmpeg's shared libraries at run time and fills one table with the addresses of
// their functions. The first call to ffmpegLibrary opens the libraries in turn, then looks up each
// function of the header's list. Later calls reuse the shared outcome, either the filled table or
// the stored failure text.
#define ORVAN_STRING(x) #x
// The major version passes through a second macro so that it is expanded before # quotes it: a
// major of 58 gives "libavutil.so.58", not the macro's name.
#define ORVAN_SONAME(library, major) "lib" #library ".so." ORVAN_STRING(major)

struct Library {
    const char* soname;
    void* handle;
};
Library gAvutil{ORVAN_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), nullptr};
Library gAvcodec{ORVAN_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), nullptr};
Library gAvformat{ORVAN_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), nullptr};
Library gSwscale{ORVAN_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), nullptr};

FfmpegLibrary gTable;
bool gLoaded;
std::string gFailure;  // why the libraries did not load, once they failed

bool open(Library& library) {
    if (!library.handle) library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (library.handle) return true;
    const char* why = dlerror();
    gFailure = why ? why : library.soname;
    return false;
}

bool load() {
    if (!open(gAvutil) || !open(gAvcodec) || !open(gAvformat) || !open(gSwscale)) return false;
    // These locals bear the names in the list's first column, so that library->handle in the macro
    // below finds the matching library.
    Library* const avutil = &gAvutil;
    Library* const avcodec = &gAvcodec;
    Library* const avformat = &gAvformat;
    Library* const swscale = &gSwscale;
#define ORVAN_FFMPEG_LOAD(library, name)                                              \
    gTable.name = reinterpret_cast<decltype(&::name)>(dlsym(library->handle, #name)); \
    if (!gTable.name) {                                                               \
        gFailure = std::string(library->soname) + " has no " #name;                   \
        return false;                                                                 \
    }
    ORVAN_FFMPEG_FUNCTIONS(ORVAN_FFMPEG_LOAD)
#undef ORVAN_FFMPEG_LOAD
    return true;
}

}  // namespace

const FfmpegLibrary* ffmpegLibrary(char* reason, int reasonSize) {
    // A stored failure stops further attempts, so later calls report the same reason.
    if (!gLoaded && gFailure.empty()) gLoaded = load();
    if (gLoaded) return &gTable;
    std::snprintf(reason, static_cast<size_t>(reasonSize),
                  "FFmpeg's libraries cannot be loaded: %s", gFailure.c_str());
    return nullptr;
}
