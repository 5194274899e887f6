// The QR code of demo-remote serve's address, as a terminal shows it. serve.cpp calls it.
#include "serve.h"

#include <qrencode.h>

// Two rows of modules a line, in explicit colours (dark modules on a light field, with the
// quiet zone of four modules every scanner looks for), so that it reads the same on a dark
// terminal and on a light one.
std::string qr_lines(const std::string& text) {
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (code == nullptr)
        return "";
    const int margin = 4, side = code->width + 2 * margin;
    auto dark = [&](int x, int y) {
        x -= margin;
        y -= margin;
        if (x < 0 || y < 0 || x >= code->width || y >= code->width)
            return false;
        return (code->data[y * code->width + x] & 1) != 0;
    };
    std::string out;
    for (int y = 0; y < side; y += 2) {
        out += "\033[30;47m"; // black on white
        for (int x = 0; x < side; ++x) {
            const bool top = dark(x, y), bottom = y + 1 < side && dark(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\033[0m\n";
    }
    QRcode_free(code);
    return out;
}
