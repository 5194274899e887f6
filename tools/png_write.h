// Writes 8-bit RGBA images as PNG files through libpng. Used by the asset generator and by the
// tests, which make their own fixture images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rgba_image {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> px; // w * h * 4 bytes, rows top to bottom, R G B A

    rgba_image() = default;
    rgba_image(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
    uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
};

// False when the file cannot be written.
bool write_png(const std::string& path, const rgba_image& img);
