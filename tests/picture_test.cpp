// The image headers read before any decoder, and the gate a show's images pass: BMP's header
// versions, bit fields, row padding and top-down rows; a JPEG's tables before its frame; a GIF's
// frames against its screen; a TIFF's first image; and the file kinds the gate refuses.
#include "show.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char(v >> (8 * i) & 0xff);
    return s;
}

std::string be(uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += char(v >> (8 * i) & 0xff);
    return s;
}

// A BMP of w x h (h < 0: top-down) at bits a pixel, with a header of header bytes (40 or more)
// and the compression given, its pixels' rows each padded to four bytes, less cut bytes.
std::string bmp(int w, int h, int bits, uint32_t header = 40, uint32_t compression = 0,
                size_t cut = 0) {
    std::string info = le(header, 4) + le(uint32_t(w), 4) + le(uint32_t(h), 4) + le(1, 2) +
                       le(bits, 2) + le(compression, 4) + std::string(20, '\0');
    info.resize(header, '\0');
    const size_t row = (size_t(bits) * size_t(w) + 31) / 32 * 4;
    const size_t rows = size_t(h < 0 ? -h : h);
    std::string pixels(row * rows, '\x40');
    const size_t offset = 14 + header;
    std::string file =
        "BM" + le(offset + pixels.size(), 4) + le(0, 4) + le(offset, 4) + info + pixels;
    file.resize(file.size() - cut);
    return file;
}

// A baseline JPEG's start: SOI, the segments given, then a frame header of w x h.
std::string jpeg(const std::string& before, int w, int h) {
    const std::string frame =
        "\xff\xc0" + be(11, 2) + "\x08" + be(h, 2) + be(w, 2) + std::string("\x01\x01\x11\0", 4);
    return "\xff\xd8" + before + frame + "\xff\xda" + be(8, 2) +
           std::string("\x01\x01\0\0\x3f\0", 6) + "\x12\x34\xff\xd9";
}

// A WebP of one unknown chunk of n bytes, its pad byte and cut more bytes left off the end.
std::string webp(uint32_t n, size_t cut) {
    std::string chunk = "ABCD" + le(n, 4) + std::string(n + (n & 1), 'x');
    chunk.resize(chunk.size() - (n & 1) - cut);
    return "RIFF" + le(4 + chunk.size(), 4) + "WEBP" + chunk;
}

} // namespace

TEST(Picture, TheSizeAndTheShapeEachHeaderDeclares) {
    // Shorter than plain rows would be, and whole by its own file size.
    std::string rle = bmp(3, 2, 8, 40, 1, 4);
    rle.replace(2, 4, le(rle.size(), 4));
    const std::string huffman = "\xff\xc4" + be(5, 2) + std::string("\0\x01\x02", 3); // no frame
    // A scan's header and data with a 0xff stuffed: the marker of a scan, and its data.
    const std::string scan = "\xff\xda" + be(8, 2) + std::string("\x01\x01\0\0\x3f\0", 6) +
                             std::string("\x12\xff\0\x34", 4);
    const struct {
        const char* what;
        std::string bytes;
        int64_t w, h;
        bool damaged, cut;
    } cases[] = {
        {"a BMP with a version 4 header", bmp(3, 2, 24, 108), 3, 2, false, false},
        {"a BMP with a version 5 header", bmp(3, 2, 24, 124), 3, 2, false, false},
        {"a BMP of bit fields, plain rows", bmp(3, 2, 32, 40, 3), 3, 2, false, false},
        {"the same cut by a byte", bmp(3, 2, 32, 40, 3, 1), 3, 2, false, true},
        // 3 pixels at 24 bits: 9 bytes a row and 3 of padding. A file without the last row's
        // padding is cut short, by less than the padding.
        {"a BMP whose last row lacks its padding", bmp(3, 2, 24, 40, 0, 2), 3, 2, false, true},
        {"a top-down BMP", bmp(3, -2, 24), 3, 2, false, false},
        {"a top-down BMP cut short", bmp(3, -2, 24, 40, 0, 12), 3, 2, false, true},
        {"a run-length BMP, whose rows have no length", rle, 3, 2, false, false},
        {"a BMP of 2 bits a pixel", bmp(3, 2, 2), 3, 2, true, false},
        {"a BMP of 4 bits a pixel", bmp(3, 2, 4), 3, 2, false, false},
        // A WebP whose last chunk is of odd length: its pad byte may be left off, not more.
        {"a WebP whose last chunk lacks its pad", webp(5, 0), 0, 0, false, false},
        {"a WebP whose last chunk lacks a byte more", webp(5, 1), 0, 0, false, true},
        {"a JPEG whose table comes before its frame", jpeg(huffman, 320, 200), 320, 200, false,
         false},
        {"a JPEG with its frame first", jpeg("", 64, 48), 64, 48, false, false},
        // What follows the image is not its part: a motion photo's video, markers and all.
        {"a JPEG followed by a scan of another's and no end", jpeg("", 64, 48) + scan + "\x55", 64,
         48, false, false},
        {"a JPEG without its end", jpeg("", 64, 48).substr(0, 27), 64, 48, false, true},
        {"a JPEG cut in its scan's header", jpeg("", 64, 48).substr(0, 22), 64, 48, false, true},
        {"a progressive JPEG, its second scan after a table",
         jpeg("", 64, 48).substr(0, 27) + huffman + scan + "\xff\xd9", 64, 48, false, false},
        {"the same without its end", jpeg("", 64, 48).substr(0, 27) + huffman + scan, 64, 48, false,
         true},
        {"a scan with stuffed bytes, a restart and fill",
         jpeg("", 64, 48).substr(0, 27) + std::string("\xff\0\x01\xff\xd0\x02\xff\xff\xd9", 9), 64,
         48, false, false},
        {"a TIFF, big-endian",
         std::string("MM\0*", 4) + be(8, 4) + be(2, 2) + be(256, 2) + be(3, 2) + be(1, 4) +
             be(700, 2) + be(0, 2) + be(257, 2) + be(4, 2) + be(1, 4) + be(90000, 4) + be(0, 4),
         700, 90000, false, false},
        {"a TIFF whose directory lies past its end", std::string("II*\0", 4) + le(4096, 4), 0, 0,
         false, false},
        {"a PNM with a comment", "P6\n# made by hand\n3 2\n255\n" + std::string(18, 'x'), 3, 2,
         false, false},
        {"the same cut by a byte", "P6\n3 2\n255\n" + std::string(17, 'x'), 3, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const image_header head = read_header(c.bytes);
        EXPECT_EQ(head.w, c.w);
        EXPECT_EQ(head.h, c.h);
        EXPECT_EQ(!head.damaged.empty(), c.damaged) << head.damaged;
        EXPECT_EQ(cut_short(c.bytes), c.cut);
    }
}

TEST(Picture, AGifsSizeIsItsLargestFrameAndEveryBlockIsOne) {
    const std::string screen = "GIF89a" + le(10, 2) + le(10, 2) + std::string("\0\0\0", 3);
    const std::string control("!\xf9\x04\x00\x00\x00\x00\x00", 8); // a graphic control extension
    const auto frame = [](int x, int y, int w, int h, char code_size = 2) {
        return "," + le(x, 2) + le(y, 2) + le(w, 2) + le(h, 2) + std::string(1, '\0') +
               std::string(1, code_size) + std::string(1, '\0');
    };
    const struct {
        const char* what;
        std::string bytes;
        int64_t w, h;
        const char* damaged;
        bool cut;
    } cases[] = {
        {"a frame within its screen", screen + frame(0, 0, 10, 10) + ";", 10, 10, "", false},
        {"a frame past its screen", screen + frame(5, 2, 16000, 3) + ";", 16005, 10, "", false},
        {"the largest of two", screen + frame(0, 0, 4, 30) + frame(20, 0, 2, 2) + ";", 22, 30, "",
         false},
        {"a frame of no pixels", screen + frame(0, 0, 0, 5) + ";", 10, 10,
         "one of its images has no pixels", false},
        {"a stray byte", screen + "\x01" + frame(0, 0, 1, 1) + ";", 10, 10,
         "its byte 13 begins no GIF block", false},
        // LZW codes are 12 bits at most: a code size of 11 at most starts them.
        {"a code size of 11", screen + frame(0, 0, 1, 1, 11) + ";", 10, 10, "", false},
        {"a code size of 12", screen + frame(0, 0, 1, 1, 12) + ";", 10, 10,
         "one of its images has an LZW code size of 12, which no GIF has", false},
        {"a code size of 0", screen + frame(0, 0, 1, 1, 0) + ";", 10, 10,
         "one of its images has an LZW code size of 0, which no GIF has", false},
        {"no image at all", screen + control + ";", 10, 10, "it holds no image", false},
        {"a control extension of no bytes", screen + std::string("!\xf9\x00;", 4), 10, 10,
         "its graphic control extension is not the 4 bytes it always is", false},
        {"one of 4 bytes before a frame", screen + control + frame(0, 0, 1, 1) + ";", 10, 10, "",
         false},
        {"one of 5 bytes",
         screen + std::string("!\xf9\x05\0\0\0\0\0\0", 9) + frame(0, 0, 1, 1) + ";", 10, 10,
         "its graphic control extension is not the 4 bytes it always is", false},
        {"a descriptor cut short", screen + ",\x00\x00", 10, 10, "", true},
        {"an extension running off the end", screen + "!\xf9\x04", 10, 10, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const image_header head = read_header(c.bytes);
        EXPECT_EQ(head.kind, "GIF");
        EXPECT_EQ(head.w, c.w);
        EXPECT_EQ(head.h, c.h);
        EXPECT_EQ(head.damaged, c.damaged);
        EXPECT_EQ(cut_short(c.bytes), c.cut);
    }
}

// The limits at their value and one past, and what the gate says of each kind of refusal.
TEST(Picture, TheGateTakesWhatDemoCanDecodeAndSaysWhyNot) {
    const auto gif = [](int w, int h) {
        // The screen, and one pixel's image.
        return "GIF89a" + le(w, 2) + le(h, 2) + std::string("\0\0\0", 3) + "," + le(0, 2) +
               le(0, 2) + le(1, 2) + le(1, 2) + std::string("\0\x02\x00", 3) + ";";
    };
    EXPECT_EQ(check_show_image(gif(16383, 16)), "");
    EXPECT_EQ(check_show_image(gif(16384, 16)),
              "declares 16384 x 16 pixels, more than any show needs (images of up to 16383 "
              "pixels a side and 40 megapixels are read)");
    EXPECT_EQ(check_show_image(gif(8000, 5000)), "");
    EXPECT_NE(check_show_image(gif(8001, 5000)), "");
    EXPECT_EQ(check_show_image("not an image at all"), NOT_AN_IMAGE);
    EXPECT_EQ(check_show_image(std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff \0", 18)),
              NOT_AN_IMAGE)
        << "a TGA, which has no header to check";
    EXPECT_EQ(check_show_image(bmp(3, 2, 24, 40, 0, 1)), CUT_SHORT);
    EXPECT_EQ(check_show_image(std::string("II*\0", 4) + le(4096, 4)),
              "a TIFF file whose header gives no size");
    // A TIFF's ImageWidth entry of two values is no size.
    EXPECT_EQ(check_show_image(std::string("II*\0", 4) + le(8, 4) + le(2, 2) + le(256, 2) +
                               le(3, 2) + le(2, 4) + le(700, 4) + le(257, 2) + le(3, 2) + le(1, 4) +
                               le(90, 4) + le(0, 4)),
              "a TIFF file whose header gives no size");
    // Drawn far smaller than it is: past 1360 a side at 640 x 480.
    EXPECT_FALSE(far_larger_than_drawn(1360, 1360, stage()));
    EXPECT_TRUE(far_larger_than_drawn(1361, 1360, stage()));
    EXPECT_EQ(check_show_image(bmp(2, 2, 1056)),
              "a BMP file that cannot be read: it says it has 1056 bits a pixel, which no BMP has");
}
