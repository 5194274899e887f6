// What an image file's own header says, read before any decoder sees it: its kind, the size it
// declares, whether the header is one its kind can have, and whether the file ends before its
// image does. make (decode.cpp) and check (check.cpp) ask here first, so that no file makes a
// decoder allocate for pixels that are not there. Only bytes that are there are read.
#include "assets.h"

#include <cstdint>

namespace {

// A field of n bytes at at, or 0 past the end.
uint32_t little(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | (at + size_t(i) < b.size() ? uint8_t(b[at + size_t(i)]) : 0);
    return v;
}

uint32_t big(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | (at + size_t(i) < b.size() ? uint8_t(b[at + size_t(i)]) : 0);
    return v;
}

bool starts(const std::string& b, const char* sig, size_t n) {
    return b.size() >= n && b.compare(0, n, sig, n) == 0;
}

// The BMP headers there are, by the size each says it has.
bool bmp_header_size(uint32_t n) {
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (n == known)
            return true;
    return false;
}

// Where a BMP's pixels end, when its rows are stored plain (not run-length encoded): its
// pixels' offset, and the rows of its height, each padded to four bytes. 0 when its rows are
// compressed and so of no length the header gives.
unsigned __int128 bmp_pixels_end(const std::string& b) {
    const uint32_t header = little(b, 14, 4);
    const uint32_t compression = header >= 40 ? little(b, 30, 4) : 0;
    if (compression != 0 && compression != 3 && compression != 6)
        return 0;
    const uint32_t bits = header == 12 ? little(b, 24, 2) : little(b, 28, 2);
    const auto row =
        (unsigned __int128)((uint64_t(bits) * uint64_t(little(b, 18, header == 12 ? 2 : 4)) + 31) /
                            32 * 4);
    int64_t h = header == 12 ? int64_t(little(b, 20, 2)) : int64_t(int32_t(little(b, 22, 4)));
    h = h < 0 ? -h : h;
    return little(b, 10, 4) + row * (unsigned __int128)(h);
}

// A GIF is cut short when its blocks, read one after another by their own lengths, run out
// before its trailer. Bytes that are no block are left to the decoder to judge.
bool gif_cut_short(const std::string& b) {
    const auto table = [&](size_t packed_at) {
        const uint8_t packed = packed_at < b.size() ? uint8_t(b[packed_at]) : 0;
        return packed & 0x80 ? size_t(3) << ((packed & 7) + 1) : 0;
    };
    // Sub-blocks, each its length and its bytes, to the empty one that ends them; past the end
    // when they do not end.
    const auto sub_blocks = [&](size_t at) {
        while (at < b.size()) {
            const size_t n = uint8_t(b[at]);
            ++at;
            if (n == 0)
                return at;
            at += n;
        }
        return b.size() + 1;
    };
    size_t at = 13 + table(10); // the header and the screen's descriptor, and its colour table
    while (at < b.size()) {
        switch (uint8_t(b[at])) {
        case 0x3b: // the trailer
            return false;
        case 0x21: // an extension: its label, then its sub-blocks
            at = sub_blocks(at + 2);
            break;
        case 0x2c: // an image: its descriptor, its colour table, the code size, its data
            at = sub_blocks(at + 10 + table(at + 9) + 1);
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

image_header read_header(const std::string& b) {
    image_header head;
    if (starts(b, "\x89PNG\r\n\x1a\n", 8)) {
        head.kind = "PNG";
        if (b.size() >= 24 && b.compare(12, 4, "IHDR") == 0) {
            head.w = big(b, 16, 4);
            head.h = big(b, 20, 4);
        }
    } else if (starts(b, "GIF87a", 6) || starts(b, "GIF89a", 6)) {
        head.kind = "GIF";
        if (b.size() >= 10) {
            head.w = little(b, 6, 2);
            head.h = little(b, 8, 2);
        }
    } else if (starts(b, "\xff\xd8", 2)) {
        head.kind = "JPEG";
        // Segment after segment to the frame's header, which gives its height and width.
        for (size_t at = 2; at + 4 <= b.size() && uint8_t(b[at]) == 0xff;) {
            const uint8_t marker = uint8_t(b[at + 1]);
            if (marker == 0xff) { // padding before a marker
                ++at;
                continue;
            }
            if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) { // no length of their own
                at += 2;
                continue;
            }
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 &&
                               marker != 0xc8 && marker != 0xcc;
            if (frame && at + 9 <= b.size()) {
                head.h = big(b, at + 5, 2);
                head.w = big(b, at + 7, 2);
                break;
            }
            if (marker == 0xda) // the scan: the frame's header came before it, if at all
                break;
            at += 2 + big(b, at + 2, 2);
        }
    } else if (starts(b, "RIFF", 4) && b.size() >= 12 && b.compare(8, 4, "WEBP") == 0) {
        head.kind = "WebP";
        if (b.size() >= 30 && b.compare(12, 4, "VP8X") == 0) {
            head.w = 1 + int64_t(little(b, 24, 3));
            head.h = 1 + int64_t(little(b, 27, 3));
        } else if (b.size() >= 30 && b.compare(12, 4, "VP8 ") == 0) {
            head.w = little(b, 26, 2) & 0x3fff;
            head.h = little(b, 28, 2) & 0x3fff;
        } else if (b.size() >= 25 && b.compare(12, 4, "VP8L") == 0) {
            const uint32_t bits = little(b, 21, 4);
            head.w = 1 + int64_t(bits & 0x3fff);
            head.h = 1 + int64_t(bits >> 14 & 0x3fff);
        }
    } else if (starts(b, "BM", 2)) {
        head.kind = "BMP";
        if (b.size() >= 18) {
            const uint32_t header = little(b, 14, 4);
            if (!bmp_header_size(header)) {
                head.damaged = "its header says it is " + std::to_string(header) +
                               " bytes long, which no BMP header is";
                return head;
            }
            head.w = header == 12 ? int64_t(little(b, 18, 2)) : int64_t(int32_t(little(b, 18, 4)));
            const int64_t h =
                header == 12 ? int64_t(little(b, 20, 2)) : int64_t(int32_t(little(b, 22, 4)));
            head.h = h < 0 ? -h : h;
            if (b.size() >= 14 + size_t(header) && (head.w <= 0 || head.h == 0))
                head.damaged = "its header declares no pixels";
            else if (b.size() >= 14 + size_t(header) && little(b, 10, 4) < 14 + header)
                head.damaged = "its pixels would begin inside its header";
            else if (const uint32_t colours = header >= 40 ? little(b, 46, 4) : 0;
                     b.size() >= 50 && 14 + header + uint64_t(colours) * 4 > b.size())
                head.damaged = "its palette is said to hold " + std::to_string(colours) +
                               " colours, more than the file has room for";
        }
    }
    return head;
}

std::string too_large(int64_t w, int64_t h) {
    if (w <= IMAGE_SIDE_MAX && h <= IMAGE_SIDE_MAX && w * h <= IMAGE_PIXELS_MAX)
        return "";
    return "declares " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, more than any logo needs (this tool reads images of up to " +
           std::to_string(IMAGE_SIDE_MAX) + " pixels a side and " +
           std::to_string(IMAGE_PIXELS_MAX / 1000000) + " megapixels)";
}

// Each format says where it ends, and its decoders make do without the rest: JPEG's fills it in
// grey, WebP's too, and a PNG's rows missing are never drawn.
bool cut_short(const std::string& b) {
    if (starts(b, "\x89PNG\r\n\x1a\n", 8)) {
        // Chunk after chunk, to the IEND that closes every PNG.
        for (size_t at = 8; at + 8 <= b.size();) {
            if (b.compare(at + 4, 4, "IEND") == 0)
                return at + 12 > b.size(); // its length, type and CRC whole
            at += 12 + size_t(big(b, at, 4));
        }
        return true;
    }
    if (starts(b, "\xff\xd8", 2)) {
        // The image ends at the EOI marker after its last scan; a scan's data never holds it,
        // since a 0xff there is always followed by 0.
        const size_t scan = b.rfind("\xff\xda", std::string::npos, 2);
        return scan == std::string::npos || b.find("\xff\xd9", scan, 2) == std::string::npos;
    }
    if (starts(b, "RIFF", 4)) {
        // A WebP's header gives its length; a file too short to say it is WebP is taken for
        // one cut short when what it has of "WEBP" matches.
        if (b.size() < 12)
            return b.size() > 8 && b.compare(8, b.size() - 8, "WEBP", b.size() - 8) == 0;
        return b.compare(8, 4, "WEBP") == 0 && b.size() < size_t(little(b, 4, 4)) + 8;
    }
    if (starts(b, "GIF", 3))
        return gif_cut_short(b);
    if (starts(b, "BM", 2)) {
        // The length the file header gives, and where its rows end, by its own numbers: its
        // pixels' offset and its rows of the width and depth it declares.
        if (b.size() < 18 || b.size() < 14 + size_t(little(b, 14, 4)))
            return true;
        const uint32_t declared = little(b, 2, 4);
        return b.size() < declared || b.size() < bmp_pixels_end(b);
    }
    return false;
}
