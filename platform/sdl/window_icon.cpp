// window_icon.cpp: see window_icon.h. The icons are PNG files read with libpng's simple
// interface into 32-bit pixels, alpha in the top byte: the layout _NET_WM_ICON wants (and
// SDL's ARGB8888).
#include "platform/sdl/window_icon.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/input_file.h"

namespace {

struct Icon {
    int size = 0;
    std::vector<uint32_t> pixels;  // size x size, rows top first
};

// The icon of that size from the first folder that has it; size 0 when none does.
Icon readIcon(int size) {
    const std::string name =
        "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/orvan.png";
    std::vector<std::string> folders;
    if (!gDataFolder.empty()) folders = {gDataFolder, gDataFolder + "/.."};
    for (const std::string& candidate : dataFolderCandidates()) {
        folders.push_back(candidate);
        folders.push_back(candidate + "/..");
    }
    Icon icon;
    for (const std::string& folder : folders) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, (folder + "/" + name).c_str())) continue;
        if (image.width != static_cast<png_uint_32>(size) ||
            image.height != static_cast<png_uint_32>(size)) {
            png_image_free(&image);
            continue;
        }
        image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: 0xAARRGGBB words
        icon.pixels.assign(static_cast<size_t>(size) * size, 0);
        if (png_image_finish_read(&image, nullptr, icon.pixels.data(), 0, nullptr)) {
            icon.size = size;
            return icon;
        }
        png_image_free(&image);
    }
    return Icon{};
}

}  // namespace

void setWindowIcon(SDL_Window* window) {
    std::vector<Icon> icons;
    for (const int size : kIconSizes) {
        Icon icon = readIcon(size);
        if (icon.size) icons.push_back(std::move(icon));
    }
    if (icons.empty()) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        // Each size as its width, its height and its pixels, every value a long.
        std::vector<unsigned long> property;
        for (const Icon& icon : icons) {
            property.push_back(static_cast<unsigned long>(icon.size));
            property.push_back(static_cast<unsigned long>(icon.size));
            property.insert(property.end(), icon.pixels.begin(), icon.pixels.end());
        }
        Display* display = info.info.x11.display;
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(property.data()),
                        static_cast<int>(property.size()));
        XFlush(display);
        return;
    }
    Icon& largest = icons.back();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(largest.pixels.data(), largest.size, largest.size, 32,
                                           largest.size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}
