// libpng writer behind write_png (png_write.h).
#include "png_write.h"

#include <png.h>

#include <cstdio>

bool write_png(const std::string& path, const rgba_image& img) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    // A libpng error in the calls below jumps back here with a nonzero value, so the cleanup still
    // runs.
    if (ok && setjmp(png_jmpbuf(png)) != 0)
        ok = false;
    else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed without padding: at width 270, row 2 starts at byte 2160.
        for (int y = 0; y < img.h; ++y)
            png_write_row(png, &img.px[size_t(y) * img.w * 4]);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even after a failure; its flush can fail too.
    return fclose(f) == 0 && ok;
}
