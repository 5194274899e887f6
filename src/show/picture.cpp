// What an image file's own header says, read before any decoder sees it: its kind, the size it
// declares, whether the header is one its kind can have, and whether the file ends before its
// image does; and the gate a show's images pass before SDL_image sees a byte of them. demo,
// demo-record and demo-assets check come through the gate; demo-assets make asks the header
// first, so that no file makes a decoder allocate for pixels that are not there. Only bytes
// that are there are read.
#include "show.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A GIF's blocks, read one after another by their own lengths, to its trailer: whether they
// run out before it, and whether a byte between them begins no block at all; and the largest
// extent of its images (left plus width, top plus height), which its decoders make room for
// whatever the screen says.
struct gif_walk {
    bool cut = false;
    size_t stray = 0; // where a byte that begins no block is, or 0
    bool empty_frame = false;
    int code_size = 0;         // an image's LZW code size that no GIF has (0 or past 11), or 0
    bool control_size = false; // a graphic control extension whose block is not 4 bytes
    int images = 0;
    int64_t w = 0, h = 0;
};

gif_walk walk_gif(const std::string& b) {
    gif_walk walk;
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
            return walk;
        case 0x21: // an extension: its label, then its sub-blocks
            // A graphic control extension's one block is 4 bytes; its decoders take the first
            // block for it whatever it is, and read the next as the rest of it.
            if (at + 2 < b.size() && uint8_t(b[at + 1]) == 0xf9 && uint8_t(b[at + 2]) != 4)
                walk.control_size = true;
            at = sub_blocks(at + 2);
            break;
        case 0x2c: { // an image: its descriptor, its colour table, the code size, its data
            if (at + 10 > b.size()) { // a descriptor cut short
                at = b.size();
                break;
            }
            const int64_t fw = little(b, at + 5, 2), fh = little(b, at + 7, 2);
            walk.empty_frame = walk.empty_frame || fw == 0 || fh == 0;
            walk.w = std::max<int64_t>(walk.w, little(b, at + 1, 2) + fw);
            walk.h = std::max<int64_t>(walk.h, little(b, at + 3, 2) + fh);
            // Codes are 12 bits at most, so the code size that starts them is 11 at most; a
            // decoder given more shifts past its integers and may never end.
            ++walk.images;
            const size_t size_at = at + 10 + table(at + 9);
            const int code_size = size_at < b.size() ? uint8_t(b[size_at]) : 2;
            if (walk.code_size == 0 && (code_size == 0 || code_size > 11))
                walk.code_size = code_size == 0 ? -1 : code_size;
            at = sub_blocks(size_at + 1);
            break;
        }
        default:
            walk.stray = at;
            return walk;
        }
    }
    walk.cut = true;
    return walk;
}

// A TIFF's first image's width and length, from its first directory, read within the file:
// the byte order its first two bytes say, the directory where its header points.
void tiff_size(const std::string& b, image_header& head) {
    const bool le = b[0] == 'I';
    const auto field = [&](size_t at, int n) { return le ? little(b, at, n) : big(b, at, n); };
    const uint32_t dir = field(4, 4);
    if (b.size() < 8 || dir < 8 || uint64_t(dir) + 2 > b.size())
        return;
    const uint32_t entries = field(dir, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = size_t(dir) + 2 + size_t(i) * 12;
        if (at + 12 > b.size())
            break;
        const uint32_t tag = field(at, 2), type = field(at + 2, 2);
        // SHORT or LONG, one value, held in the entry itself.
        const int64_t value = type == 3 ? field(at + 8, 2) : type == 4 ? field(at + 8, 4) : -1;
        if (value < 0 || field(at + 4, 4) != 1)
            continue;
        if (tag == 256)
            head.w = value;
        else if (tag == 257)
            head.h = value;
    }
}

// A PNM's width and height (and for its raw forms, P4 to P6, where its pixels end), from its
// header: the magic, then numbers apart by white space, a # running to the end of its line.
// False when the file ends inside its header.
bool pnm_size(const std::string& b, image_header& head, unsigned __int128& end) {
    size_t at = 2;
    const auto number = [&]() -> int64_t {
        while (at < b.size()) {
            if (b[at] == '#')
                while (at < b.size() && b[at] != '\n' && b[at] != '\r')
                    ++at;
            else if (b[at] == ' ' || b[at] == '\t' || b[at] == '\n' || b[at] == '\r' ||
                     b[at] == '\v' || b[at] == '\f')
                ++at;
            else
                break;
        }
        int64_t v = -1;
        while (at < b.size() && b[at] >= '0' && b[at] <= '9' && v < (int64_t(1) << 40))
            v = (v < 0 ? 0 : v * 10) + (b[at++] - '0');
        return v;
    };
    const char form = b[1];
    const int64_t w = number(), h = number();
    if (w < 0 || h < 0)
        return false;
    head.w = w;
    head.h = h;
    end = 0;
    if (form == '4') {
        end = at + 1 + (unsigned __int128)((w + 7) / 8) * uint64_t(h);
    } else if (form == '5' || form == '6') {
        const int64_t top = number();
        const uint64_t sample = top > 255 ? 2 : 1;
        if (top < 0)
            return false;
        end = at + 1 +
              (unsigned __int128)uint64_t(w) * uint64_t(h) * (sample * (form == '6' ? 3 : 1));
    }
    return true;
}

bool is_pnm(const std::string& b) {
    return b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
           (b[2] == ' ' || b[2] == '\t' || b[2] == '\n' || b[2] == '\r' || b[2] == '#');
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
            const gif_walk walk = walk_gif(b);
            head.w = std::max<int64_t>(little(b, 6, 2), walk.w);
            head.h = std::max<int64_t>(little(b, 8, 2), walk.h);
            if (walk.empty_frame)
                head.damaged = "one of its images has no pixels";
            else if (walk.control_size)
                head.damaged = "its graphic control extension is not the 4 bytes it always is";
            else if (!walk.cut && walk.stray == 0 && walk.images == 0)
                head.damaged = "it holds no image";
            else if (walk.code_size != 0)
                head.damaged = "one of its images has an LZW code size of " +
                               std::to_string(std::max(walk.code_size, 0)) + ", which no GIF has";
            else if (walk.stray != 0)
                head.damaged = "its byte " + std::to_string(walk.stray) + " begins no GIF block";
        }
    } else if (is_pnm(b)) {
        head.kind = "PNM";
        unsigned __int128 end = 0;
        pnm_size(b, head, end);
    } else if (starts(b, "II*\0", 4) || starts(b, "MM\0*", 4)) {
        head.kind = "TIFF";
        tiff_size(b, head);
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
            else if (const uint32_t bits = header == 12 ? little(b, 24, 2) : little(b, 28, 2);
                     b.size() >= 30 && bits != 1 && bits != 4 && bits != 8 && bits != 16 &&
                     bits != 24 && bits != 32)
                head.damaged =
                    "it says it has " + std::to_string(bits) + " bits a pixel, which no BMP has";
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
           " pixels, more than any show needs (images of up to " + std::to_string(IMAGE_SIDE_MAX) +
           " pixels a side and " + std::to_string(IMAGE_PIXELS_MAX / 1000000) +
           " megapixels are read)";
}

// Where a JPEG's image ends: just past the EOI marker that closes it, or 0 when the file ends
// first. Segment by segment from the start, each scan's data to the marker after it (a 0xff in
// the data is followed by 0, a restart marker or fill), so that what follows the image (the video
// a phone's motion photo appends, which may hold markers of its own) is never read as its part.
namespace {
size_t jpeg_end(const std::string& b) {
    size_t at = 2;
    while (at + 2 <= b.size()) {
        if (uint8_t(b[at]) != 0xff)
            return 0; // no marker where one must be
        const uint8_t marker = uint8_t(b[at + 1]);
        if (marker == 0xff) { // fill before a marker
            ++at;
            continue;
        }
        if (marker == 0xd9)
            return at + 2;
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01 || marker == 0xd8) {
            at += 2;
            continue;
        }
        if (at + 4 > b.size())
            return 0;
        at += 2 + big(b, at + 2, 2);
        if (marker != 0xda)
            continue;
        // The scan's entropy-coded data, to the first marker that is not a restart.
        while (true) {
            at = b.find('\xff', at);
            if (at == std::string::npos || at + 1 >= b.size())
                return 0;
            const uint8_t next = uint8_t(b[at + 1]);
            if (next == 0 || (next >= 0xd0 && next <= 0xd7)) {
                at += 2;
                continue;
            }
            if (next == 0xff) { // fill: the marker is the byte after it
                ++at;
                continue;
            }
            break;
        }
    }
    return 0;
}
} // namespace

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
    if (starts(b, "\xff\xd8", 2))
        return jpeg_end(b) == 0;
    if (starts(b, "RIFF", 4)) {
        // A WebP's header gives its length; a file too short to say it is WebP is taken for
        // one cut short when what it has of "WEBP" matches.
        if (b.size() < 12)
            return b.size() > 8 && b.compare(8, b.size() - 8, "WEBP", b.size() - 8) == 0;
        if (b.compare(8, 4, "WEBP") != 0)
            return false;
        if (b.size() < size_t(little(b, 4, 4)) + 8)
            return true;
        // Its chunks, each its name, its length and its bytes padded to even, within the file:
        // a decoder makes room for the length a chunk says.
        for (uint64_t at = 12; at < b.size();) {
            if (at + 8 > b.size())
                return true;
            at += 8 + uint64_t(little(b, size_t(at) + 4, 4));
            at += at & 1;
            if (at > b.size() + 1)
                return true;
        }
        return false;
    }
    if (starts(b, "GIF", 3))
        return walk_gif(b).cut;
    if (is_pnm(b)) {
        image_header head;
        unsigned __int128 end = 0;
        return !pnm_size(b, head, end) || b.size() < end;
    }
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

// The file at path opened to be read, without waiting, so that a FIFO by that name cannot hold
// the program up: its descriptor and what it is, or -1 and why not.
int open_regular_file(const std::string& path, struct stat& st, std::string& why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? "missing" : system_reason(errno);
        return -1;
    }
    if (fstat(fd, &st) != 0)
        why = system_reason(errno);
    else if (!S_ISREG(st.st_mode))
        why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
    if (why.empty())
        return fd;
    close(fd);
    return -1;
}

std::string not_a_regular_file(const std::string& path) {
    struct stat st;
    std::string why;
    const int fd = open_regular_file(path, st, why);
    if (fd >= 0)
        close(fd);
    return why;
}

std::string read_show_image(const std::string& path, std::string& bytes) {
    bytes.clear();
    struct stat st;
    std::string why;
    const int fd = open_regular_file(path, st, why);
    if (fd < 0)
        return why;
    if (st.st_size > SHOW_IMAGE_FILE_MAX)
        why = "larger than " + std::to_string(SHOW_IMAGE_FILE_MAX >> 20) +
              " MB, more than any show's image needs";
    else if (st.st_size == 0)
        why = "empty";
    if (why.empty()) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = n < 0 ? system_reason(errno) : "it shrank while it was read";
                break;
            }
            got += size_t(n);
        }
    }
    close(fd);
    if (!why.empty()) {
        bytes.clear();
        return why;
    }
    why = check_show_image(bytes);
    if (!why.empty())
        bytes.clear();
    return why;
}

std::string check_show_image(const std::string& bytes) {
    const image_header head = read_header(bytes);
    if (head.kind.empty())
        return NOT_AN_IMAGE;
    if (!head.damaged.empty())
        return "a " + head.kind + " file that cannot be read: " + head.damaged;
    if (cut_short(bytes))
        return CUT_SHORT;
    if (head.w <= 0 || head.h <= 0)
        return "a " + head.kind + " file whose header gives no size";
    return too_large(head.w, head.h);
}

bool far_larger_than_drawn(int w, int h, const stage& st) {
    const double box = logo_box(st);
    return double(w) * h > LOGO_FAR_LARGER * box * box;
}
