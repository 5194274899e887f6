// The motion in time: frame rates as a user names them (demo --fps, demo-assets make --fps, a
// show's size.txt), and when each frame of a run at a rate is due and which step of the motion it
// shows. Whole numbers throughout, so that a frame on a whole step is that step exactly.
#include "show.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <numeric>

namespace {

// The NTSC rates, 1000 / 1001 of the whole ones, as they are written.
const struct {
    const char* text;
    frame_rate rate;
} ntsc[] = {{"23.976", {24000, 1001}}, {"29.97", {30000, 1001}}, {"59.94", {60000, 1001}}};

// num / den in lowest terms, and n times it, whole and remainder.
struct ratio {
    int64_t num, den;
    ratio(int64_t n, int64_t d) {
        const int64_t g = std::gcd(n, d);
        num = n / g;
        den = d / g;
    }
    // n * num / den, as quotient and remainder, without forming n * num.
    void times(int64_t n, int64_t& whole, int64_t& rest) const {
        whole = n / den * num + (n % den) * num / den;
        rest = (n % den) * num % den;
    }
};

ratio steps_a_frame(const frame_rate& r) {
    return ratio(r.den * 1000000, r.num * STEP_US);
}

ratio period_ns(const frame_rate& r) {
    return ratio(r.den * 1000000000, r.num);
}

} // namespace

std::string parse_rate(const std::string& given, frame_rate& out) {
    // Zeros after the point change no rate: 60.0 is 60, 59.940 is 59.94.
    std::string text = given;
    const size_t point = text.find('.');
    if (point != std::string::npos && point + 1 < text.size() &&
        text.find_first_not_of("0123456789", point + 1) == std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.size() == point + 1)
            text.erase(point);
    }
    for (const auto& n : ntsc)
        if (text == n.text) {
            out = n.rate;
            return "";
        }
    size_t digits = 0;
    while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    const std::string range = "the rate is not from " + std::to_string(RATE_MIN) + " to " +
                              std::to_string(RATE_MAX) + " frames a second";
    if (digits > 0 && digits == text.size()) {
        // A number is one whatever its digits: leading zeros change nothing, and one too large
        // for an int is still out of range.
        int64_t n = 0;
        for (char c : text)
            n = std::min<int64_t>(n * 10 + (c - '0'), RATE_MAX + 1);
        if (n < RATE_MIN || n > RATE_MAX)
            return range;
        out = {n, 1};
        return "";
    }
    // A number with a fraction: only the NTSC rates have one.
    if (digits > 0 && digits < text.size() && text[digits] == '.' && digits + 1 < text.size() &&
        text.find_first_not_of("0123456789", digits + 1) == std::string::npos)
        return "the rates with a fraction are 23.976, 29.97 and 59.94";
    return "not a rate such as 60 or 59.94";
}

std::string rate_text(const frame_rate& r) {
    for (const auto& n : ntsc)
        if (r == n.rate)
            return n.text;
    if (r.num % r.den == 0)
        return std::to_string(r.num / r.den);
    return std::to_string(double(r.num) / double(r.den));
}

motion_time frame_motion(int64_t n, const frame_rate& r) {
    const ratio s = steps_a_frame(r);
    int64_t whole = 0, rest = 0;
    s.times(n, whole, rest);
    return {whole, float(double(rest) / double(s.den))};
}

motion_time time_motion(int64_t us) {
    return {us / STEP_US, float(double(us % STEP_US) / STEP_US)};
}

int64_t frame_deadline(int64_t n, const frame_rate& r) {
    int64_t whole = 0, rest = 0;
    period_ns(r).times(n, whole, rest);
    return whole;
}

int64_t frame_after(int64_t n, int64_t elapsed, const frame_rate& r) {
    // The latest frame due by elapsed: elapsed divided by the period, rounded down.
    const ratio p = period_ns(r);
    const ratio per_ns(p.den, p.num);
    int64_t due = 0, rest = 0;
    per_ns.times(elapsed < 0 ? 0 : elapsed, due, rest);
    return due > n + 1 ? due : n + 1;
}

int64_t steady_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleep_until_ns(int64_t ns) {
    const timespec t = {time_t(ns / 1000000000), long(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}
