// demo-assets: makes a show's files (vcr.ttf, v.png, letters.png and, if asked, captions.txt) and
// checks a folder of them as demo will open them. The build makes the sample show with it too.
//   demo-assets make --letters TEXT [--font FILE] [--logo FILE] [--caption-font FILE]
//                    [--caption TEXT]... [--force] DIR
//   demo-assets check [DIR]
#include "assets.h"

#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: demo-assets make --letters TEXT [--font FILE] [--logo FILE] [--caption-font FILE]\n"
    "                        [--caption TEXT]... [--force] DIR\n"
    "       demo-assets check [DIR]\n";
const char* const kHelp =
    "\n"
    "make   writes a show into DIR (made if missing): letters.png, the five characters of TEXT\n"
    "       in their columns, set in --font (DejaVu Sans Bold unless given); v.png, the image\n"
    "       --logo (any format SDL_image reads) composited onto black, or the sample logo;\n"
    "       vcr.ttf, a copy of --caption-font once it opens at size 28, or DejaVu Sans Mono\n"
    "       Bold; captions.txt, one line for each --caption (up to 8, for keys 2 to 9; an\n"
    "       empty TEXT is a blank caption), only when given one. It replaces none of them\n"
    "       unless given --force, and writes each whole or not at all.\n"
    "check  opens the files in DIR (the current folder unless given) as demo will and prints\n"
    "       a line for each finding, and each caption's width; exit status 0 when demo will\n"
    "       start with them, 1 when it will not.\n";

const char* program = "demo-assets";

int usage() {
    fputs(kUsage, stderr);
    return 2;
}

int fail(const std::string& line) {
    fprintf(stderr, "%s: %s\n", program, line.c_str());
    return 1;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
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

// ---- check ----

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
    if (stat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISDIR(st.st_mode))
        return "a folder, not a file";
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
        f.warn(name, "a " + type + " image under a .png name; demo reads it all the same");
    return image;
}

// Pixels whose colour demo shows though they were meant to be (partly) see-through: colour
// brighter than the pixel's opacity allows, which a picture composited onto black never has.
void check_transparency(const std::string& name, SDL_Surface* image, const char* fix, findings& f) {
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
                         " see-through pixels have colour under them, which demo shows (" + fix +
                         " fixes it)");
    if (unblended > 0)
        f.warn(name, std::to_string(unblended) +
                         " partly see-through pixels are not blended onto black; demo shows "
                         "them at full strength (" +
                         fix + " fixes it)");
}

void check_logo(SDL_Surface* logo, findings& f) {
    const std::string name = "v.png";
    check_transparency(name, logo, "demo-assets make --logo", f);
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
    check_transparency(name, strip, "demo-assets make --letters", f);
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

int check(int argc, char** argv) {
    if (argc > 3 || (argc == 3 && argv[2][0] == '-' && argv[2][1] != '\0'))
        return usage();
    const std::string dir = argc == 3 ? argv[2] : ".";
    if (!is_folder(dir))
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
        printf("demo will not start with these files: it prints %s\n", quoted(f.demo_line).c_str());
        return 1;
    }
    puts("demo will start with these files");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        const char* slash = strrchr(argv[0], '/');
        program = slash != nullptr ? slash + 1 : argv[0];
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
        fputs(kHelp, stdout);
        return 0;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command != "make" && command != "check")
        return usage();
    // Images are loaded as demo loads them, in the window's format, on a window that is never
    // shown: SDL's dummy driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || TTF_Init() == -1)
        return fail("cannot start SDL");
    IMG_Init(IMG_INIT_PNG);
    int status = 1;
    if (SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE) == nullptr)
        fail("cannot start SDL's video");
    else
        status = command == "make" ? make(argc, argv) : check(argc, argv);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return status;
}
