// The show's layout and its captions file, for demo (the captions and the frame's layers) and
// demo-assets (make and check).
#include "show.h"

#include <sys/stat.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

int logo_target(bool blank, int logo_h) {
    return blank ? SCREEN_HEIGHT / 2 : logo_h / 2 + 40;
}

SDL_Rect logo_rect(int x, int y, int w, int h) {
    SDL_Rect r;
    r.x = Sint16(x - w / 2);
    r.y = Sint16(y - h / 2);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

SDL_Rect letter_rect(int x, int y, int n, int strip_w, int w, int h) {
    SDL_Rect r;
    r.x = Sint16(x - strip_w / 2 + letter_edge(n) + 17);
    r.y = Sint16(y - h / 2 + 13);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

SDL_Rect caption_rect(int w, int h) {
    SDL_Rect r;
    r.x = Sint16(SCREEN_WIDTH / 2 - w / 2);
    r.y = Sint16(SCREEN_HEIGHT - 40 - h);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

// The pulse and the rock share k2, so the reach is largest where the one is near its largest
// and the other nearly at rest; every frame of the span is tried, as demo draws them. A turn
// by t moves a point (dx, dy) from the centre to dy cos t + |dx sin t| below it at most.
double lowest_reach(const std::vector<ink_row>& ink, int w, int h) {
    double reach = 0;
    for (int k2 = 0; k2 < PULSE_SPAN; ++k2) {
        const double zoom = v_zoom(k2), tilt = v_tilt(k2) * PI / 180;
        const double c = std::cos(tilt), s = std::fabs(std::sin(tilt));
        for (const ink_row& row : ink) {
            const double dy = row.y + 1 - h / 2;
            for (int x : {row.first, row.end})
                reach = std::max(reach, zoom * (dy * c + std::fabs(double(x - w / 2)) * s));
        }
    }
    return reach;
}

double turning_reach(const std::vector<ink_row>& ink, int w, int h) {
    double farthest = 0;
    for (const ink_row& row : ink)
        for (int y : {row.y, row.y + 1})
            for (int x : {row.first, row.end})
                farthest = std::max(farthest, std::hypot(double(x - w / 2), double(y - h / 2)));
    double zoom = 0;
    for (int k2 = 0; k2 < PULSE_SPAN; ++k2)
        zoom = std::max(zoom, double(v_zoom(k2)));
    return zoom * farthest;
}

std::string parse_captions(std::string bytes, std::vector<std::string>& lines) {
    lines.clear();
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    std::vector<std::string> all;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        all.push_back(bytes.substr(start, end - start));
        if (!all.back().empty() && all.back().back() == '\r')
            all.back().pop_back();
        start = end + 1;
    }
    while (!all.empty() && all.back().empty())
        all.pop_back();
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string at = "line " + std::to_string(i + 1);
        const std::string& line = all[i];
        if (i >= CAPTION_LINES)
            return at + " is a ninth caption, and keys 2 to 9 take eight";
        if (line.find('\0') != std::string::npos)
            return at + " holds a NUL byte";
        const auto* text = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
        const utf8proc_ssize_t size = utf8proc_ssize_t(line.size());
        long chars = 0;
        for (utf8proc_ssize_t pos = 0; pos < size; ++chars) {
            utf8proc_int32_t cp = 0;
            const utf8proc_ssize_t n = utf8proc_iterate(text + pos, size - pos, &cp);
            if (n <= 0)
                return at + " is not UTF-8 text";
            pos += n;
        }
        if (chars > CAPTION_CHARS_MAX)
            return at + " is longer than " + std::to_string(CAPTION_CHARS_MAX) + " characters";
    }
    lines = all;
    return "";
}

std::string system_reason(int error) {
    std::string why = strerror(error);
    if (!why.empty())
        why[0] = char(tolower(static_cast<unsigned char>(why[0])));
    return why;
}

caption_file read_captions(const std::string& path) {
    caption_file f;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return f;
    f.present = true;
    if (stat(path.c_str(), &st) != 0) {
        f.error = errno == ENOENT ? "a link that leads nowhere" : system_reason(errno);
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.error = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        return f;
    }
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        f.error = system_reason(errno);
        return f;
    }
    std::string bytes(CAPTION_FILE_MAX + 1, '\0');
    bytes.resize(fread(&bytes[0], 1, bytes.size(), in));
    const int failed = ferror(in) != 0 ? errno : 0;
    fclose(in);
    if (failed != 0)
        f.error = system_reason(failed);
    else if (bytes.size() > CAPTION_FILE_MAX)
        f.error = "larger than 64 KiB";
    else
        f.error = parse_captions(bytes, f.lines);
    return f;
}

bool blank_caption(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}
