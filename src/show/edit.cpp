// A change to one caption of a show's captions.txt, as demo-remote serve saves it: the file's
// other lines, their line ends and its encoding (UTF-8, with or without a byte-order mark, or
// UTF-16 with one) kept as they were, and the result read back through the captions reader.
#include "show.h"

#include <utf8proc.h>

namespace {

// The text in UTF-16, little or big endian, after its byte-order mark; the text is valid UTF-8.
std::string utf16_of(const std::string& text, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](unsigned u) {
        const char hi = char(u >> 8), lo = char(u & 0xff);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = utf8proc_ssize_t(text.size());
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p + at, size - at, &cp);
        if (n <= 0)
            break;
        at += n;
        if (cp >= 0x10000) {
            unit(0xD800u + (unsigned(cp - 0x10000) >> 10));
            unit(0xDC00u + (unsigned(cp - 0x10000) & 0x3ff));
        } else {
            unit(unsigned(cp));
        }
    }
    return out;
}

bool is_utf8(const std::string& s) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    const auto size = utf8proc_ssize_t(s.size());
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p + at, size - at, &cp);
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

} // namespace

std::string set_caption(const std::string& before, bool present, int key, const std::string& text,
                        std::string& after) {
    after.clear();
    if (key < 2 || key > 1 + int(CAPTION_LINES))
        return key == 1 ? "key 1 is the blank caption, which has no text"
                        : "there is no key " + std::to_string(key) + ": the keys are 1 to 9";
    if (!is_utf8(text))
        return "the text is not UTF-8";
    if (text.find_first_of("\r\n") != std::string::npos)
        return "a caption is one line";
    std::string bytes;
    if (present) {
        bytes = before;
    } else {
        // A show without its own file shows the built-in captions on keys 2 to 5: they stay.
        for (int n = 1; n < 5; ++n)
            bytes += std::string(msgs[n]) + "\n";
    }
    enum { utf8, utf8_bom, utf16_le, utf16_be } kind = utf8;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        kind = utf8_bom;
    else if (bytes.compare(0, 2, "\xFF\xFE") == 0)
        kind = utf16_le;
    else if (bytes.compare(0, 2, "\xFE\xFF") == 0)
        kind = utf16_be;
    const std::string undecoded = decode_text(bytes);
    if (!undecoded.empty())
        return "captions.txt is " + undecoded;
    // Each line with its own end: "\r\n", "\n", or "" for a last line that has none.
    struct line {
        std::string text, end;
    };
    std::vector<line> lines;
    for (size_t start = 0; start < bytes.size();) {
        const size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        const bool cr = nl > start && bytes[nl - 1] == '\r';
        lines.push_back({bytes.substr(start, nl - start - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        start = nl + 1;
    }
    // New lines end as the file's first line does.
    const std::string eol = !lines.empty() && lines[0].end == "\r\n" ? "\r\n" : "\n";
    const size_t at = size_t(key - 2);
    while (lines.size() <= at) {
        if (!lines.empty() && lines.back().end.empty())
            lines.back().end = eol;
        lines.push_back({"", eol});
    }
    // An empty text would be an empty line, which at the end of the file is no line at all:
    // a blank caption is a space, and its key stays one to switch to.
    lines[at].text = text.empty() ? " " : text;
    std::string joined;
    for (const line& l : lines)
        joined += l.text + l.end;
    switch (kind) {
    case utf8:
        after = joined;
        break;
    case utf8_bom:
        after = "\xEF\xBB\xBF" + joined;
        break;
    case utf16_le:
    case utf16_be:
        after = utf16_of(joined, kind == utf16_be);
        break;
    }
    if (after.size() > CAPTION_FILE_MAX) {
        after.clear();
        return "captions.txt would be larger than 64 KiB";
    }
    std::vector<std::string> read;
    const std::string wrong = parse_captions(after, read);
    if (!wrong.empty()) {
        after.clear();
        return "captions.txt would be refused: " + wrong;
    }
    return "";
}
