// libFuzzer target: captions.txt's bytes as demo and check read them.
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
    for (const std::string& line : lines)
        blank_caption(line);
    return 0;
}
