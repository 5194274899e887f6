// libFuzzer target: a logo file as make reads it, through the header gate and GdkPixbuf's
// loaders, in this process (make decodes in a child process bounded in memory and time, whose
// coverage the fuzzer would not see). Each input is written to a file of its own, as make is
// given one.
#include "assets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string input_file() {
    const char* dir = getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/image_fuzz." +
           std::to_string(getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = input_file();
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    const bool written = fwrite(data, 1, size, out) == size;
    if (fclose(out) != 0 || !written)
        return 0;
    rgba_image logo;
    std::string note;
    const std::string wrong = decode_logo(path, LOGO_BOX, logo, note);
    // A logo read has pixels, and one refused has none.
    if (wrong.empty() != (logo.w > 0))
        __builtin_trap();
    unlink(path.c_str());
    return 0;
}
