// The window's size: the --size a user names (demo, demo-assets) and the size.txt a show made
// for a size keeps it in (written by demo-assets make, read by demo and check).
#include "show.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace {

// A whole number of one to five digits at pos, as typed: no sign, no spaces.
bool number(const std::string& s, size_t& pos, int& n) {
    const size_t from = pos;
    n = 0;
    while (pos < s.size() && isdigit(static_cast<unsigned char>(s[pos])) && pos - from < 5)
        n = n * 10 + (s[pos++] - '0');
    return pos > from && (pos == s.size() || !isdigit(static_cast<unsigned char>(s[pos])));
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
    // 4:3 to 21:9 of the height, in whole pixels.
    const int narrowest = (4 * h + 2) / 3, widest = 21 * h / 9;
    if (w < narrowest || w > widest)
        return "the width is not from " + std::to_string(narrowest) + " to " +
               std::to_string(widest) + ", 4:3 to 21:9 of the height";
    out.w = w;
    out.h = h;
    return "";
}

std::string stage_text(const stage& st) {
    return std::to_string(st.w) + "x" + std::to_string(st.h);
}

std::string read_stage(const std::string& path, stage& out) {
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
    // A size and a line end, with room to tell a longer file from one.
    std::string text(64, '\0');
    text.resize(fread(&text[0], 1, text.size(), in));
    const int failed = ferror(in) != 0 ? errno : 0;
    fclose(in);
    if (failed != 0)
        return system_reason(failed);
    // One line: a line end (CR LF too) and spaces around the size are dropped.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    const std::string wrong = parse_stage(text, out);
    if (wrong.empty())
        return "";
    // What it holds is shown when it is short, plain text.
    bool plain = text.size() <= 20;
    for (char c : text)
        plain = plain && c >= ' ' && c <= '~';
    return plain ? "\"" + text + "\": " + wrong : wrong;
}
