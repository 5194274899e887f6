// What a recording is, as values: its kind from the file's name, its length and its frames'
// moments, and the progress line. demo_record.cpp calls these; the tests check them directly.
#include "record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

record_kind kind_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return record_kind::none;
    std::string ext = base.substr(dot + 1);
    for (char& c : ext)
        c = char(tolower(static_cast<unsigned char>(c)));
    return ext == "mp4"    ? record_kind::mp4
           : ext == "webm" ? record_kind::webm
           : ext == "mkv"  ? record_kind::mkv
           : ext == "mov"  ? record_kind::mov
           : ext == "png"  ? record_kind::png
                           : record_kind::none;
}

std::string kind_text(record_kind kind) {
    switch (kind) {
    case record_kind::mp4:
        return "an .mp4";
    case record_kind::webm:
        return "a .webm";
    case record_kind::mkv:
        return "an .mkv";
    case record_kind::mov:
        return "a .mov";
    case record_kind::png:
        return "a .png";
    case record_kind::none:
        break;
    }
    return "a file";
}

std::string parse_seconds(const std::string& text, int64_t& us) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    const auto digits = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || !digits(whole) || !digits(fraction) ||
        (dot != std::string::npos && fraction.empty()))
        return "not a number of seconds such as 60 or 1.5";
    if (fraction.size() > 6)
        return "more than six places after the point";
    // Digits beyond a day saturate, so that any number too large says so.
    int64_t n = 0;
    for (char c : whole)
        n = std::min<int64_t>(n * 10 + (c - '0'), RECORD_MAX_US / 1000000 + 1);
    int64_t part = 0;
    for (size_t i = 0; i < 6; ++i)
        part = part * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    const int64_t value = n * 1000000 + part;
    if (value > RECORD_MAX_US)
        return "longer than a day (86400 seconds)";
    us = value;
    return "";
}

int64_t frames_in(int64_t us, const frame_rate& r) {
    // us * num / (den * 10^6), rounded; us is at most a day and num at most 240000, so the
    // product stays far inside 64 bits.
    const int64_t per = r.den * 1000000;
    return std::max<int64_t>(1, (us * r.num + per / 2) / per);
}

caption_moment moment_at(int64_t start_ms, int64_t ns) {
    const int64_t ms = ns / 1000000;
    return {ms, time_t((start_ms + ms) / 1000)};
}

std::string seconds_text(int64_t n, const frame_rate& r) {
    // n * den / num seconds in thousandths, rounded.
    const int64_t ms = (n * r.den * 1000 + r.num / 2) / r.num;
    char text[32];
    snprintf(text, sizeof text, "%lld.%03lld", (long long)(ms / 1000), (long long)(ms % 1000));
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string progress_text(int64_t done, int64_t total, int64_t elapsed_ns) {
    std::string line = std::to_string(done) + " of " + std::to_string(total) + " frames";
    if (done <= 0 || elapsed_ns <= 0)
        return line;
    const double rate = double(done) * 1e9 / double(elapsed_ns);
    const long left = long((double(total - done) / rate) + 0.999);
    return line + ", " + std::to_string(long(rate + 0.5)) + " a second, " + time_left(left) +
           " left";
}

encoder_name encoder_of(record_kind kind) {
    switch (kind) {
    case record_kind::mp4:
        return {"libx264", "H.264 encoder (libx264)"};
    case record_kind::webm:
        return {"libvpx-vp9", "VP9 encoder (libvpx-vp9)"};
    case record_kind::mkv:
        return {"ffv1", "FFV1 encoder"};
    case record_kind::mov:
        return {"prores_ks", "ProRes encoder (prores_ks)"};
    case record_kind::png:
        return {"png", "PNG encoder"};
    case record_kind::none:
        break;
    }
    return {"", ""};
}

int processors_allowed(int affinity, const std::string& cpu_max) {
    int n = std::max(1, affinity);
    // The quota's microseconds over its period's, rounded up: 150000 of 100000 is two.
    long long quota = 0, period = 0;
    char rest = 0;
    if (sscanf(cpu_max.c_str(), "%lld %lld%c", &quota, &period, &rest) >= 2 && quota > 0 &&
        period > 0)
        n = int(std::min<long long>(n, std::max<long long>(1, (quota + period - 1) / period)));
    return n;
}

int processors_in_cgroups(int affinity, const std::string& proc_cgroup,
                          const std::string& sys_root) {
    std::string path;
    for (size_t at = 0; at < proc_cgroup.size();) {
        const size_t end = std::min(proc_cgroup.find('\n', at), proc_cgroup.size());
        if (proc_cgroup.compare(at, 3, "0::") == 0)
            path = proc_cgroup.substr(at + 3, end - at - 3);
        at = end + 1;
    }
    // A path that climbs is none the kernel writes; only the root is read then.
    if (path.find("/..") != std::string::npos || path.empty() || path[0] != '/')
        path = "/";
    int n = std::max(1, affinity);
    while (true) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (FILE* f = fopen((sys_root + (path == "/" ? "" : path) + "/cpu.max").c_str(), "re")) {
            char line[64] = "";
            if (fgets(line, sizeof line, f) != nullptr)
                n = processors_allowed(n, line);
            fclose(f);
        }
        if (path == "/")
            return n;
        path.erase(path.rfind('/') == 0 ? 1 : path.rfind('/'));
    }
}

stage even_stage(const stage& size) {
    // The height down to even stays within the heights (360 and 2160 are even); the width then
    // down to even, within that height's widths, each end of them taken to even inwards.
    const int h = size.h / 2 * 2;
    const int narrowest = (4 * h + 2) / 3, widest = 12 * h / 5;
    const int w = std::clamp(size.w / 2 * 2, (narrowest + 1) / 2 * 2, widest / 2 * 2);
    return stage{w, h};
}

std::string size_refused(record_kind kind, const stage& size) {
    // H.264's 4:2:0 colour, which every player takes, is sampled in squares of four pixels.
    if (kind == record_kind::mp4 && (size.w % 2 != 0 || size.h % 2 != 0))
        return stage_text(size) +
               ": an .mp4 needs an even width and height; give --size one, such as " +
               stage_text(even_stage(size));
    return "";
}
