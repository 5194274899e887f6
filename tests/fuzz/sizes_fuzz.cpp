// libFuzzer target: size.txt's bytes, and the sizes, rates, seeds, lengths and colours of the
// command lines (demo's, demo-record's and demo-assets').
#include "record.h"
#include "show.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    stage st{1, 1};
    frame_rate rate{7, 3};
    if (parse_stage_file(bytes, st, rate).empty()) {
        // What is taken is a size demo opens, and a rate it runs at, and says itself again.
        if (st.h < STAGE_MIN_H || st.h > STAGE_MAX_H || st.w * 3 < st.h * 4 || st.w * 5 > st.h * 12)
            __builtin_trap();
        stage again;
        frame_rate same;
        if (!parse_stage_line(stage_line(st, rate), again, same).empty() || again != st ||
            !(same == rate))
            __builtin_trap();
    } else if (st.w != 1 || rate.num != 7) {
        __builtin_trap(); // a refusal leaves both as they were
    }
    frame_rate r;
    if (parse_rate(bytes, r).empty()) {
        // From 23.976, the slowest NTSC rate, to the fastest whole one.
        if (r.num * 1000 < 23976 * r.den || r.num > RATE_MAX * r.den)
            __builtin_trap();
        frame_motion(int64_t(size) * 1000003, r);
        frame_deadline(int64_t(size) * 1000003, r);
    }
    parse_stage(bytes, st);
    unsigned seed = 7;
    if (parse_seed(bytes, seed).empty()) {
        // A seed taken is the number written, leading zeros aside.
        const size_t first = bytes.find_first_not_of('0');
        if (std::to_string(seed) != (first == std::string::npos ? "0" : bytes.substr(first)))
            __builtin_trap();
    } else if (seed != 7) {
        __builtin_trap();
    }
    int64_t us = -1;
    if (parse_seconds(bytes, us).empty()) {
        if (us < 0 || us > RECORD_MAX_US)
            __builtin_trap();
        if (frames_in(us, frame_rate{RATE_MAX}) < 1 || time_motion(us).whole < 0)
            __builtin_trap();
        progress_text(int64_t(size), frames_in(us, frame_rate{60000, 1001}), us + 1);
    } else if (us != -1) {
        __builtin_trap();
    }
    uint32_t rgb = 0x1000000;
    if (parse_colour(bytes, rgb)) {
        // A colour taken is one of 24 bits, and written as hex it is taken as that colour.
        char hex[8];
        snprintf(hex, sizeof hex, "%06x", unsigned(rgb));
        uint32_t again = 0x1000000;
        if (rgb > 0xffffff || !parse_colour(hex, again) || again != rgb)
            __builtin_trap();
    } else if (rgb != 0x1000000) {
        __builtin_trap(); // a refusal leaves it as it was
    }
    return 0;
}
