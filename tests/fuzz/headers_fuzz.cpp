// libFuzzer target: the image headers read before any decoder, and the cut-short check.
#include "assets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const image_header head = read_header(bytes);
    too_large(head.w, head.h);
    cut_short(bytes);
    return 0;
}
