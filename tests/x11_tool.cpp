// What the end-to-end tests need of X beyond xdotool and demo-remote:
//   x11_tool unfocus       gives the keyboard focus to no window, so keys reach nobody;
//   x11_tool focus-window  opens a small black window in the bottom left corner, gives it the
//                          keyboard focus, prints "ready" and keeps it until its input ends.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

static void focus_window(Display* d) {
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, DisplayHeight(d, screen) - 4, 4, 4,
                                   0, BlackPixel(d, screen), BlackPixel(d, screen));
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    XEvent e;
    do
        XNextEvent(d, &e);
    while (e.type != MapNotify);
    XSetInputFocus(d, w, RevertToNone, CurrentTime);
    XSync(d, False);
    puts("ready");
    fflush(stdout);
    while (getchar() != EOF) {
    }
}

int main(int argc, char** argv) {
    const bool unfocus = argc == 2 && strcmp(argv[1], "unfocus") == 0;
    const bool window = argc == 2 && strcmp(argv[1], "focus-window") == 0;
    if (!unfocus && !window) {
        fprintf(stderr, "usage: x11_tool unfocus | x11_tool focus-window\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        fprintf(stderr, "x11_tool: cannot open the display\n");
        return 1;
    }
    if (window)
        focus_window(d);
    else
        XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
