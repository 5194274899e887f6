// What demo-assets' parts share: the drawing (draw.cpp) that `make` (demo_assets.cpp) calls.
#pragma once

#include "../../src/demo.h"
#include "png_write.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

// The sample logo, 340 x 340.
rgba_image draw_sample_logo();

// The five characters in their columns of a 270 x 56 strip; "" when done, else what went wrong.
std::string draw_letter_strip(const std::string& font_path, const std::vector<uint16_t>& text,
                              rgba_image& strip);

// A loaded image composited onto black, stored premultiplied; empty when it cannot be converted.
rgba_image onto_black(SDL_Surface* image);

// The code points of UTF-8 text; false when it is not valid UTF-8.
bool decode_utf8(const std::string& text, std::vector<uint32_t>& out);
