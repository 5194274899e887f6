// What the end-to-end tests need of X beyond xdotool and demo-remote:
//   x11_tool unfocus              gives the keyboard focus to no window, so keys reach nobody;
//   x11_tool focus-window         opens a small black window in the bottom left corner, gives it
//                                 the keyboard focus, prints "ready" and keeps it until its
//                                 input ends;
//   x11_tool titled-window TITLE  opens a small window with that title, prints "ready" and keeps
//                                 it until its input ends, then prints what reached it: a line
//                                 "press CODE TIME" or "release CODE TIME" for each key event
//                                 and "close" for each close request;
//   x11_tool drop-key KEYSYM [INSTEAD]
//                                 takes the keysym (such as "1") off every key of the keyboard,
//                                 leaving each such key with INSTEAD alone when given.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>

static Window open_window(Display* d, int y) {
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, y, 4, 4, 0, BlackPixel(d, screen),
                                   BlackPixel(d, screen));
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    XEvent e;
    do
        XNextEvent(d, &e);
    while (e.type != MapNotify);
    return w;
}

static void ready() {
    puts("ready");
    fflush(stdout);
}

static void focus_window(Display* d) {
    Window w = open_window(d, DisplayHeight(d, DefaultScreen(d)) - 4);
    XSetInputFocus(d, w, RevertToNone, CurrentTime);
    XSync(d, False);
    ready();
    while (getchar() != EOF) {
    }
}

// Watches for a close request while waiting for the end of its input.
static void titled_window(Display* d, const char* title) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 4, 4, 0, 0, 0);
    XStoreName(d, w, title);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(strlen(title)));
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &del, 1);
    XSelectInput(d, w, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
    XMapWindow(d, w);
    XSync(d, False);
    ready();
    std::string seen;
    pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == del)
                seen += "close\n";
            else if (e.type == KeyPress || e.type == KeyRelease)
                seen += std::string(e.type == KeyPress ? "press " : "release ") +
                        std::to_string(e.xkey.keycode) + " " + std::to_string(e.xkey.time) + "\n";
        }
        if (poll(fds, 2, -1) < 0 || (fds[0].revents != 0 && getchar() == EOF))
            break;
    }
    fputs(seen.c_str(), stdout);
}

static void drop_key(Display* d, const char* name, const char* instead) {
    const KeySym sym = XStringToKeysym(name);
    const KeySym other = instead != nullptr ? XStringToKeysym(instead) : NoSymbol;
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(lo), hi - lo + 1, &per);
    for (int code = lo; code <= hi; ++code)
        for (int i = 0; i < per; ++i)
            if (map[(code - lo) * per + i] == sym) {
                for (int j = 0; j < per; ++j)
                    map[(code - lo) * per + j] = j == 0 ? other : NoSymbol;
                XChangeKeyboardMapping(d, code, per, &map[(code - lo) * per], 1);
            }
    XFree(map);
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const bool one = argc == 2 && (command == "unfocus" || command == "focus-window");
    const bool two = (argc == 3 && (command == "titled-window" || command == "drop-key")) ||
                     (argc == 4 && command == "drop-key");
    if (!one && !two) {
        fprintf(stderr, "usage: x11_tool unfocus | focus-window | titled-window TITLE | "
                        "drop-key KEYSYM [INSTEAD]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        fprintf(stderr, "x11_tool: cannot open the display\n");
        return 1;
    }
    if (command == "focus-window")
        focus_window(d);
    else if (command == "titled-window")
        titled_window(d, argv[2]);
    else if (command == "drop-key")
        drop_key(d, argv[2], argc == 4 ? argv[3] : nullptr);
    else
        XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
