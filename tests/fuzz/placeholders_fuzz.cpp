// libFuzzer target: a caption's placeholders, worked out at moments the input also picks.
#include "show.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first 16 bytes, when there are so many, pick the moments: how long after the
    // selection, and the wall clock's time then.
    int64_t later = 0, wall = 0;
    if (size >= 16) {
        memcpy(&later, data, 8);
        memcpy(&wall, data + 8, 8);
        data += 16;
        size -= 16;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const caption_moment selected = {1000, time_t(wall % (int64_t(1) << 40))};
    const caption_moment now = {selected.ms + later % (int64_t(1) << 40),
                                selected.wall + time_t(later % (int64_t(1) << 40) / 1000)};
    has_placeholders(text);
    expand_placeholders(text, selected, now);
    widest_placeholders(text);
    near_placeholders(text);
    time_left(long(later));
    return 0;
}
