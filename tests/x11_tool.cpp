// What the end-to-end tests need of X beyond xdotool:
//   x11_tool close <window id>  asks the window to close as a desktop's close button does
//                               (a WM_DELETE_WINDOW client message);
//   x11_tool unfocus            gives the keyboard focus to no window, so keys reach nobody.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int close_window(Display* d, Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    return XSendEvent(d, w, False, NoEventMask, &e) != 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    const bool close = argc == 3 && strcmp(argv[1], "close") == 0;
    const bool unfocus = argc == 2 && strcmp(argv[1], "unfocus") == 0;
    if (!close && !unfocus) {
        fprintf(stderr, "usage: x11_tool close <window id> | x11_tool unfocus\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        fprintf(stderr, "x11_tool: cannot open the display\n");
        return 1;
    }
    int status = 0;
    if (close)
        status = close_window(d, Window(strtoul(argv[2], nullptr, 0)));
    else
        XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return status;
}
