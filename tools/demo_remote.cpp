// demo-remote: switches the captions of every running demo on the X display, or stops it,
// without the window needing the keyboard focus, and tells what each shows. It talks to demo
// only as a desktop would: a key press and release sent to the window, the close request of a
// window's close button, and the properties demo writes on its window.
#include "show.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kTitle = "kolmia demo";
const char* const kHelp =
    "Switches the caption of every window titled \"kolmia demo\" on the X display (DISPLAY),\n"
    "as releasing that key in the window would, whichever window has the keyboard focus.\n"
    "\n"
    "  1      the blank caption\n"
    "  2..9   the caption of that key: 2 to 5 the built-in ones, or a show's own from its\n"
    "         captions.txt, 2 to 9\n"
    "  stop   closes the windows, as their close button does\n"
    "  status prints the caption each window shows, its key and its text\n"
    "         (3 Technical issues.. just a sec); with --json, all that the window says of\n"
    "         itself (key, caption, folder, size, rate) as one JSON object a line\n"
    "\n"
    "It sends the key that {show} takes for the digit on the display's keyboard layout: the\n"
    "key that types the digit without Shift, or else the digit row's key in that place.\n"
    "\n"
    "Exit status: 0 when at least one window was reached, 1 when none was or the display\n"
    "cannot be opened, 2 on a wrong call.\n";

// The name it was started by, demo-remote in the build and kolmia-demo-remote when installed,
// and the show program's beside it: the name without its "-remote", or demo.
std::string program = "demo-remote", show = "demo";

// Windows can vanish while the tree is walked; such errors are expected, not fatal.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

bool has_title(Display* d, Window w, Atom net_wm_name, Atom utf8) {
    char* name = nullptr;
    bool match = false;
    if (XFetchName(d, w, &name) != 0 && name != nullptr)
        match = strcmp(name, kTitle) == 0;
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
                std::string(reinterpret_cast<char*>(value), count) == kTitle;
        XFree(value);
    }
    return match;
}

// Every window in the tree below w that carries the title, depth first.
void find_titled(Display* d, Window w, Atom net_wm_name, Atom utf8, std::vector<Window>& found) {
    if (has_title(d, w, net_wm_name, utf8))
        found.push_back(w);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) == 0)
        return;
    for (unsigned int i = 0; i < n; ++i)
        find_titled(d, children[i], net_wm_name, utf8, found);
    XFree(children);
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

// A press and a release of the key, as a keyboard would send them to the window. SDL takes a
// release followed within 2 ms by a press of the same key for auto-repeat and drops both, so
// the events carry the server's time, and the caller leaves 2 ms before the next call's.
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

// The key to send for digit n, the one demo will take for it: a key whose unshifted symbol is
// the digit, as SDL reads a key's symbol; else the digit row's n-th key, when its own unshifted
// symbol is no digit (AZERTY's & é " ...). 0 when demo would take no key for n.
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

void print_usage(FILE* to) {
    fprintf(to, "usage: %s 1|2|3|4|5|6|7|8|9|stop | status [--json]\n", program.c_str());
}

// A UTF-8 text property of the window, and whether it has it.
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

// s as a JSON string, its controls escaped.
std::string json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// What the window says of itself, as a line: "3 Technical issues.. just a sec", or with json
// every property; false when it says nothing (a demo from before it did).
bool status_line(Display* d, Window w, bool as_json, std::string& line) {
    std::string key, caption, folder, size, rate;
    if (!text_property(d, w, DEMO_PROPERTY_KEY, key) ||
        !text_property(d, w, DEMO_PROPERTY_CAPTION, caption))
        return false;
    text_property(d, w, DEMO_PROPERTY_FOLDER, folder);
    text_property(d, w, DEMO_PROPERTY_SIZE, size);
    text_property(d, w, DEMO_PROPERTY_RATE, rate);
    // A caption of spaces only is the blank one: its line is the key alone.
    const bool blank = caption.find_first_not_of(' ') == std::string::npos;
    if (!as_json) {
        line = key + (blank ? "" : " " + caption);
        return true;
    }
    line = "{\"key\": " + key + ", \"caption\": " + json(blank ? "" : caption) +
           ", \"folder\": " + json(folder) + ", \"size\": " + json(size) +
           ", \"rate\": " + (rate.empty() ? std::string("null") : json(rate)) +
           ", \"window\": " + std::to_string(w) + "}";
    return true;
}

int usage() {
    print_usage(stderr);
    return 2;
}

} // namespace

static int remote(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        const char* slash = strrchr(argv[0], '/');
        program = slash != nullptr ? slash + 1 : argv[0];
        const size_t n = program.size(), suffix = strlen("-remote");
        show = n > suffix && program.compare(n - suffix, suffix, "-remote") == 0
                   ? program.substr(0, n - suffix)
                   : "demo";
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        print_usage(stdout);
        std::string help = kHelp;
        help.replace(help.find("{show}"), 6, show);
        fputs(help.c_str(), stdout);
        return 0;
    }
    if (argc < 2 || argc > 3)
        return usage();
    const std::string command = argv[1];
    const bool stop = command == "stop";
    const bool caption = command.size() == 1 && command[0] >= '1' && command[0] <= '9';
    const bool status_asked = command == "status";
    const bool as_json = argc == 3 && strcmp(argv[2], "--json") == 0;
    if ((!stop && !caption && !status_asked) || (argc == 3 && !(status_asked && as_json)))
        return usage();

    const char* name = getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        const char* wayland = getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0')
            fprintf(stderr,
                    "%s: this session has no X display (DISPLAY is unset), and %s reaches "
                    "%s's window through X only\n",
                    program.c_str(), program.c_str(), show.c_str());
        else
            fprintf(stderr, "%s: DISPLAY is not set, so there is no X display to find %s on\n",
                    program.c_str(), show.c_str());
        return 1;
    }
    Display* d = XOpenDisplay(name);
    if (d == nullptr) {
        fprintf(stderr, "%s: cannot open the X display DISPLAY=%s\n", program.c_str(), name);
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);

    std::vector<Window> windows;
    find_titled(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WM_NAME", False),
                XInternAtom(d, "UTF8_STRING", False), windows);
    int status = 0;
    if (windows.empty()) {
        fprintf(stderr, "%s: no window titled \"%s\" on %s\n", program.c_str(), kTitle, name);
        status = 1;
    } else if (status_asked) {
        int told = 0;
        for (Window w : windows) {
            std::string line;
            if (status_line(d, w, as_json, line)) {
                printf("%s\n", line.c_str());
                ++told;
            }
        }
        if (told == 0) {
            fprintf(stderr, "%s: the window titled \"%s\" on %s says nothing of what it shows\n",
                    program.c_str(), kTitle, name);
            status = 1;
        }
    } else if (stop) {
        for (Window w : windows)
            send_close(d, w);
    } else {
        const KeyCode code = key_for_digit(d, command[0] - '0');
        if (code == 0) {
            fprintf(stderr, "%s: the X display %s has no key for %c\n", program.c_str(), name,
                    command[0]);
            status = 1;
        } else {
            const Time now = server_time(d);
            for (Window w : windows)
                send_key(d, w, code, now);
        }
    }
    XSync(d, False);
    XCloseDisplay(d);
    if (caption && status == 0)
        usleep(3000); // the next call's press comes more than 2 ms after this release
    return status;
}

// Whatever fails beyond what the tool tells ends it with one line and status 1, not an abort.
int main(int argc, char** argv) {
    try {
        return remote(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    }
    return 1;
}
