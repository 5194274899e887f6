// How a composed frame reaches the window: the frame loop calls present_frame after each frame,
// start-up calls start_presenting once the window is made, and shut_down stop_presenting.
//
// Classic SDL 1.2's screen surface is the shared-memory image the X server reads, and its flip
// is one XShmPutImage. sdl12-compat's flip goes through SDL 2 and its renderer: the screen is
// copied into a texture, the window's surface is cleared, the texture copied onto it, and only
// then does the image go out, three passes over the whole window each frame. Where SDL 1.2 is
// sdl12-compat and its window an X11 one, demo does as classic SDL does: it draws into a
// shared-memory image of its own (screen is a surface over its pixels) and puts that into the
// window, waiting with XSync until the server has read it before the next frame is drawn. Every
// frame is put whole, so a window uncovered or mapped again shows the next frame whole.
// Anywhere else (classic SDL, no MIT-SHM, a display over the network, another visual, Wayland,
// a renderer the user chose, or DEMO_X11_SHM=0) SDL_Flip shows it.
#include "demo.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace {

Display* display = nullptr;
Window window = 0;
GC gc = nullptr;
XImage* image = nullptr;
XShmSegmentInfo segment;
bool attached = false;
SDL_Surface* own = nullptr; // the surface over the image's pixels, which screen then is

// X errors while demo's own requests are out: counted, instead of Xlib's default, which ends
// the program. SDL's own handler is put back after them.
int x_errors = 0;
int count_error(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

// Runs f with X errors counted; true when none came of it by the time the server answered.
template <class F> bool without_x_errors(F f) {
    x_errors = 0;
    XErrorHandler was = XSetErrorHandler(count_error);
    f();
    XSync(display, False);
    XSetErrorHandler(was);
    return x_errors == 0;
}

void release() {
    if (own != nullptr) {
        if (screen == own)
            screen = nullptr;
        SDL_FreeSurface(own);
        own = nullptr;
    }
    if (attached)
        without_x_errors([] { XShmDetach(display, &segment); });
    attached = false;
    if (image != nullptr) {
        image->data = nullptr; // the segment's, not Xlib's to free
        XDestroyImage(image);
        image = nullptr;
    }
    if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(segment.shmaddr);
    segment = XShmSegmentInfo();
    if (gc != nullptr)
        XFreeGC(display, gc);
    gc = nullptr;
    display = nullptr;
    window = 0;
}

// The path, where everything it needs is there; false leaves SDL_Flip to show the frames.
bool take_over() {
    const SDL_version* linked = SDL_Linked_Version();
    // sdl12-compat numbers its releases from 1.2.50; the classic library's last is 1.2.15.
    if (linked == nullptr || linked->major != 1 || linked->minor != 2 || linked->patch < 50)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr || info.info.x11.window == 0)
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    XWindowAttributes attributes;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    // 24-bit TrueColor, or DirectColor, which SDL 2 takes for its window where the server has
    // it (for gamma ramps) and fills with a straight ramp: its images go into the same window
    // through the same colormap, so the same pixels show the same colours.
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps) ||
        XGetWindowAttributes(display, window, &attributes) == 0 || attributes.depth != 24 ||
        attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
        return false;
    image = XShmCreateImage(display, attributes.visual, 24, ZPixmap, nullptr, &segment,
                            unsigned(screen->w), unsigned(screen->h));
    // The screen's own layout, so that every image and glyph made for it draws as it would.
    const SDL_PixelFormat* f = screen->format;
    if (image == nullptr || image->bits_per_pixel != 32 || image->byte_order != LSBFirst ||
        image->red_mask != f->Rmask || image->green_mask != f->Gmask ||
        image->blue_mask != f->Bmask || f->BitsPerPixel != 32 || image->bytes_per_line % 4 != 0)
        return false;
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(image->height),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0)
        return false;
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    // The server attaches it too, which a server on another machine cannot.
    attached = segment.shmaddr != reinterpret_cast<char*>(-1) &&
               without_x_errors([] { XShmAttach(display, &segment); });
    // Removed now, it goes when the last of the two lets go of it, however demo ends.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached)
        return false;
    gc = XCreateGC(display, window, 0, nullptr);
    own = SDL_CreateRGBSurfaceFrom(segment.shmaddr, screen->w, screen->h, 32, image->bytes_per_line,
                                   f->Rmask, f->Gmask, f->Bmask, 0);
    if (gc == nullptr || own == nullptr)
        return false;
    memset(own->pixels, 0, size_t(own->pitch) * size_t(own->h));
    screen = own;
    return true;
}

} // namespace

bool own_presentation_wanted(const char* setting, const char* render_driver,
                             const char* acceleration) {
    const auto is = [](const char* v, const char* value) {
        return v == nullptr || *v == '\0' || strcmp(v, value) == 0;
    };
    // SDL 2 takes an acceleration of "software" as 0.
    return (setting == nullptr || strcmp(setting, "0") != 0) && is(render_driver, "software") &&
           (is(acceleration, "0") || is(acceleration, "software"));
}

bool start_presenting() {
    // A renderer of the user's own choosing (SDL 2's OpenGL, say) presents the frames as asked.
    if (!own_presentation_wanted(getenv("DEMO_X11_SHM"), getenv("SDL_RENDER_DRIVER"),
                                 getenv("SDL_FRAMEBUFFER_ACCELERATION")) ||
        screen == nullptr)
        return false;
    if (take_over())
        return true;
    release();
    return false;
}

bool present_frame() {
    if (own == nullptr || screen != own)
        return SDL_Flip(screen) != -1;
    // Put whole, and read by the server before the next frame is drawn into the same pixels.
    return without_x_errors([] {
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(own->w), unsigned(own->h),
                     False);
    });
}

void stop_presenting() {
    if (display != nullptr || own != nullptr)
        release();
}
