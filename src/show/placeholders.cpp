// The live parts of a show's own captions: {clock}, {countdown M:SS} (or H:MM:SS) and
// {until HH:MM}, expanded for a moment (demo's captions, every second) or at their widest
// (demo-assets check), and the brace forms that look like them but are not.
#include "show.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

enum class kind { none, clock, countdown, until };

struct placeholder {
    kind what = kind::none;
    long seconds = 0; // countdown: its length; until: the local time of day it counts to
};

// A run of 1 to max_digits digits at s[pos], as a number; false if there is none.
bool digits(const std::string& s, size_t& pos, size_t max_digits, long& value) {
    size_t n = 0;
    value = 0;
    while (pos + n < s.size() && n < max_digits && isdigit(static_cast<unsigned char>(s[pos + n])))
        value = value * 10 + (s[pos + n++] - '0');
    pos += n;
    return n > 0 && (pos == s.size() || !isdigit(static_cast<unsigned char>(s[pos])));
}

// ":" and exactly two digits below 60.
bool sixty(const std::string& s, size_t& pos, long& value) {
    if (pos + 3 > s.size() || s[pos] != ':' || !isdigit(static_cast<unsigned char>(s[pos + 1])) ||
        !isdigit(static_cast<unsigned char>(s[pos + 2])))
        return false;
    value = (s[pos + 1] - '0') * 10 + (s[pos + 2] - '0');
    pos += 3;
    return value < 60;
}

// M:SS or H:MM:SS, the first field of up to three digits.
bool duration(const std::string& s, long& seconds) {
    size_t pos = 0;
    long first = 0, second = 0, third = 0;
    if (!digits(s, pos, 3, first) || !sixty(s, pos, second))
        return false;
    if (pos == s.size()) {
        seconds = first * 60 + second;
        return true;
    }
    if (!sixty(s, pos, third) || pos != s.size())
        return false;
    seconds = (first * 60 + second) * 60 + third;
    return true;
}

// The text between a pair of braces, as a placeholder.
placeholder parse(const std::string& inner) {
    placeholder p;
    const std::string countdown = "countdown ", until = "until ";
    if (inner == "clock") {
        p.what = kind::clock;
    } else if (inner.compare(0, countdown.size(), countdown) == 0) {
        if (duration(inner.substr(countdown.size()), p.seconds))
            p.what = kind::countdown;
    } else if (inner.compare(0, until.size(), until) == 0) {
        const std::string at = inner.substr(until.size());
        size_t pos = 0;
        long h = 0, m = 0;
        if (digits(at, pos, 2, h) && h < 24 && sixty(at, pos, m) && pos == at.size()) {
            p.what = kind::until;
            p.seconds = (h * 60 + m) * 60;
        }
    }
    return p;
}

// Calls out(literal text) and at(placeholder) for the caption's pieces, in order. A '{' that
// opens no placeholder is text, and the search goes on right after it.
template <typename Text, typename At> void pieces(const std::string& text, Text out, At at) {
    size_t from = 0;
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open);
        if (close == std::string::npos)
            break;
        const placeholder p = parse(text.substr(open + 1, close - open - 1));
        if (p.what == kind::none)
            continue;
        out(text.substr(from, open - from));
        at(p);
        from = close + 1;
        open = close;
    }
    out(text.substr(from));
}

// Two digits, for a value from 0 to 99.
std::string two(long v) {
    return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10);
}

// Seconds from `from` to the first moment at or after it when the local clock shows the time
// of day; across midnight when that time has passed today.
long seconds_until(time_t from, long time_of_day) {
    struct tm at;
    localtime_r(&from, &at);
    for (int day = 0; day < 2; ++day) {
        struct tm target = at;
        target.tm_mday += day;
        target.tm_hour = int(time_of_day / 3600);
        target.tm_min = int(time_of_day / 60 % 60);
        target.tm_sec = 0;
        target.tm_isdst = -1; // as the zone has it on that day
        const time_t t = mktime(&target);
        if (t != time_t(-1) && t >= from)
            return long(t - from);
    }
    return 0;
}

} // namespace

std::string time_left(long seconds) {
    if (seconds < 0)
        seconds = 0;
    if (seconds < 3600)
        return std::to_string(seconds / 60) + ":" + two(seconds % 60);
    return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

bool has_placeholders(const std::string& text) {
    bool found = false;
    pieces(text, [](const std::string&) {}, [&](const placeholder&) { found = true; });
    return found;
}

std::string expand_placeholders(const std::string& text, const caption_moment& selected,
                                const caption_moment& now) {
    // Whole seconds since the selection, on the steady clock; never less than none.
    const long elapsed = now.ms > selected.ms ? long((now.ms - selected.ms) / 1000) : 0;
    std::string shown;
    pieces(
        text, [&](const std::string& s) { shown += s; },
        [&](const placeholder& p) {
            if (p.what == kind::clock) {
                struct tm at;
                localtime_r(&now.wall, &at);
                shown += two(at.tm_hour) + ":" + two(at.tm_min);
            } else if (p.what == kind::countdown) {
                shown += time_left(p.seconds - elapsed);
            } else {
                shown += time_left(seconds_until(selected.wall, p.seconds) - elapsed);
            }
        });
    return shown;
}

bool counts_down(const std::string& text) {
    bool found = false;
    pieces(
        text, [](const std::string&) {},
        [&](const placeholder& p) { found = found || p.what != kind::clock; });
    return found;
}

long seconds_to_zero(const std::string& text, const caption_moment& selected,
                     const caption_moment& now) {
    const long elapsed = now.ms > selected.ms ? long((now.ms - selected.ms) / 1000) : 0;
    long left = -1;
    pieces(
        text, [](const std::string&) {},
        [&](const placeholder& p) {
            if (p.what == kind::countdown)
                left = std::max(left, std::max(0L, p.seconds - elapsed));
            else if (p.what == kind::until)
                left =
                    std::max(left, std::max(0L, seconds_until(selected.wall, p.seconds) - elapsed));
        });
    return left;
}

std::string widest_placeholders(const std::string& text) {
    std::string shown;
    pieces(
        text, [&](const std::string& s) { shown += s; },
        [&](const placeholder& p) {
            shown += p.what == kind::clock       ? "23:59"
                     : p.what == kind::countdown ? time_left(p.seconds)
                                                 : time_left(24 * 3600 - 1);
        });
    return shown;
}

std::vector<std::pair<std::string, std::string>> near_placeholders(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open);
        if (close == std::string::npos)
            break;
        const std::string inner = text.substr(open + 1, close - open - 1);
        if (parse(inner).what != kind::none)
            continue;
        // The first word, lower case, and what follows it, trimmed.
        std::string word, rest;
        size_t i = inner.find_first_not_of(' ');
        while (i != std::string::npos && i < inner.size() &&
               isalpha(static_cast<unsigned char>(inner[i])))
            word += char(tolower(static_cast<unsigned char>(inner[i++])));
        if (i != std::string::npos && i < inner.size()) {
            const size_t b = inner.find_first_not_of(' ', i), e = inner.find_last_not_of(' ');
            if (b != std::string::npos)
                rest = inner.substr(b, e - b + 1);
        }
        const bool number = !rest.empty() && rest.size() <= 3 &&
                            rest.find_first_not_of("0123456789") == std::string::npos;
        std::string right;
        if (word == "clock")
            right = "{clock}";
        else if (word == "countdown")
            right = number ? "{countdown " + rest + ":00}" : "{countdown M:SS}";
        else if (word == "until")
            right = number && std::stol(rest) < 24 ? "{until " + two(std::stol(rest)) + ":00}"
                                                   : "{until HH:MM}";
        if (!right.empty())
            found.emplace_back(text.substr(open, close - open + 1), right);
    }
    return found;
}
