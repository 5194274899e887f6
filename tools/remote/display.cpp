// The X display side of demo-remote: finding demo's windows by their title, sending them keys
// and close requests as a desktop would, and reading the properties demo writes on its window.
// The command line (demo_remote.cpp) and the web remote's server (serve.cpp) call it.
#include "display.h"
#include "remote.h"
#include "show.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

// Windows can vanish while the tree is walked; such errors are expected, not fatal.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

static bool has_title(Display* d, Window w, Atom net_wm_name, Atom utf8,
                      const char* title = DEMO_TITLE) {
    char* name = nullptr;
    bool match = false;
    if (XFetchName(d, w, &name) != 0 && name != nullptr)
        match = strcmp(name, title) == 0;
    XFree(name);
    if (match)
        return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(d, w, net_wm_name, 0, 64, False, utf8, &type, &format, &count, &after,
                           &value) == Success &&
        value != nullptr) {
        match = type == utf8 && format == 8 && after == 0 &&
                std::string(reinterpret_cast<char*>(value), count) == title;
        XFree(value);
    }
    return match;
}

static void find_titled(Display* d, Window w, Atom net_wm_name, Atom utf8,
                        std::vector<Window>& found, const char* title = DEMO_TITLE) {
    if (has_title(d, w, net_wm_name, utf8, title))
        found.push_back(w);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) == 0)
        return;
    for (unsigned int i = 0; i < n; ++i)
        find_titled(d, children[i], net_wm_name, utf8, found, title);
    XFree(children);
}

std::vector<Window> find_demo_windows(Display* d) {
    std::vector<Window> found;
    find_titled(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WM_NAME", False),
                XInternAtom(d, "UTF8_STRING", False), found);
    return found;
}

bool is_demo_window(Display* d, Window w) {
    return has_title(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                     XInternAtom(d, "UTF8_STRING", False));
}

// The X server's time now, read off the notice of a change to a property of a window of ours.
Time server_time(Display* d) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const Atom atom = XInternAtom(d, "DEMO_REMOTE_TIME", False);
    XChangeProperty(d, w, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(d, w, PropertyChangeMask, &e);
    XDestroyWindow(d, w);
    return e.xproperty.time;
}

// SDL takes a release followed within 2 ms by a press of the same key for auto-repeat and
// drops both, so the events carry the server's time, and callers leave 2 ms between two keys.
void send_key(Display* d, Window w, KeyCode code, Time when) {
    XEvent e = {};
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.subwindow = None;
    e.xkey.time = when;
    e.xkey.x = e.xkey.y = e.xkey.x_root = e.xkey.y_root = 1;
    e.xkey.state = 0;
    e.xkey.keycode = code;
    e.xkey.same_screen = True;
    e.xkey.type = KeyPress;
    XSendEvent(d, w, True, KeyPressMask, &e);
    e.xkey.type = KeyRelease;
    XSendEvent(d, w, True, KeyReleaseMask, &e);
}

// A key whose unshifted symbol is the digit, as SDL reads a key's symbol; else the digit row's
// n-th key, when its own unshifted symbol is no digit (AZERTY's & é " ...).
KeyCode key_for_digit(Display* d, int n) {
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(lo), hi - lo + 1, &per);
    if (map == nullptr)
        return 0;
    auto unshifted = [&](int code) { return map[(code - lo) * per]; };
    KeyCode found = 0;
    for (int code = lo; code <= hi && found == 0; ++code)
        if (unshifted(code) == KeySym(XK_0 + n))
            found = KeyCode(code);
    const int place = DIGIT_ROW_FIRST + n - 1;
    if (found == 0 && place >= lo && place <= hi &&
        !(unshifted(place) >= XK_0 && unshifted(place) <= XK_9))
        found = KeyCode(place);
    XFree(map);
    return found;
}

// The close request of a desktop's close button (WM_DELETE_WINDOW).
void send_close(Display* d, Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
}

bool text_property(Display* d, Window w, const char* name, std::string& value) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 65536, False, utf8, &type, &format,
                           &count, &after, &bytes) != Success ||
        bytes == nullptr)
        return false;
    const bool ok = type == utf8 && format == 8;
    if (ok)
        value.assign(reinterpret_cast<char*>(bytes), count);
    XFree(bytes);
    return ok;
}

bool status_line(Display* d, Window w, bool as_json, std::string& line) {
    std::string key, caption, folder, size, rate;
    if (!text_property(d, w, DEMO_PROPERTY_KEY, key) ||
        !text_property(d, w, DEMO_PROPERTY_CAPTION, caption))
        return false;
    text_property(d, w, DEMO_PROPERTY_FOLDER, folder);
    text_property(d, w, DEMO_PROPERTY_SIZE, size);
    text_property(d, w, DEMO_PROPERTY_RATE, rate);
    // The key is the one thing written as a bare number; anything else there is no status.
    if (key.size() != 1 || key[0] < '1' || key[0] > '9')
        return false;
    // A caption of spaces only is the blank one: its line is the key alone.
    const bool blank = caption.find_first_not_of(' ') == std::string::npos;
    if (!as_json) {
        // Through the show's quoting, its quotes left off: a caption saved from a phone with a
        // terminal's escapes in it reaches the terminal as text.
        const std::string shown = quoted(caption);
        line = key + (blank ? "" : " " + shown.substr(1, shown.size() - 2));
        return true;
    }
    std::string follow;
    follow_line(d, true, follow);
    line = "{\"key\": " + key + ", \"caption\": " + json_string(blank ? "" : caption) +
           ", \"folder\": " + json_string(folder) + ", \"size\": " + json_string(size) +
           ", \"rate\": " + (rate.empty() ? std::string("null") : json_string(rate)) +
           ", \"window\": " + std::to_string(w) + ", \"follow\": " + follow + "}";
    return true;
}

bool follow_line(Display* d, bool as_json, std::string& line) {
    std::vector<Window> found;
    find_titled(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WM_NAME", False),
                XInternAtom(d, "UTF8_STRING", False), found, FOLLOW_TITLE);
    std::string value;
    line = as_json ? "null" : "";
    for (Window w : found)
        if (text_property(d, w, FOLLOW_PROPERTY, value))
            break;
    if (value.empty())
        return false;
    const size_t first = value.find('\n'), second = value.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    const std::string url = value.substr(0, first);
    const bool reached = value.compare(first + 1, second - first - 1, "reached") == 0;
    const std::string scene = value.substr(second + 1);
    if (as_json) {
        line = "{\"url\": " + json_string(url) + ", \"reached\": " + (reached ? "true" : "false") +
               ", \"scene\": " + (scene.empty() ? std::string("null") : json_string(scene)) + "}";
        return true;
    }
    const std::string shown = quoted(url);
    line = "following " + shown.substr(1, shown.size() - 2) + ": " +
           (!reached        ? std::string("not reached")
            : scene.empty() ? std::string("reached")
                            : quoted(scene) + " on air");
    return true;
}
