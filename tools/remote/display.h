// demo-remote's X display side (display.cpp): finding demo's windows, sending them keys and
// close requests, and reading what they say of themselves. The command line and the web
// remote's server call it.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// The title every demo window carries.
inline constexpr const char* DEMO_TITLE = "kolmia demo";
// demo-remote follow's own window, unmapped, and its property: the address it follows, then
// "reached" or "not reached", then the scene on air, a line each.
inline constexpr const char* FOLLOW_TITLE = "kolmia demo follow";
inline constexpr const char* FOLLOW_PROPERTY = "_KOLMIA_DEMO_FOLLOW";

// The display side.
int ignore_x_errors(Display*, XErrorEvent*);
// Every window on the display titled DEMO_TITLE, depth first from the root.
std::vector<Window> find_demo_windows(Display* d);
// Whether w still carries the title (a window gone, or another now, does not).
bool is_demo_window(Display* d, Window w);
// The key to send for digit n, the one demo takes for it; 0 when demo would take none.
KeyCode key_for_digit(Display* d, int n);
// The X server's time now.
Time server_time(Display* d);
// A press and a release of the key, sent to the window as a keyboard would send them.
void send_key(Display* d, Window w, KeyCode code, Time when);
// The close request of a desktop's close button.
void send_close(Display* d, Window w);
// A UTF-8 text property of the window, and whether it has it.
bool text_property(Display* d, Window w, const char* name, std::string& value);
// What the window says of itself, as a line: "3 Technical issues.. just a sec", or with as_json
// every property as one JSON object, what follow follows among them; false when it says nothing.
bool status_line(Display* d, Window w, bool as_json, std::string& line);
// What a demo-remote follow on the display follows, as a line ("following ws://127.0.0.1:4455:
// \"Be Right Back\" on air"), or as JSON ({"url": ..., "reached": true, "scene": ...}, null for
// no follow); false, with line empty, when none runs.
bool follow_line(Display* d, bool as_json, std::string& line);
