// What demo-assets' parts share: main and the messages (demo_assets.cpp), `make` (make.cpp),
// `check` (check.cpp) and the drawing that `make` calls (draw.cpp).
#pragma once

#include "../../src/demo.h"
#include "png_write.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

// The two commands; each returns the exit status.
int make(int argc, char** argv);
int check(int argc, char** argv);

// The usage lines on standard error; returns 2.
int usage();
// The line on standard error after the tool's name; returns 1.
int fail(const std::string& line);
// text with {tool} and {show} replaced by the names as started: demo-assets and demo in the
// build, kolmia-demo-assets and kolmia-demo once installed.
std::string named(std::string text);

// The system's reason for errno in the words of our messages ("no such file", "is a folder").
std::string reason(int error);
// Why path cannot be opened for reading, or "" when it can; a link that leads nowhere is told
// apart from a missing file.
std::string unreadable(const std::string& path);

bool is_folder(const std::string& path);
std::string quoted(const std::string& s);

// The sample logo, 340 x 340.
rgba_image draw_sample_logo();

// The five characters in their columns of a 270 x 56 strip; "" when done, else what went wrong.
std::string draw_letter_strip(const std::string& font_path, const std::vector<uint16_t>& text,
                              rgba_image& strip);

// A loaded image composited onto black, stored premultiplied; empty when it cannot be converted.
rgba_image onto_black(SDL_Surface* image);
