// libFuzzer target: captions.txt's bytes as demo and check read them, each caption's white
// space as it is laid out, and each caption laid out as demo lays out one SDL_ttf cannot draw
// (Pango, with the sample's font first), at the size of the window and at the widest that a
// window may be.
#include "show.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    const std::string wrong =
        parse_captions(std::string(reinterpret_cast<const char*>(data), size), lines);
    // A refusal has no captions; captions are what a file of eight lines at most can hold.
    if (!wrong.empty() && !lines.empty())
        __builtin_trap();
    if (lines.size() > CAPTION_LINES)
        __builtin_trap();
    static typesetter setter(DEMO_CAPTION_FONT);
    if (!setter.ready())
        __builtin_trap();
    for (const std::string& written : lines) {
        // White space as one space: never longer, the same done twice, and blank alike.
        const std::string line = caption_spacing(written);
        if (line.size() > written.size() || caption_spacing(line) != line ||
            blank_caption(line) != blank_caption(written))
            __builtin_trap();
        if (blank_caption(line))
            continue;
        needs_shaping(line);
        for (const stage st : {stage(), stage{5184, 2160}}) {
            const double px = setter.size_for(line, st);
            const caption_art art = setter.set(line, st, st.h - st.px(50), px);
            // On three lines at most, never wider than the window, and a picture no larger than
            // what it says.
            if (art.lines > CAPTION_LINES_MAX || art.w > st.w ||
                art.pixels.size() != size_t(art.w) * size_t(art.h))
                __builtin_trap();
        }
    }
    return 0;
}
