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
// frame is put whole, so a window uncovered or mapped again shows the next frame whole. Where
// the server proves unable to read that image (it is in another IPC namespace), the frames go
// to it over the connection with XPutImage instead, never through a segment it might misread.
// Anywhere else (classic SDL, no MIT-SHM, a display over the network, another visual, Wayland,
// a renderer the user chose, or DEMO_X11_SHM=0) SDL_Flip shows it.
#include "demo.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

Display* display = nullptr;
Window window = 0;
GC gc = nullptr;
XImage* image = nullptr;
XShmSegmentInfo segment;
bool attached = false;
SDL_Surface* own = nullptr;    // the surface over the image's pixels, which screen then is
bool shared = true;            // the image is the segment's; else demo's own memory, sent whole
const char* failure = nullptr; // why the last frame could not be shown, where demo knows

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
        if (shared)
            image->data = nullptr; // the segment's, not Xlib's to free
        XDestroyImage(image);
        image = nullptr;
    }
    shared = true;
    if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(segment.shmaddr);
    segment = XShmSegmentInfo();
    if (gc != nullptr)
        XFreeGC(display, gc);
    gc = nullptr;
    display = nullptr;
    window = 0;
}

// The segment's id means something only in the server's own IPC namespace: where the X socket
// is shared and IPC is not (a container), it names some other program's segment, the attach
// succeeds, and every put would show that program's pixels. So the server is made to read a
// row of known pixels from the segment into a pixmap of its own, and the pixmap is read back over
// the connection: the same pixels prove that the server reads demo's memory. Nothing is written
// into the segment the server has, whoever's it is.
bool attach_proven(int depth) {
    const unsigned n = std::min(8u, unsigned(image->width));
    const Pixmap probe = XCreatePixmap(display, window, n, 1, unsigned(depth));
    uint32_t* row = reinterpret_cast<uint32_t*>(segment.shmaddr);
    // Values no other program's memory is likely to hold, row after row: an id's fresh pattern.
    const uint32_t seed = uint32_t(getpid()) * 2654435761u ^ uint32_t(segment.shmid);
    for (unsigned i = 0; i < n; ++i)
        row[i] = (seed * (i + 1) + 0x9e3779b9u * i) & 0xffffff;
    XImage* back = nullptr;
    const bool read = without_x_errors([&] {
        XShmPutImage(display, probe, gc, image, 0, 0, 0, 0, n, 1, False);
        back = XGetImage(display, probe, 0, 0, n, 1, AllPlanes, ZPixmap);
    });
    bool same = read && back != nullptr;
    for (unsigned i = 0; same && i < n; ++i)
        same = (XGetPixel(back, int(i), 0) & 0xffffff) == row[i];
    if (back != nullptr)
        XDestroyImage(back);
    XFreePixmap(display, probe);
    return same;
}

// Where the server cannot read demo's memory (another IPC namespace), it cannot read SDL's
// either, whose segment it would find by the same kind of id and might find another program's:
// the frames go over the connection instead, from an image in demo's own memory, as SDL does
// where there is no shared memory. The segment made for the server is let go of.
bool over_the_connection(const XWindowAttributes& attributes) {
    if (attached)
        without_x_errors([] { XShmDetach(display, &segment); });
    attached = false;
    if (image != nullptr) {
        image->data = nullptr;
        XDestroyImage(image);
    }
    if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(segment.shmaddr);
    segment = XShmSegmentInfo();
    image = XCreateImage(display, attributes.visual, 24, ZPixmap, 0, nullptr, unsigned(screen->w),
                         unsigned(screen->h), 32, 0);
    if (image == nullptr)
        return false;
    shared = false;
    image->data = static_cast<char*>(calloc(size_t(image->bytes_per_line), size_t(image->height)));
    return image->data != nullptr;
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
    gc = XCreateGC(display, window, 0, nullptr);
    if (gc == nullptr)
        return false;
    if ((!attached || !attach_proven(attributes.depth)) && !over_the_connection(attributes))
        return false;
    // The image's layout is the same either way: the same visual, depth and width.
    if (image->bits_per_pixel != 32 || image->bytes_per_line % 4 != 0)
        return false;
    own = SDL_CreateRGBSurfaceFrom(image->data, screen->w, screen->h, 32, image->bytes_per_line,
                                   f->Rmask, f->Gmask, f->Bmask, 0);
    if (own == nullptr)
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
    failure = nullptr;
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

const char* presentation_failure() {
    return failure;
}

bool present_frame() {
    if (own == nullptr || screen != own)
        return SDL_Flip(screen) != -1;
    // Put whole, and read by the server before the next frame is drawn into the same pixels.
    const bool put = without_x_errors([] {
        if (shared)
            XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(own->w), unsigned(own->h),
                         False);
        else
            XPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(own->w), unsigned(own->h));
    });
    if (!put)
        failure = shared ? "the X server refused the frame's shared-memory image (XShmPutImage)"
                         : "the X server refused the frame's image (XPutImage)";
    return put;
}

void stop_presenting() {
    if (display != nullptr || own != nullptr)
        release();
}
