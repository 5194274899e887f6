// The window's size: the --size a user names (demo, demo-assets) and the size.txt a show made
// for a size keeps it in (written by demo-assets make, read by demo and check).
#include "show.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace {

// A whole number at pos, as typed: digits only, no sign, no spaces. However many digits it has
// it is the number they say, held at 100000 beyond that, which every range here refuses.
bool number(const std::string& s, size_t& pos, int& n) {
    const size_t from = pos;
    n = 0;
    while (pos < s.size() && isdigit(static_cast<unsigned char>(s[pos])))
        n = std::min(n * 10 + (s[pos++] - '0'), 100000);
    return pos > from;
}

} // namespace

std::string parse_stage(const std::string& text, stage& out) {
    size_t pos = 0;
    int w = 0, h = 0;
    if (!number(text, pos, w) || pos == text.size() || (text[pos] != 'x' && text[pos] != 'X') ||
        !number(text, ++pos, h) || pos != text.size())
        return "not a size such as 1920x1080";
    if (h < STAGE_MIN_H || h > STAGE_MAX_H)
        return "the height is not from " + std::to_string(STAGE_MIN_H) + " to " +
               std::to_string(STAGE_MAX_H);
    // 4:3 to 12:5 of the height, in whole pixels: 12:5 takes every ultrawide size in use,
    // 2560x1080 (64:27), 3440x1440 and 5120x2160 (43:18 and 64:27) and 3840x1600 (12:5).
    const int narrowest = (4 * h + 2) / 3, widest = 12 * h / 5;
    if (w < narrowest || w > widest)
        return "the width is not from " + std::to_string(narrowest) + " to " +
               std::to_string(widest) + ", 4:3 to 12:5 of the height";
    out.w = w;
    out.h = h;
    return "";
}

std::string stage_text(const stage& st) {
    return std::to_string(st.w) + "x" + std::to_string(st.h);
}

std::string parse_stage_line(const std::string& text, stage& size, frame_rate& rate) {
    const size_t at = text.find('@');
    stage st;
    const std::string wrong = parse_stage(text.substr(0, at), st);
    if (!wrong.empty())
        return wrong;
    frame_rate r;
    if (at != std::string::npos) {
        const std::string why = parse_rate(text.substr(at + 1), r);
        if (!why.empty())
            return why;
    }
    size = st;
    rate = r;
    return "";
}

std::string stage_line(const stage& size, const frame_rate& rate) {
    return stage_text(size) + (rate.set() ? "@" + rate_text(rate) : "");
}

std::string read_stage(const std::string& path, stage& out, frame_rate& rate) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return "";
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "a link that leads nowhere" : system_reason(errno);
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return system_reason(errno);
    // The whole file, with room to tell one that is too long.
    std::string text(STAGE_FILE_MAX + 1, '\0');
    text.resize(fread(&text[0], 1, text.size(), in));
    const int failed = ferror(in) != 0 ? errno : 0;
    fclose(in);
    if (failed != 0)
        return system_reason(failed);
    return parse_stage_file(text, out, rate);
}

std::string parse_stage_file(std::string text, stage& out, frame_rate& rate) {
    if (text.size() > STAGE_FILE_MAX)
        return "longer than " + std::to_string(STAGE_FILE_MAX) +
               " bytes, and it holds one line: a size such as 1920x1080";
    // Saved as an editor saves it: a byte-order mark, UTF-16.
    const std::string undecoded = decode_text(text);
    if (!undecoded.empty())
        return undecoded;
    // One line: spaces and tabs around the size and the line ends after it are dropped.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos || last < first ? "" : text.substr(first, last - first + 1);
    const std::string wrong = parse_stage_line(text, out, rate);
    if (wrong.empty())
        return "";
    // What it found, its start alone when it is long, cut between characters.
    size_t shown = text.size();
    if (shown > 40) {
        shown = 40;
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xc0) == 0x80)
            --shown;
    }
    return quoted(text.substr(0, shown)) + (shown < text.size() ? "..." : "") + ": " + wrong;
}
