// demo-assets check: opens a show's files as demo will and prints what it finds. Called by main
// (demo_assets.cpp).
#include "assets.h"

#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

struct findings {
    std::string demo_line; // the first line demo would print and stop with, if any
    void ok(const std::string& file, const std::string& what) {
        printf("%s: %s\n", file.c_str(), what.c_str());
    }
    void warn(const std::string& file, const std::string& what) {
        printf("%s: warning: %s\n", file.c_str(), what.c_str());
    }
    void error(const std::string& file, const std::string& what, const std::string& line) {
        printf("%s: error: %s\n", file.c_str(), what.c_str());
        if (demo_line.empty())
            demo_line = line;
    }
};

// Why a file cannot be taken at all, or "".
std::string missing_or_odd(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return "missing";
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "a folder, not a file";
    const std::string why = unreadable(path); // a link that leads nowhere, permission denied
    if (!why.empty())
        return why;
    if (st.st_size == 0)
        return "empty";
    return "";
}

// The caption font, open at size 28 for the captions' check; null when demo cannot open it.
TTF_Font* check_font(const std::string& dir, findings& f) {
    const std::string name = "vcr.ttf", path = dir + "/" + name;
    const std::string odd = missing_or_odd(path);
    if (!odd.empty()) {
        f.error(name, odd, "cannot open vcr.ttf");
        return nullptr;
    }
    TTF_Font* font = TTF_OpenFont(path.c_str(), 28);
    if (font == nullptr) {
        f.error(name, "does not open as a font at size 28", "cannot open vcr.ttf");
        return nullptr;
    }
    const char* family = TTF_FontFaceFamilyName(font);
    const char* style = TTF_FontFaceStyleName(font);
    std::string face = family != nullptr ? family : "a font";
    if (style != nullptr)
        face += std::string(" ") + style;
    f.ok(name, "opens at size 28 (" + face + ")");
    return font;
}

// The characters of a caption that the font has no glyph for, each once; SDL_ttf draws
// characters past U+FFFF as boxes too.
std::string lacking_glyphs(TTF_Font* font, const std::string& text) {
    std::string lacking;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (utf8proc_ssize_t i = 0, n = 0; i < utf8proc_ssize_t(text.size()); i += n) {
        utf8proc_int32_t cp = 0;
        n = utf8proc_iterate(p + i, utf8proc_ssize_t(text.size()) - i, &cp);
        if (n <= 0)
            break;
        const std::string ch = text.substr(size_t(i), size_t(n));
        if ((cp > 0xffff || TTF_GlyphIsProvided(font, Uint16(cp)) == 0) &&
            lacking.find(ch) == std::string::npos)
            lacking += ch;
    }
    return lacking;
}

// The built-in captions without a captions.txt, else the file's, as demo will show them.
void check_captions(const std::string& dir, TTF_Font* font, findings& f) {
    const std::string name = "captions.txt";
    const caption_file file = read_captions(dir + "/" + name);
    if (!file.error.empty())
        return f.error(name, file.error, "cannot read captions.txt: " + file.error);
    if (font == nullptr)
        return;
    if (!file.present) {
        const char* const builtin[4] = {
            "Streaming is starting soon... :)", "Technical issues.. just a sec",
            "kolmia hour will start @ 11 AM GMT+2", "Thank you for watching"};
        const std::string lacking =
            lacking_glyphs(font, std::string(builtin[0]) + builtin[1] + builtin[2] + builtin[3]);
        if (!lacking.empty())
            f.warn("vcr.ttf",
                   "has no glyph for " + quoted(lacking) + " of the captions; they show as boxes");
        for (int i = 0; i < 4; ++i) {
            int w = 0, h = 0;
            if (TTF_SizeText(font, builtin[i], &w, &h) == 0 && w > SCREEN_WIDTH)
                f.warn("vcr.ttf", "key " + std::to_string(i + 2) + "'s caption is " +
                                      std::to_string(w) +
                                      " pixels wide, wider than the window; its ends are cut off");
        }
        return;
    }
    if (file.lines.empty())
        f.warn(name, "holds no captions: keys 2 to 9 change nothing");
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const std::string key = "key " + std::to_string(i + 2);
        const std::string& line = file.lines[i];
        if (line.find_first_not_of(' ') == std::string::npos) {
            f.ok(name, key + ": blank");
            continue;
        }
        int w = 0, h = 0;
        TTF_SizeUTF8(font, line.c_str(), &w, &h);
        f.ok(name, key + ": " + std::to_string(w) + " pixels wide");
        if (w > SCREEN_WIDTH)
            f.warn(name, key + "'s caption is wider than the " + std::to_string(SCREEN_WIDTH) +
                             " pixel window; its ends are cut off");
        const std::string lacking = lacking_glyphs(font, line);
        if (!lacking.empty())
            f.warn(name,
                   key + ": vcr.ttf has no glyph for " + quoted(lacking) + "; they show as boxes");
    }
}

const char* image_type(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr)
        return "";
    const char* type = IMG_isPNG(rw)    ? "PNG"
                       : IMG_isGIF(rw)  ? "GIF"
                       : IMG_isJPG(rw)  ? "JPEG"
                       : IMG_isBMP(rw)  ? "BMP"
                       : IMG_isTIF(rw)  ? "TIFF"
                       : IMG_isWEBP(rw) ? "WebP"
                                        : "";
    SDL_RWclose(rw);
    return type;
}

// Loads an image as demo does (IMG_Load, then the window's format); null, after saying why,
// when demo cannot.
SDL_Surface* check_image(const std::string& dir, const std::string& name, findings& f) {
    const std::string path = dir + "/" + name, line = "cannot open " + name;
    const std::string odd = missing_or_odd(path);
    if (!odd.empty()) {
        f.error(name, odd, line);
        return nullptr;
    }
    SDL_Surface* image = IMG_Load(path.c_str());
    SDL_Surface* shown = image != nullptr ? SDL_DisplayFormat(image) : nullptr;
    if (shown == nullptr) {
        SDL_FreeSurface(image);
        f.error(name, "is not an image SDL_image can read", line);
        return nullptr;
    }
    SDL_FreeSurface(shown);
    const std::string type = image_type(path);
    f.ok(name, std::to_string(image->w) + " x " + std::to_string(image->h) + " " +
                   (type.empty() ? "image" : type + " image"));
    if (!type.empty() && type != "PNG")
        f.warn(name, "a " + type + " image under a .png name; " + named("{show}") +
                         " reads it all the same");
    return image;
}

// Pixels whose colour demo shows though they were meant to be (partly) see-through: colour
// brighter than the pixel's opacity allows, which a picture composited onto black never has.
void check_transparency(const std::string& name, SDL_Surface* image, const std::string& fix,
                        findings& f) {
    if (image->format->Amask == 0)
        return;
    long under_clear = 0, unblended = 0;
    SDL_LockSurface(image);
    const int bpp = image->format->BytesPerPixel;
    for (int y = 0; y < image->h; ++y)
        for (int x = 0; x < image->w; ++x) {
            const uint8_t* p =
                static_cast<const uint8_t*>(image->pixels) + y * image->pitch + x * bpp;
            Uint32 v = 0;
            memcpy(&v, p, size_t(bpp));
            Uint8 r, g, b, a;
            SDL_GetRGBA(v, image->format, &r, &g, &b, &a);
            const int brightest = std::max({int(r), int(g), int(b)});
            if (a == 0 && brightest > 0)
                ++under_clear;
            else if (a < 255 && brightest > a + 1)
                ++unblended;
        }
    SDL_UnlockSurface(image);
    if (under_clear > 0)
        f.warn(name, std::to_string(under_clear) +
                         " see-through pixels have colour under them, which " + named("{show}") +
                         " shows (" + fix + " fixes it)");
    if (unblended > 0)
        f.warn(name, std::to_string(unblended) +
                         " partly see-through pixels are not blended onto black; " +
                         named("{show}") +
                         " shows "
                         "them at full strength (" +
                         fix + " fixes it)");
}

void check_logo(SDL_Surface* logo, findings& f) {
    const std::string name = "v.png";
    check_transparency(name, logo, named("{tool} make --logo"), f);
    if (logo->w > SCREEN_WIDTH || logo->h > SCREEN_HEIGHT)
        f.warn(name, "larger than the 640 x 480 window, which it covers");
    // For a caption the logo glides to h / 2 + 40, which from 400 pixels on is not above the
    // middle of the window, where it rests without one.
    const int target = logo->h / 2 + 40;
    if (target >= SCREEN_HEIGHT / 2)
        f.warn(name, std::to_string(logo->h) + " pixels tall: for a caption it " +
                         (target == SCREEN_HEIGHT / 2 ? "stays in the middle" : "glides down") +
                         ", not up (from 400 pixels on it cannot rise)");
}

void check_strip(SDL_Surface* strip, findings& f) {
    const std::string name = "letters.png";
    check_transparency(name, strip, named("{tool} make --letters"), f);
    if (strip->w < 270)
        f.warn(name, std::to_string(strip->w) +
                         " pixels wide, less than the 270 the five glyphs' columns need; what is "
                         "missing shows as nothing");
    if (strip->w > 204) {
        // demo drops the alpha channel: whatever colour column 204 holds is the ink.
        SDL_LockSurface(strip);
        bool ink = false;
        const int bpp = strip->format->BytesPerPixel;
        for (int y = 0; y < strip->h && !ink; ++y) {
            Uint32 v = 0;
            memcpy(&v, static_cast<const uint8_t*>(strip->pixels) + y * strip->pitch + 204 * bpp,
                   size_t(bpp));
            Uint8 r, g, b;
            SDL_GetRGB(v, strip->format, &r, &g, &b);
            ink = r != 0 || g != 0 || b != 0;
        }
        SDL_UnlockSurface(strip);
        if (ink)
            f.warn(name, "ink in column 204, which belongs to no glyph and is never shown");
    }
}

} // namespace

int check(int argc, char** argv) {
    if (argc > 3 || (argc == 3 && argv[2][0] == '-' && argv[2][1] != '\0'))
        return usage();
    const std::string dir = argc == 3 ? argv[2] : ".";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return fail(dir + ": " + reason(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(dir + " is not a folder");
    // demo's own order: the font, then the logo, then the strip.
    findings f;
    TTF_Font* font = check_font(dir, f);
    SDL_Surface* logo = check_image(dir, "v.png", f);
    if (logo != nullptr)
        check_logo(logo, f);
    SDL_Surface* strip = check_image(dir, "letters.png", f);
    if (strip != nullptr)
        check_strip(strip, f);
    check_captions(dir, font, f);
    if (font != nullptr)
        TTF_CloseFont(font);
    SDL_FreeSurface(logo);
    SDL_FreeSurface(strip);
    if (!f.demo_line.empty()) {
        printf("%s\n",
               named("{show} will not start with these files: it prints " + quoted(f.demo_line))
                   .c_str());
        return 1;
    }
    puts(named("{show} will start with these files").c_str());
    return 0;
}
