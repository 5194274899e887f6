// demo-assets check: opens a show's files as demo will and prints what it finds. Called by main
// (demo_assets.cpp).
#include "assets.h"

#include <SDL_image.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

void findings::ok(const std::string& file, const std::string& what) {
    if (!warnings_only)
        printf("%s: %s\n", file.c_str(), what.c_str());
}

void findings::warn(const std::string& file, const std::string& what) {
    if (no_warnings)
        return;
    if (warnings_only)
        fail("warning: " + file + ": " + what);
    else
        printf("%s: warning: %s\n", file.c_str(), what.c_str());
}

void findings::error(const std::string& file, const std::string& what, const std::string& line) {
    if (warnings_only)
        fail("error: " + file + ": " + what);
    else
        printf("%s: error: %s\n", file.c_str(), what.c_str());
    if (demo_line.empty())
        demo_line = line;
}

namespace {

// Whether anything is there by that name, a link that leads nowhere included.
bool exists_at(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Why a file cannot be taken at all, or "".
std::string missing_or_odd(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return "missing";
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "a folder, not a file";
    // A FIFO or a device would hold demo up, or feed it without end.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "not a regular file";
    const std::string why = unreadable(path); // a link that leads nowhere, permission denied
    if (!why.empty())
        return why;
    if (st.st_size == 0)
        return "empty";
    return "";
}

// The caption font, open at demo's size for the captions' check (28 at 640 x 480); null when
// demo cannot open it.
TTF_Font* check_font(const std::string& dir, const stage& st, findings& f) {
    const std::string points = std::to_string(caption_points(st));
    const std::string name = "vcr.ttf", path = dir + "/" + name;
    const std::string odd = missing_or_odd(path);
    if (!odd.empty()) {
        f.error(name, odd, "cannot open vcr.ttf");
        return nullptr;
    }
    TTF_Font* font = TTF_OpenFont(path.c_str(), caption_points(st));
    if (font == nullptr) {
        f.error(name, "does not open as a font at size " + points, "cannot open vcr.ttf");
        return nullptr;
    }
    const char* family = TTF_FontFaceFamilyName(font);
    const char* style = TTF_FontFaceStyleName(font);
    std::string face = family != nullptr ? family : "a font";
    if (style != nullptr)
        face += std::string(" ") + style;
    f.ok(name, "opens at size " + points + " (" + face + ")");
    return font;
}

// Each character of a caption, as its code point and its UTF-8.
template <typename F> void each_character(const std::string& text, F f) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (utf8proc_ssize_t i = 0, n = 0; i < utf8proc_ssize_t(text.size()); i += n) {
        utf8proc_int32_t cp = 0;
        n = utf8proc_iterate(p + i, utf8proc_ssize_t(text.size()) - i, &cp);
        if (n <= 0)
            break;
        f(cp, text.substr(size_t(i), size_t(n)));
    }
}

bool control(utf8proc_int32_t cp) {
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_CC;
}

// The characters of a caption that the font has no glyph for, each once; SDL_ttf draws
// characters past U+FFFF as boxes too. Control characters are told of on their own.
std::string lacking_glyphs(TTF_Font* font, const std::string& text) {
    std::string lacking;
    each_character(text, [&](utf8proc_int32_t cp, const std::string& ch) {
        if (!control(cp) && (cp > 0xffff || TTF_GlyphIsProvided(font, Uint16(cp)) == 0) &&
            lacking.find(ch) == std::string::npos)
            lacking += ch;
    });
    return lacking;
}

// The control characters of a caption, each once: those that show as boxes, or the line ends
// that show as a space.
std::string controls(const std::string& text, bool line_ends) {
    std::string found;
    each_character(text, [&](utf8proc_int32_t cp, const std::string& ch) {
        const bool line_end = (cp >= 0x0a && cp <= 0x0d) || cp == 0x85;
        if (control(cp) && cp != '\t' && line_end == line_ends &&
            found.find(ch) == std::string::npos)
            found += ch;
    });
    return found;
}

// The Debian packages whose fonts the captions' check knows, and where they put them.
struct font_package {
    const char* name;
    const char* file; // the start of its fonts' paths
};
const font_package kCjk = {"fonts-noto-cjk", "/usr/share/fonts/opentype/noto/NotoSansCJK"};
const font_package kEmoji = {"fonts-noto-color-emoji",
                             "/usr/share/fonts/truetype/noto/NotoColorEmoji"};
const font_package kCore = {"fonts-noto-core", "/usr/share/fonts/truetype/noto/Noto"};

// Whether fontconfig has a font of the package: then what none of the installed fonts has, its
// fonts lack too.
bool installed(const font_package& package) {
    static std::map<const font_package*, bool> known;
    if (known.count(&package) != 0)
        return known[&package];
    FcPattern* any = FcPatternCreate();
    FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, any, file);
    bool found = false;
    const std::string start = package.file;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch)
            continue;
        const std::string p = reinterpret_cast<const char*>(path);
        found = p.compare(0, start.size(), start) == 0 &&
                (&package != &kCore || p.find("NotoColorEmoji") == std::string::npos);
    }
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(file);
    FcPatternDestroy(any);
    return known[&package] = found;
}

// The blocks of scripts newer than Noto's fonts in Debian (Unicode 14 to 16): no font of
// Debian's has them. (Emoji are told by the emoji font's own coverage where it is installed.)
bool newer_than_debians_fonts(utf8proc_int32_t cp) {
    static const std::pair<utf8proc_int32_t, utf8proc_int32_t> blocks[] = {
        {0x10570, 0x105bf}, // Vithkuqi
        {0x105c0, 0x105ff}, // Todhri
        {0x10d40, 0x10d8f}, // Garay
        {0x10ec0, 0x10eff}, // Arabic Extended-C
        {0x10f70, 0x10faf}, // Old Uyghur
        {0x11380, 0x113ff}, // Tulu-Tigalari
        {0x11ab0, 0x11abf}, // Unified Canadian Aboriginal Syllabics Extended-A
        {0x11b00, 0x11b5f}, // Devanagari Extended-A
        {0x11bc0, 0x11bff}, // Sunuwar
        {0x11f00, 0x11f5f}, // Kawi
        {0x12f90, 0x12fff}, // Cypro-Minoan
        {0x13460, 0x143ff}, // Egyptian Hieroglyphs Extended-A
        {0x16100, 0x1613f}, // Gurung Khema
        {0x16a70, 0x16acf}, // Tangsa
        {0x16d40, 0x16d7f}, // Kirat Rai
        {0x1cc00, 0x1cebf}, // Symbols for Legacy Computing Supplement
        {0x1cf00, 0x1cfcf}, // Znamenny Musical Notation
        {0x1d2c0, 0x1d2df}, // Kaktovik Numerals
        {0x1df00, 0x1dfff}, // Latin Extended-G
        {0x1e030, 0x1e08f}, // Cyrillic Extended-D
        {0x1e290, 0x1e2bf}, // Toto
        {0x1e4d0, 0x1e4ff}, // Nag Mundari
        {0x1e5d0, 0x1e5ff}, // Ol Onal
    };
    for (const auto& [first, last] : blocks)
        if (cp >= first && cp <= last)
            return true;
    return false;
}

// A Debian package whose fonts have the character, where one is known: Noto's CJK fonts for
// Chinese, Japanese and Korean, its colour emoji, and its core fonts for the other scripts;
// null for a character none of them has, and for one of a package installed, whose fonts were
// looked in.
const font_package* package_for(utf8proc_int32_t cp) {
    const utf8proc_category_t c = utf8proc_category(cp);
    if (c == UTF8PROC_CATEGORY_CO || c == UTF8PROC_CATEGORY_CN || c == UTF8PROC_CATEGORY_CS ||
        newer_than_debians_fonts(cp))
        return nullptr; // private, unassigned or too new: no font of Debian's has it
    const font_package* p = &kCore;
    if ((cp >= 0x1100 && cp <= 0x11ff) || (cp >= 0x2e80 && cp <= 0x9fff) ||
        (cp >= 0xa960 && cp <= 0xa97f) || (cp >= 0xac00 && cp <= 0xd7ff) ||
        (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) ||
        (cp >= 0xff00 && cp <= 0xffef) || (cp >= 0x20000 && cp <= 0x3ffff))
        p = &kCjk;
    else if ((cp >= 0x1f000 && cp <= 0x1faff) || (cp >= 0x2600 && cp <= 0x27bf) || cp == 0xfe0f ||
             cp == 0x200d)
        p = &kEmoji;
    return installed(*p) ? nullptr : p;
}

// The fonts that draw a caption, as a phrase: "vcr.ttf", "vcr.ttf, and Noto Sans CJK JP for 12
// characters", "Noto Sans CJK JP".
std::string fonts_phrase(const std::vector<font_share>& shares) {
    std::string said;
    bool own = false;
    for (const font_share& s : shares)
        own = own || s.own;
    if (own)
        said = "vcr.ttf";
    std::vector<std::string> others;
    for (const font_share& s : shares)
        if (!s.own)
            others.push_back(own || shares.size() > 1
                                 ? s.family + " for " + std::to_string(s.chars) +
                                       (s.chars == 1 ? " character" : " characters")
                                 : s.family);
    for (size_t i = 0; i < others.size(); ++i)
        said += (said.empty() ? "" : i + 1 == others.size() ? ", and " : ", ") + others[i];
    return said;
}

// The band of SDL_ttf's one line h pixels tall, and of Pango's lines as art has them: a
// caption on more lines than one reaches above the one line's place, and the logo rests higher
// by as much, as demo's captions have it.
caption_band ttf_band(int h, const stage& st, int key) {
    caption_band b;
    b.top = caption_rect(0, h, st).y;
    b.key = key;
    return b;
}

caption_band pango_band(const caption_art& art, TTF_Font* font, const stage& st, int key) {
    caption_band b;
    b.top = art.y;
    b.lines = art.lines;
    b.rise = art.lines > 1 ? caption_rect(0, TTF_FontHeight(font), st).y - art.y : 0;
    b.key = key;
    return b;
}

} // namespace

bool band_of(const std::string& line, bool builtin, TTF_Font* font, const std::string& font_file,
             std::unique_ptr<typesetter>& setter, const stage& st, caption_band& band) {
    const std::string spaced = caption_spacing(line);
    const std::string shown = has_placeholders(spaced) ? widest_placeholders(spaced) : spaced;
    int w = 0, h = 0;
    if (blank_caption(line))
        return false;
    if (builtin) {
        // SDL_ttf's whatever their width.
        if (TTF_SizeText(font, line.c_str(), &w, &h) != 0)
            return false;
        band = ttf_band(h, st, 0);
        return true;
    }
    if (drawn_by_ttf(font, shown, st, &w, &h, has_placeholders(spaced))) {
        band = ttf_band(h, st, 0);
        return true;
    }
    if (!setter)
        setter.reset(new typesetter(font_file));
    const caption_art art =
        setter->set(shown, st, ttf_baseline(font, st), setter->size_for(shown, st));
    if (!setter->ready() || !has_ink(art))
        return false;
    band = pango_band(art, font, st, 0);
    return true;
}

std::vector<caption_band> check_captions(const std::string& dir, TTF_Font* font, const stage& st,
                                         findings& f) {
    const std::string name = "captions.txt";
    const caption_file file = read_captions(dir + "/" + name);
    if (!file.error.empty()) {
        f.error(name, file.error, "cannot read captions.txt: " + file.error);
        return {};
    }
    if (font == nullptr)
        return {};
    std::vector<caption_band> bands;
    if (!file.present) {
        const char* const* builtin = msgs + 1; // keys 2 to 5
        const std::string lacking =
            lacking_glyphs(font, std::string(builtin[0]) + builtin[1] + builtin[2] + builtin[3]);
        if (!lacking.empty())
            f.warn("vcr.ttf",
                   "has no glyph for " + quoted(lacking) + " of the captions; they show as boxes");
        for (int i = 0; i < 4; ++i) {
            int w = 0, h = 0;
            if (TTF_SizeText(font, builtin[i], &w, &h) != 0)
                continue;
            bands.push_back(ttf_band(h, st, i + 2));
            if (w > st.w)
                f.warn("vcr.ttf", "key " + std::to_string(i + 2) + "'s caption is " +
                                      std::to_string(w) +
                                      " pixels wide, wider than the window; its ends are cut off");
        }
        return bands;
    }
    if (file.lines.empty())
        f.warn(name, "holds no captions: keys 2 to 9 change nothing");
    std::unique_ptr<typesetter> setter;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const std::string key = "key " + std::to_string(i + 2);
        const std::string& line = file.lines[i];
        if (spaces_only(line)) {
            f.ok(name, key + ": blank");
            continue;
        }
        const std::string nothing = key + ": draws nothing, so it shows as the blank caption";
        if (blank_caption(line)) {
            f.warn(name, nothing);
            continue;
        }
        // A caption with placeholders is measured as it reads at its widest, and as demo lays
        // it out, its white space as single spaces.
        const bool live = has_placeholders(line);
        const std::string spaced = caption_spacing(line);
        const std::string shown = live ? widest_placeholders(spaced) : spaced;
        int w = 0, h = 0;
        std::vector<std::string> warnings;
        if (drawn_by_ttf(font, shown, st, &w, &h, live)) {
            // Drawn by SDL_ttf in vcr.ttf, as it is written.
            bands.push_back(ttf_band(h, st, int(i) + 2));
            f.ok(name, key + ": " + (live ? quoted(shown) + " " : "") + std::to_string(w) +
                           " pixels wide");
        } else {
            // Laid out by Pango, as demo lays it out: which fonts draw it, on how many lines.
            if (!setter)
                setter.reset(new typesetter(dir + "/vcr.ttf"));
            const int baseline = ttf_baseline(font, st);
            const double px = setter->size_for(shown, st);
            const caption_art art = setter->set(shown, st, baseline, px);
            if (setter->ready() && std::none_of(art.pixels.begin(), art.pixels.end(),
                                                [](uint32_t v) { return (v >> 24) != 0; })) {
                f.warn(name, nothing);
                continue;
            }
            std::string missing;
            const std::vector<font_share> shares = setter->fonts_of(shown, st, missing);
            bands.push_back(pango_band(art, font, st, int(i) + 2));
            const long size = std::lround(px);
            f.ok(name,
                 key + ": " + (live ? quoted(shown) + " " : "") + fonts_phrase(shares) +
                     (art.lines > 1 ? ", on " + std::to_string(art.lines) + " lines" : "") +
                     (size < caption_points(st) ? ", at " + std::to_string(size) + " pixels to fit"
                                                : ""));
            if (!missing.empty()) {
                std::vector<std::string> packages;
                std::string unknown;
                each_character(missing, [&](utf8proc_int32_t cp, const std::string& ch) {
                    const font_package* p = package_for(cp);
                    if (p == nullptr)
                        unknown += ch;
                    else if (std::find(packages.begin(), packages.end(), p->name) == packages.end())
                        packages.push_back(p->name);
                });
                std::string which;
                for (size_t k = 0; k < packages.size(); ++k)
                    which += (k == 0                     ? ""
                              : k + 1 == packages.size() ? " and "
                                                         : ", ") +
                             packages[k];
                const std::string none = "no Debian font that check knows of has ";
                std::string where;
                if (packages.empty())
                    where = " (" + none + "them)";
                else if (unknown.empty())
                    where = " (Debian's " + which +
                            (packages.size() == 1 ? " has them)" : " have them)");
                else
                    where = " (Debian's " + which + (packages.size() == 1 ? " has" : " have") +
                            " some; " + none + quoted(unknown) + ")";
                warnings.push_back(key + ": no installed font has a glyph for " + quoted(missing) +
                                   "; they show as boxes" + where);
            }
        }
        for (const auto& miss : near_placeholders(line))
            f.warn(name,
                   key + ": " + miss.first + " is not a placeholder, so write " + miss.second);
        for (const std::string& w : warnings)
            f.warn(name, w);
        const std::string found = controls(line, false), ends = controls(line, true);
        if (!found.empty())
            f.warn(name,
                   key + " holds control characters, " + quoted(found) + ", which show as boxes");
        if (!ends.empty())
            f.warn(name, key + " holds line ends, " + quoted(ends) +
                             ", which show as a space: each caption is a line of its own, "
                             "ended by a line feed");
        if (line.find("\xEF\xBB\xBF") != std::string::npos)
            f.warn(name, key + " holds a byte-order mark (U+FEFF), as where two files were "
                               "joined; it is no character of the caption: remove it");
    }
    return bands;
}

void check_scenes(const std::string& dir, findings& f) {
    const std::string name = "scenes.txt";
    const scene_file file = read_scenes(dir + "/" + name);
    if (!file.present)
        return;
    if (!file.error.empty()) {
        f.warn(name, file.error + "; demo-remote follow keeps the scenes it follows");
        return;
    }
    const caption_file captions = read_captions(dir + "/captions.txt");
    // The captions the keys have: the file's, or without it the built-in ones on keys 2 to 5.
    const size_t keys = captions.present ? captions.lines.size() + 1 : 5;
    f.ok(name, std::to_string(file.rules.size()) + (file.rules.size() == 1 ? " scene" : " scenes"));
    for (size_t i = 0; i < file.rules.size(); ++i) {
        const scene_rule& r = file.rules[i];
        const std::string at = "line " + std::to_string(r.line);
        if (size_t(r.key) > keys) {
            f.warn(name, at + ": key " + std::to_string(r.key) + " has no caption, so " +
                             quoted(r.scene) + " changes nothing");
            continue;
        }
        const bool counts =
            r.key > 1 && captions.present && counts_down(captions.lines[size_t(r.key) - 2]);
        if (!r.then.empty() && !counts)
            f.warn(name, at + ": caption " + std::to_string(r.key) +
                             " has no countdown ({countdown M:SS} or {until HH:MM}), so it "
                             "never switches to " +
                             quoted(r.then));
        for (size_t j = 0; j < i; ++j)
            if (scene_likeness(file.rules[j].scene) == scene_likeness(r.scene))
                f.warn(name, at + "'s " + quoted(r.scene) + " differs from line " +
                                 std::to_string(file.rules[j].line) + "'s " +
                                 quoted(file.rules[j].scene) +
                                 " only in case or spaces: names are matched exactly as the "
                                 "streaming software writes them");
    }
}

namespace {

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
    // Through demo's own gate, and decoded from the bytes it read, as demo decodes them.
    std::string bytes;
    const std::string refused = read_show_image(path, bytes);
    if (!refused.empty()) {
        f.error(name, refused, line);
        return nullptr;
    }
    SDL_Surface* image = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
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

// How many fewer frames a second the show runs than with the sample logo, in per cent, from the
// real pacing measured with logos of 1024 and 2000 pixels square (docs/performance.md): 2 and 5
// per cent. The window clips what is drawn, so what grows with the logo is its reading through
// a source too large for the caches: taken as time added to each frame, growing with its area
// on past the last figure. Frames that take 1 + t times as long come 1 / (1 + t) as often, so the
// share lost stays under all of them, whatever the logo.
int percent_slower(int w, int h) {
    const double area = double(w) * h, sample = double(LOGO_BOX) * LOGO_BOX;
    const double at_1024 = 1024.0 * 1024, at_2000 = 2000.0 * 2000;
    if (area <= sample)
        return 0;
    // The measured shares, as the time added to a frame: a share p lost is p / (1 - p) added.
    const auto added = [](double share) { return share / (1 - share); };
    const double t = area <= at_1024 ? added(0.02) * (area - sample) / (at_1024 - sample)
                                     : added(0.02) + (added(0.05) - added(0.02)) *
                                                         (area - at_1024) / (at_2000 - at_1024);
    return int(std::min(99L, std::lround(100 * t / (1 + t))));
}

// shown is the logo as the window st shows it, scaled from the file's size when the show is
// made for another.
void check_logo(SDL_Surface* logo, const rgba_image& raw, const rgba_image& shown, const stage& st,
                findings& f) {
    const std::string name = "v.png";
    check_transparency(name, logo, named("{tool} make --logo"), f);
    const std::string window = std::to_string(st.w) + " x " + std::to_string(st.h);
    const std::string box = std::to_string(logo_box(st));
    if (shown.w > st.w || shown.h > st.h)
        f.warn(name, "larger than the " + window + " window, which it covers");
    if (shown.w > logo_box(st) || shown.h > logo_box(st)) {
        // The figures are of 640 x 480, where the box is 340.
        const int slower = percent_slower(int(shown.w / st.s()), int(shown.h / st.s()));
        const std::string cost =
            slower > 0 ? ": the show runs about " + std::to_string(slower) +
                             " % fewer frames a second than with the sample logo, and it starts "
                             "slower"
                       : ", though at this size it costs hardly any frame rate";
        f.warn(name, "larger than the " + box + " x " + box + " the show is laid out for" + cost +
                         " (" + named("{tool} make --logo") + " fits it)");
    }
    // A logo made for a smaller window, copied into this show: tiny on screen.
    if (st != stage() && shown.w * 2 < logo_box(st) && shown.h * 2 < logo_box(st))
        f.warn(name, std::to_string(shown.w) + " x " + std::to_string(shown.h) +
                         " in the window, under half the " + box + " x " + box +
                         " the show is laid out for at " + stage_text(st) +
                         "; if it was made for a smaller window, " + named("{tool} make --size ") +
                         stage_text(st) + " makes it for this one");
    uint32_t rgb = 0;
    if (one_colour_border(raw, rgb))
        f.warn(name, square_warning(rgb));
    else if (const double covered = box_covered(raw);
             raw.w >= kRectangleSide && raw.h >= kRectangleSide && covered >= kRectangleShare)
        f.warn(name, rectangle_warning(covered)); // a photo, an icon opaque nearly to its edges
    if (const double share = dark_ink_share(shown); share > 0.5)
        f.warn(name, dark_warning(share) + " (" + named("{tool} make --logo FILE --ink-colour") +
                         " gives its ink one colour, its shape kept)");
    long black = 0;
    for (size_t i = 0; i < raw.px.size(); i += 4)
        black += raw.px[i] == 0 && raw.px[i + 1] == 0 && raw.px[i + 2] == 0 &&
                 raw.px[i + 3] >= kOpaqueEnough;
    if (black > 0)
        f.warn(name, std::to_string(black) + " opaque pixels are pure black, which " +
                         named("{show}") + " shows as see-through: the stars fly through them (" +
                         named("{tool} make --logo") + " lifts them to (1, 1, 1))");
}

// At the size the strip is made for (made_for): its columns are those of that size.
void check_strip(SDL_Surface* strip, const stage& made_for, findings& f) {
    const std::string name = "letters.png";
    check_transparency(name, strip, named("{tool} make --letters"), f);
    const int needed = strip_width(made_for);
    if (strip->w < needed)
        f.warn(name, std::to_string(strip->w) + " pixels wide, less than the " +
                         std::to_string(needed) +
                         " the five glyphs' columns need; what is missing shows as nothing" +
                         (made_for != stage()
                              ? " (made for a smaller window? " + named("{tool} make --size ") +
                                    stage_text(made_for) + " makes it for this one)"
                              : ""));
    // The columns between glyphs 3 and 4 (column 204 at 640 x 480).
    const int first = letter_edge(4, made_for), end = glyph_columns(4, made_for).offset;
    if (strip->w > first) {
        // demo drops the alpha channel: whatever colour the column holds is the ink.
        SDL_LockSurface(strip);
        bool ink = false;
        const int bpp = strip->format->BytesPerPixel;
        for (int y = 0; y < strip->h && !ink; ++y)
            for (int x = first; x < end && x < strip->w && !ink; ++x) {
                Uint32 v = 0;
                memcpy(&v, static_cast<const uint8_t*>(strip->pixels) + y * strip->pitch + x * bpp,
                       size_t(bpp));
                Uint8 r, g, b;
                SDL_GetRGB(v, strip->format, &r, &g, &b);
                ink = r != 0 || g != 0 || b != 0;
            }
        SDL_UnlockSurface(strip);
        if (ink && end - first == 1)
            f.warn(name, "ink in column " + std::to_string(first) +
                             ", which belongs to no glyph and is never shown");
        else if (ink)
            f.warn(name, "ink in columns " + std::to_string(first) + " to " +
                             std::to_string(end - 1) +
                             ", which belong to no glyph and are never shown");
    }
}

// Where the logo rests, with a caption and without, against the letters and the captions.
void check_layout(const rgba_image& logo, const rgba_image& strip,
                  const std::vector<caption_band>& bands, const stage& st, findings& f) {
    const std::string name = "v.png";
    if (logo.w == 0 || strip.w == 0)
        return;
    if (const std::string hides = hiding_warning(logo, strip, st); !hides.empty())
        f.warn(name, hides);
    const std::vector<ink_row> ink = ink_rows(logo);
    const double turning = turning_reach(ink, logo.w, logo.h);
    // Where its centre can be: at the start, and with captions, where each sends it and where
    // it comes to rest after the blank caption.
    int highest_centre = logo_target(true, logo.h, st);
    for (const caption_band& b : bands) {
        int y = logo_target(false, logo.h, st, b.rise, turning);
        highest_centre = std::min(highest_centre, y);
        while (glide_step(y, logo_target(true, logo.h, st)) != y)
            y = glide_step(y, logo_target(true, logo.h, st));
        highest_centre = std::min(highest_centre, y);
    }
    const int over_top = int(std::ceil(turning)) - highest_centre;
    const int over_side = int(std::ceil(turning)) - st.w / 2;
    if (over_top > 0 || over_side > 0)
        f.warn(name, "as it spins it leaves the window by " +
                         (over_top > 0 ? std::to_string(over_top) + " pixels at the top" : "") +
                         (over_top > 0 && over_side > 0 ? " and " : "") +
                         (over_side > 0 ? std::to_string(over_side) +
                                              (over_top > 0 ? "" : " pixels") + " at each side"
                                        : ""));
    if (bands.empty())
        return;
    // The caption it comes nearest, as it rests or as it spins: the last row it draws on there
    // past that caption's top row, and how tall it may be to keep clear of every caption.
    const double resting = lowest_reach(ink, logo.w, logo.h);
    auto nearest = [&](double reach, int& lowest) {
        const caption_band* worst = nullptr;
        for (const caption_band& b : bands) {
            const int row = lowest_row(reach, logo.h, logo.h, st, b.rise, turning);
            if (row >= b.top && (worst == nullptr || row - b.top > lowest - worst->top)) {
                worst = &b;
                lowest = row;
            }
        }
        return worst;
    };
    auto said = [&](const char* how, const caption_band& b, int lowest) {
        const std::string caption = b.lines > 1
                                        ? "key " + std::to_string(b.key) + "'s caption, on " +
                                              std::to_string(b.lines) + " lines, up"
                                        : "a caption up";
        return std::string("as it ") + how + " with " + caption + " it reaches row " +
               std::to_string(lowest) + ", and the caption's top row is " + std::to_string(b.top) +
               (b.lines > 1 ? ", so demo draws it smaller while that caption is up" : "") + "; ";
    };
    int lowest = 0;
    if (const caption_band* b = nearest(resting, lowest))
        f.warn(name, said("pulses", *b, lowest) + "a logo up to about " +
                         std::to_string(clear_height(resting, logo.h, bands, st, turning)) +
                         " pixels tall keeps clear (" + named("{tool} make --logo-size") +
                         " sets it)");
    else if (const caption_band* b = nearest(turning, lowest))
        f.warn(name, said("spins", *b, lowest) + "a logo of this shape up to about " +
                         std::to_string(clear_height(turning, logo.h, bands, st, turning)) +
                         " pixels tall keeps clear as it turns (" + named("{tool} make --logo") +
                         " fits it so)");
}

} // namespace

namespace {

// An image as demo shows it (alpha dropped, black see-through) scaled by r as demo's start-up
// scales a show made for another size; as it is when r is 1.
rgba_image scaled_as_shown(const rgba_image& img, double r) {
    if (r == 1 || img.w == 0)
        return img;
    std::vector<uint32_t> in(size_t(img.w) * size_t(img.h)), out;
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t* p = &img.px[i * 4];
        in[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    const int w = std::max(1, int(std::lround(img.w * r))),
              h = std::max(1, int(std::lround(img.h * r)));
    rgba_image result;
    if (!resample_shown(in, img.w, img.h, out, w, h))
        return result;
    result = rgba_image(w, h);
    for (size_t i = 0; i < out.size(); ++i)
        result.set(int(i % size_t(w)), int(i / size_t(w)), uint8_t(out[i] >> 16),
                   uint8_t(out[i] >> 8), uint8_t(out[i]), out[i] != 0 ? 255 : 0);
    return result;
}

} // namespace

namespace {

// The last line: whether demo will start, and the status that says so.
int verdict(const findings& f) {
    if (!f.demo_line.empty()) {
        printf("%s\n",
               named("{show} will not start with these files: it prints " + quoted(f.demo_line))
                   .c_str());
        return 1;
    }
    puts(named("{show} will start with these files").c_str());
    return 0;
}

} // namespace

// The share of an image's drawn pixels (opaque and not the see-through black) whose colour lies
// within a colour key's reach of key: what a key filter would take away with the background.
// Measured as the distance in RGB: within kKeyReach levels, a key loose enough to take the
// background's own noise and edges takes that colour as well.
const int kKeyReach = 60;
double share_near(const rgba_image& img, uint32_t key) {
    const int kr = int(key >> 16), kg = int(key >> 8 & 0xff), kb = int(key & 0xff);
    long drawn = 0, near = 0;
    for (size_t i = 0; i + 3 < img.px.size(); i += 4) {
        const int r = img.px[i], g = img.px[i + 1], b = img.px[i + 2];
        if (img.px[i + 3] < kOpaqueEnough || (r == 0 && g == 0 && b == 0))
            continue;
        ++drawn;
        const int dr = r - kr, dg = g - kg, db = b - kb;
        near += dr * dr + dg * dg + db * db <= kKeyReach * kKeyReach;
    }
    return drawn == 0 ? 0 : double(near) / double(drawn);
}

// What a colour key of key would take of the logo, the letters and the captions' white.
void check_key(uint32_t key, const rgba_image& logo, const rgba_image& strip, findings& f) {
    char hex[16];
    snprintf(hex, sizeof hex, "#%06x", unsigned(key));
    const std::string keyed = std::string(" lies near ") + hex +
                              ", the background asked for, so a colour key would take it too";
    const struct {
        const char* name;
        const rgba_image& img;
    } images[] = {{"v.png", logo}, {"letters.png", strip}};
    for (const auto& i : images)
        if (const double share = share_near(i.img, key); share >= 0.005)
            f.warn(i.name, std::to_string(int(std::lround(share * 100))) + " % of its ink" + keyed +
                               "; give a background colour that is not in it");
    const int dr = 255 - int(key >> 16), dg = 255 - int(key >> 8 & 0xff),
              db = 255 - int(key & 0xff);
    if (dr * dr + dg * dg + db * db <= kKeyReach * kKeyReach)
        f.warn("--background", std::string("the captions' white") + keyed);
}

int check(int argc, char** argv) {
    std::string dir;
    stage asked;
    bool sized = false, keyed = false;
    uint32_t key = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" || a.rfind("--size=", 0) == 0) {
            if (a == "--size" && (i + 1 >= argc || strncmp(argv[i + 1], "--", 2) == 0))
                return usage("check: --size needs a size, such as 1920x1080");
            const std::string size = a == "--size" ? argv[++i] : a.substr(7);
            const std::string why = parse_stage(size, asked);
            if (!why.empty())
                return usage("check: --size " + size + ": " + why);
            sized = true;
        } else if (a == "--background" || a.rfind("--background=", 0) == 0) {
            if (a == "--background" && (i + 1 >= argc || strncmp(argv[i + 1], "--", 2) == 0))
                return usage("check: --background needs a colour, such as #00b140");
            const std::string colour = a == "--background" ? argv[++i] : a.substr(13);
            if (!parse_colour(colour, key))
                return usage("check: --background " + colour +
                             ": not a colour such as #00b140, 00ff00 or green");
            keyed = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("check: unknown option " + a);
        } else if (!dir.empty()) {
            return usage("check: one folder only, and " + quoted(a) + " is a second");
        } else {
            dir = a;
        }
    }
    if (dir.empty())
        dir = ".";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return fail(dir + ": " + (errno == ENOENT ? "no such folder" : reason(errno)));
    if (!S_ISDIR(st.st_mode))
        return fail(dir + " is not a folder");
    findings f;
    // The size the show is made for, and the window it is checked at: that, or --size's.
    stage made_for;
    frame_rate made_at;
    const std::string size_file = read_stage(dir + "/" + STAGE_FILE, made_for, made_at);
    if (!size_file.empty()) {
        f.error(STAGE_FILE, size_file, std::string("cannot read size.txt: ") + size_file);
        // Without the size the show is made for, nothing can be judged against its window:
        // what would stop demo is still told, and what would only be warned of is not.
        f.no_warnings = !sized;
    } else if (exists_at(dir + "/" + STAGE_FILE)) {
        f.ok(STAGE_FILE,
             "made for " + stage_text(made_for) +
                 (made_at.set() ? " at " + rate_text(made_at) + " frames a second" : "") +
                 ", which " + named("{show}") + (made_at.set() ? " runs at" : " opens at"));
    }
    const stage window = sized ? asked : made_for;
    const double r = double(window.h) / made_for.h;
    if (window.h != made_for.h)
        f.ok("--size", "checked at " + stage_text(window) + ", its images scaled from " +
                           stage_text(made_for) + " as " + named("{show}") + " scales them");
    // demo's own order: the font, then the logo, then the strip.
    TTF_Font* font = check_font(dir, window, f);
    SDL_Surface* logo = check_image(dir, "v.png", f);
    // Both images as 8-bit RGBA, each converted once for the findings that read their pixels,
    // and as the window shows them.
    const rgba_image logo_rgba = logo != nullptr ? raw_rgba(logo) : rgba_image();
    const rgba_image logo_shown = scaled_as_shown(logo_rgba, r);
    if (logo != nullptr)
        check_logo(logo, logo_rgba, logo_shown, window, f);
    SDL_Surface* strip = check_image(dir, "letters.png", f);
    if (strip != nullptr)
        check_strip(strip, made_for, f);
    const std::vector<caption_band> bands = check_captions(dir, font, window, f);
    check_scenes(dir, f);
    if (keyed)
        check_key(key, logo_rgba, strip != nullptr ? raw_rgba(strip) : rgba_image(), f);
    if (logo != nullptr && strip != nullptr)
        check_layout(logo_shown, scaled_as_shown(raw_rgba(strip), r), bands, window, f);
    if (font != nullptr)
        TTF_CloseFont(font);
    SDL_FreeSurface(logo);
    SDL_FreeSurface(strip);
    return verdict(f);
}
