// What demo says of itself on its window, as X properties that any client may read (demo-remote
// status reads them): the key of the caption up, its text as shown, the show's folder, the
// window's size and rate, and the last countdown to reach 0:00 (demo-remote follow acts on it). The
// shell calls publish_state after each pass's events and stop_publishing at shut-down; a property
// is written only when its value changed, so the X server hears of a caption when it changes and
// never once a frame. Where the window is no X11 one (Wayland, the dummy driver) nothing is
// published.
#include "demo.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <string>

namespace {

shown_state published;
bool have_window = false;
bool looked = false;

} // namespace

void publish_state(const shown_state& now) {
    if (looked && !have_window)
        return;
    if (published.key != 0 && now.key == published.key && now.caption == published.caption &&
        now.folder == published.folder && now.size == published.size &&
        now.rate == published.rate && now.ended == published.ended)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!looked) {
        looked = true;
        have_window = SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 &&
                      info.info.x11.display != nullptr &&
                      (info.info.x11.wmwindow != 0 || info.info.x11.window != 0);
    }
    if (!have_window || SDL_GetWMInfo(&info) != 1)
        return;
    Display* d = info.info.x11.display;
    // The window that has the title: classic SDL's frame of its drawing window, or
    // sdl12-compat's one window, which it names in window alone.
    const Window w = info.info.x11.wmwindow != 0 ? info.info.x11.wmwindow : info.info.x11.window;
    const std::string key = std::to_string(now.key);
    const struct {
        const char* name;
        const std::string& value;
        const std::string& before;
    } properties[] = {
        {DEMO_PROPERTY_KEY, key, published.key_text},
        {DEMO_PROPERTY_CAPTION, now.caption, published.caption},
        {DEMO_PROPERTY_FOLDER, now.folder, published.folder},
        {DEMO_PROPERTY_SIZE, now.size, published.size},
        {DEMO_PROPERTY_RATE, now.rate, published.rate},
        {DEMO_PROPERTY_ENDED, now.ended, published.ended},
    };
    bool changed = false;
    if (info.info.x11.lock_func != nullptr)
        info.info.x11.lock_func();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (const auto& p : properties) {
        if (published.key != 0 && p.value == p.before)
            continue;
        XChangeProperty(d, w, XInternAtom(d, p.name, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(p.value.data()),
                        int(p.value.size()));
        changed = true;
    }
    if (changed)
        XFlush(d);
    if (info.info.x11.unlock_func != nullptr)
        info.info.x11.unlock_func();
    published = now;
    published.key_text = key;
}

void stop_publishing() {
    published = shown_state();
    looked = have_window = false;
}
