// demo-assets make: checks everything it is given, then writes a show's files into a folder,
// each whole or not at all. Called by main (demo_assets.cpp); the drawing is draw.cpp's.
#include "assets.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// mkdir -p.
bool make_folder(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    return is_folder(dir);
}

// The file whole or not at all: written under a temporary name in the same folder, then renamed
// over the target.
template <class Write> bool write_whole(const std::string& path, Write write) {
    const size_t slash = path.rfind('/');
    std::string tmp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0)
        return false;
    close(fd);
    // mkstemp makes the file for its owner alone; it gets the mode a new file would have.
    const mode_t mask = umask(0);
    umask(mask);
    const bool ok = write(tmp) && chmod(tmp.c_str(), 0666 & ~mask) == 0 &&
                    rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

bool read_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return bool(out);
}

// Whether the font opens at the caption size, as demo opens it.
bool opens_at_28(const std::string& path) {
    TTF_Font* font = TTF_OpenFont(path.c_str(), 28);
    if (font != nullptr)
        TTF_CloseFont(font);
    return font != nullptr;
}

// captions.txt's text: a line each. demo drops empty lines at the end, so a blank caption
// there is written as a space, which is blank too.
std::string caption_lines(const std::vector<std::string>& captions) {
    std::string text;
    bool text_after = false;
    for (size_t i = captions.size(); i-- > 0;) {
        const bool empty = captions[i].empty();
        text = (empty && !text_after ? " " : captions[i]) + "\n" + text;
        text_after = text_after || !empty;
    }
    return text;
}

} // namespace

int make(int argc, char** argv) {
    std::string letters, font = DEMO_LETTER_FONT, logo, caption_font = DEMO_CAPTION_FONT, dir;
    std::vector<std::string> captions;
    bool have_letters = false, force = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& to) {
            if (i + 1 >= argc)
                return false;
            to = argv[++i];
            return true;
        };
        if (a == "--letters") {
            if (!value(letters))
                return usage();
            have_letters = true;
        } else if (a == "--font" || a == "--logo" || a == "--caption-font") {
            if (!value(a == "--font" ? font : a == "--logo" ? logo : caption_font))
                return usage();
        } else if (a == "--caption") {
            captions.emplace_back();
            if (!value(captions.back()))
                return usage();
        } else if (a == "--force") {
            force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else if (dir.empty()) {
            dir = a;
        } else {
            return usage();
        }
    }
    if (!have_letters || dir.empty())
        return usage();

    // Everything is checked before anything is written.
    std::vector<uint32_t> points;
    if (!decode_utf8(letters, points))
        return fail("--letters " + quoted(letters) + " is not UTF-8 text");
    if (points.size() != 5)
        return fail("--letters needs five characters, and " + quoted(letters) + " has " +
                    std::to_string(points.size()));
    if (captions.size() > CAPTION_LINES)
        return fail("--caption may be given up to 8 times, for keys 2 to 9");
    for (const std::string& c : captions) {
        if (c.find_first_of("\r\n") != std::string::npos)
            return fail("--caption number " + std::to_string(&c - &captions[0] + 1) +
                        " holds a line break; give each line a --caption of its own");
        std::vector<std::string> one;
        const std::string wrong = parse_captions(c, one); // "line 1 is ..."
        if (!wrong.empty())
            return fail("--caption " + quoted(c) + wrong.substr(6));
    }
    const std::string caption_text = caption_lines(captions);
    std::vector<uint16_t> text;
    TTF_Font* letter_font = TTF_OpenFont(font.c_str(), 40);
    if (letter_font == nullptr)
        return fail(font + " does not open as a font");
    for (size_t i = 0; i < 5; ++i) {
        const uint32_t cp = points[i];
        if (cp > 0xffff || TTF_GlyphIsProvided(letter_font, Uint16(cp)) == 0) {
            TTF_CloseFont(letter_font);
            char hex[16];
            snprintf(hex, sizeof hex, "U+%04X", unsigned(cp));
            return fail(font + " has no glyph for character " + std::to_string(i + 1) + " of " +
                        quoted(letters) + " (" + hex + ")");
        }
        text.push_back(Uint16(cp));
    }
    TTF_CloseFont(letter_font);
    if (!opens_at_28(caption_font))
        return fail(caption_font + " does not open as a font at size 28");
    std::string font_bytes;
    if (!read_file(caption_font, font_bytes))
        return fail("cannot read " + caption_font);

    rgba_image v;
    if (logo.empty()) {
        v = draw_sample_logo();
    } else {
        SDL_Surface* image = IMG_Load(logo.c_str());
        if (image == nullptr)
            return fail(logo + " is not an image SDL_image can read");
        v = onto_black(image);
        SDL_FreeSurface(image);
        if (v.w == 0)
            return fail("cannot convert " + logo);
    }
    rgba_image strip;
    const std::string trouble = draw_letter_strip(font, text, strip);
    if (!trouble.empty())
        return fail(trouble);

    if (!make_folder(dir))
        return fail("cannot make the folder " + dir);
    std::vector<std::string> names = {"vcr.ttf", "v.png", "letters.png"};
    if (!captions.empty())
        names.push_back("captions.txt");
    if (!force)
        for (const std::string& name : names)
            if (exists(dir + "/" + name))
                return fail(dir + "/" + name + " exists; give --force to replace it");
    const bool written =
        write_whole(dir + "/vcr.ttf",
                    [&](const std::string& p) { return write_file(p, font_bytes); }) &&
        write_whole(dir + "/v.png", [&](const std::string& p) { return write_png(p, v); }) &&
        write_whole(dir + "/letters.png",
                    [&](const std::string& p) { return write_png(p, strip); }) &&
        (captions.empty() || write_whole(dir + "/captions.txt", [&](const std::string& p) {
             return write_file(p, caption_text);
         }));
    if (!written)
        return fail("cannot write into " + dir);
    return 0;
}
