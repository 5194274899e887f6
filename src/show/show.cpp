// The show's layout and its captions file, for demo (the captions and the frame's layers) and
// demo-assets (make and check).
#include "show.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

int logo_target(bool blank, int logo_h, const stage& st, int rise, double reach) {
    if (blank)
        return st.h / 2;
    const int one_line = logo_h / 2 + st.px(40);
    const int highest = std::max(logo_h / 2, int(std::ceil(reach)));
    return rise <= 0 ? one_line : std::min(one_line, std::max(one_line - rise, highest));
}

SDL_Rect logo_rect(int x, int y, int w, int h) {
    SDL_Rect r;
    r.x = Sint16(x - w / 2);
    r.y = Sint16(y - h / 2);
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

SDL_Rect letter_rect(int x, int y, int n, int strip_w, int w, int h, const stage& st) {
    SDL_Rect r;
    r.x = Sint16(x - strip_w / 2 + letter_edge(n, st) + st.px(17));
    r.y = Sint16(y - h / 2 + st.px(13));
    r.w = Uint16(w);
    r.h = Uint16(h);
    return r;
}

SDL_Rect caption_rect(int w, int h, const stage& st) {
    SDL_Rect r;
    r.x = Sint16(st.w / 2 - w / 2);
    r.y = Sint16(st.h - st.px(40) - h);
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

namespace {

// UTF-16 text after its byte-order mark, big- or little-endian, as UTF-8; false when it does not
// decode whole (an odd byte, a lone surrogate).
bool utf16_to_utf8(const std::string& bytes, bool big, std::string& text) {
    if (bytes.size() % 2 != 0)
        return false;
    text.clear();
    auto unit = [&](size_t i) {
        const auto hi = uint8_t(bytes[i + (big ? 0 : 1)]), lo = uint8_t(bytes[i + (big ? 1 : 0)]);
        return uint32_t(hi) << 8 | lo;
    };
    for (size_t i = 2; i < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xDC00 && cp < 0xE000)
            return false;
        if (cp >= 0xD800 && cp < 0xDC00) {
            if (i + 2 >= bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) >= 0xE000)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        utf8proc_uint8_t out[4];
        text.append(reinterpret_cast<const char*>(out),
                    size_t(utf8proc_encode_char(utf8proc_int32_t(cp), out)));
    }
    return true;
}

// Text saved as UTF-16 without a byte-order mark: its ASCII leaves a NUL in every other byte,
// always the same half of each pair, in three pairs of four at least.
bool looks_like_utf16(const std::string& bytes) {
    size_t nuls[2] = {0, 0};
    for (size_t i = 0; i < bytes.size(); ++i)
        nuls[i % 2] += bytes[i] == '\0';
    const size_t pairs = bytes.size() / 2;
    return pairs > 0 && (nuls[0] == 0) != (nuls[1] == 0) && 4 * (nuls[0] + nuls[1]) >= 3 * pairs;
}

// UTF-32 without a byte-order mark: its ASCII is a byte and three NULs, always in the same
// order, in three of four characters at least.
bool looks_like_utf32(const std::string& bytes) {
    if (bytes.size() < 4 || bytes.size() % 4 != 0)
        return false;
    const std::string nuls(3, '\0');
    size_t little = 0, big = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        little += bytes[i] != '\0' && bytes.compare(i + 1, 3, nuls) == 0;
        big += bytes[i + 3] != '\0' && bytes.compare(i, 3, nuls) == 0;
    }
    const size_t chars = bytes.size() / 4;
    return 4 * std::max(little, big) >= 3 * chars;
}

} // namespace

std::string decode_text(std::string& bytes) {
    const std::string le32("\xFF\xFE\0\0", 4), be32("\0\0\xFE\xFF", 4);
    if (bytes.compare(0, 4, le32) == 0 || bytes.compare(0, 4, be32) == 0 || looks_like_utf32(bytes))
        return "UTF-32 text: save it as UTF-8";
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
    } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        std::string text;
        if (!utf16_to_utf8(bytes, bytes[0] == '\xFE', text))
            return "UTF-16 text that does not decode whole: save it as UTF-8";
        bytes = text;
    } else if (looks_like_utf16(bytes)) {
        return "looks like UTF-16 text: save it as UTF-8";
    }
    return "";
}

std::string quoted(const std::string& s) {
    // Control characters written out, so that a tab or a lone CR cannot garble the line: C0
    // and DEL as bytes, and C1 (U+0080 to U+009F, which a terminal may act on) as code points.
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        char hex[8];
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            snprintf(hex, sizeof hex, "\\x%02x", unsigned(u));
            out += hex;
        } else if (u == 0xc2 && next >= 0x80 && next < 0xa0) {
            snprintf(hex, sizeof hex, "\\u%04x", unsigned(next));
            out += hex;
            ++i;
        } else if (u >= 0x80) {
            // A character whole, or a byte that begins none written out, so that no byte that is
            // not UTF-8 reaches the terminal raw.
            utf8proc_int32_t cp = 0;
            const utf8proc_ssize_t n =
                utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + i,
                                 utf8proc_ssize_t(s.size() - i), &cp);
            if (n <= 0) {
                snprintf(hex, sizeof hex, "\\x%02x", unsigned(u));
                out += hex;
            } else {
                out.append(s, i, size_t(n));
                i += size_t(n) - 1;
            }
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string text_lines(std::string bytes, std::vector<std::string>& all) {
    all.clear();
    const std::string undecoded = decode_text(bytes);
    if (!undecoded.empty())
        return undecoded;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        all.push_back(bytes.substr(start, end - start));
        if (!all.back().empty() && all.back().back() == '\r')
            all.back().pop_back();
        start = end + 1;
    }
    while (!all.empty() && all.back().empty())
        all.pop_back();
    return "";
}

std::string parse_captions(std::string bytes, std::vector<std::string>& lines) {
    lines.clear();
    std::vector<std::string> all;
    const std::string undecoded = text_lines(std::move(bytes), all);
    if (!undecoded.empty())
        return undecoded;
    // Spaces around a caption would set it off-centre; a line of spaces stays as it is, blank.
    for (std::string& line : all) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    }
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

std::string read_show_text(const std::string& path, bool& present, std::string& bytes) {
    present = false;
    bytes.clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return "";
    present = true;
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "a link that leads nowhere" : system_reason(errno);
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return system_reason(errno);
    bytes.assign(SHOW_TEXT_MAX + 1, '\0');
    bytes.resize(fread(&bytes[0], 1, bytes.size(), in));
    const int failed = ferror(in) != 0 ? errno : 0;
    fclose(in);
    if (failed != 0)
        return system_reason(failed);
    if (bytes.size() > SHOW_TEXT_MAX)
        return "larger than 64 KiB";
    return "";
}

caption_file read_captions(const std::string& path) {
    caption_file f;
    std::string bytes;
    f.error = read_show_text(path, f.present, bytes);
    if (f.present && f.error.empty())
        f.error = parse_captions(bytes, f.lines);
    return f;
}

namespace {

// Unicode's white space: the spaces of every script, tabs and line ends.
bool white_space(utf8proc_int32_t cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp == 0x85 || cp == 0x2028 || cp == 0x2029 ||
           utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS;
}

// Each character of text with its bytes' place; a byte that is no UTF-8 is -1, one byte long.
template <typename F> void each_char(const std::string& text, F f) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
        utf8proc_int32_t cp = -1;
        const utf8proc_ssize_t n =
            utf8proc_iterate(p + at, utf8proc_ssize_t(text.size() - at), &cp);
        const size_t len = n > 0 ? size_t(n) : 1;
        f(n > 0 ? cp : -1, at, len);
        at += len;
    }
}

} // namespace

bool blank_caption(const std::string& line) {
    bool blank = true;
    each_char(line, [&](utf8proc_int32_t cp, size_t, size_t) {
        blank = blank && cp >= 0 && (white_space(cp) || utf8proc_get_property(cp)->ignorable);
    });
    return blank;
}

bool spaces_only(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}

std::string caption_spacing(const std::string& line) {
    std::string out, gap;
    bool in_gap = false;
    each_char(line, [&](utf8proc_int32_t cp, size_t at, size_t len) {
        if (cp >= 0 && white_space(cp)) {
            // A run's first space of a script stands for it; a tab or a line end, one space.
            if (!in_gap)
                gap = cp > 0x20 && utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS
                          ? line.substr(at, len)
                          : " ";
            in_gap = true;
            return;
        }
        if (in_gap && !out.empty())
            out += gap;
        in_gap = false;
        out.append(line, at, len);
    });
    return out;
}

bool parse_colour(const std::string& text, uint32_t& rgb) {
    static const std::pair<const char*, uint32_t> names[] = {
        {"white", 0xffffff},  {"black", 0x000000},  {"red", 0xff0000},  {"green", 0x00ff00},
        {"blue", 0x0000ff},   {"yellow", 0xffff00}, {"cyan", 0x00ffff}, {"magenta", 0xff00ff},
        {"orange", 0xffa500}, {"grey", 0x808080},   {"gray", 0x808080}, {"gold", 0xffd700}};
    for (const auto& [name, value] : names)
        if (text == name) {
            rgb = value;
            return true;
        }
    // "#00b140", "#0b4", or "00b140" as colour pickers copy it.
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if ((hex.size() != 6 && (hex.size() != 3 || text[0] != '#')) ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long v = std::stoul(hex, nullptr, 16);
    rgb = hex.size() == 6
              ? uint32_t(v)
              : uint32_t((v >> 8 & 0xf) * 0x110000 + (v >> 4 & 0xf) * 0x1100 + (v & 0xf) * 0x11);
    return true;
}

std::string parse_seed(const std::string& text, unsigned& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "the seed is not a whole number";
    // Digits beyond the largest seed saturate, so that any number too large says so.
    uint64_t n = 0;
    for (char c : text)
        n = std::min<uint64_t>(n * 10 + uint64_t(c - '0'), uint64_t(UINT32_MAX) + 1);
    if (n > UINT32_MAX)
        return "the seed is larger than 4294967295";
    out = unsigned(n);
    return "";
}

std::string enter_show(const char* folder) {
    struct stat st;
    if (stat(folder, &st) != 0)
        return std::string(": ") + (errno == ENOENT    ? "no such folder"
                                    : errno == ENOTDIR ? "not a folder"
                                                       : system_reason(errno));
    if (!S_ISDIR(st.st_mode))
        return " is not a folder";
    if (chdir(folder) != 0)
        return ": " + system_reason(errno);
    return "";
}
