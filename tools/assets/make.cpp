// demo-assets make: checks everything it is given, then writes a show's files into a folder,
// each whole or not at all. Called by main (demo_assets.cpp); the drawing is draw.cpp's.
#include "assets.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// mkdir -p; "" when dir is a folder at the end, else why it is not.
std::string make_folder(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            const int error = mkdir(part.c_str(), 0777) == 0 ? 0 : errno;
            if (error == 0 || is_folder(part))
                continue;
            if (error != EEXIST)
                return reason(error);
            // Something that is not a folder has the name.
            const std::string what = unreadable(part);
            return (part == dir ? "it" : part) + " is " +
                   (what.empty()                   ? "a file"
                    : what.rfind("a link", 0) == 0 ? what
                                                   : "not a folder");
        }
    return "";
}

// The file whole or not at all (the show library's write_whole), with the mode a new file
// gets. 0 when written, else the system's error.
int write_new(const std::string& path, const std::function<bool(const std::string&)>& write) {
    const mode_t mask = umask(0);
    umask(mask);
    return write_whole(path, write, 0666 & ~mask);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return bool(out);
}

// A letter as a reader sees it: its UTF-8 text and its code points.
struct letter {
    std::string text;
    std::vector<utf8proc_int32_t> points;
};

// The letters of UTF-8 text normalised to NFC (composed where Unicode can), one a grapheme
// cluster; false when the text is not UTF-8.
bool split_letters(const std::string& text, std::vector<letter>& letters) {
    utf8proc_uint8_t* nfc = nullptr;
    const utf8proc_ssize_t size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(text.data()), utf8proc_ssize_t(text.size()), &nfc,
        utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (size < 0)
        return false;
    utf8proc_int32_t state = 0;
    for (utf8proc_ssize_t pos = 0, n = 0; pos < size; pos += n) {
        utf8proc_int32_t cp = 0;
        n = utf8proc_iterate(nfc + pos, size - pos, &cp);
        if (letters.empty() ||
            utf8proc_grapheme_break_stateful(letters.back().points.back(), cp, &state))
            letters.emplace_back();
        letters.back().text.append(reinterpret_cast<const char*>(nfc + pos), size_t(n));
        letters.back().points.push_back(cp);
    }
    free(nfc);
    return true;
}

// Whether the font opens at the caption size, as demo opens it.
bool opens_at(const std::string& path, int points) {
    TTF_Font* font = TTF_OpenFont(path.c_str(), points);
    if (font != nullptr)
        TTF_CloseFont(font);
    return font != nullptr;
}

// A background colour as a person would name it.
std::string colour_name(uint32_t rgb) {
    const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    if (std::max({r, g, b}) <= kBorderLevels)
        return "black";
    if (std::min({r, g, b}) >= 255 - kBorderLevels)
        return "white";
    char hex[16];
    snprintf(hex, sizeof hex, "#%06x", unsigned(rgb));
    return hex;
}

// The bands of the show's captions (the built-in ones unless any are given), as demo shows
// them with this font; none when none has text, so none sends the logo up.
std::vector<caption_band> caption_bands(const std::string& font_path,
                                        const std::vector<std::string>& captions, const stage& st) {
    std::vector<caption_band> bands;
    TTF_Font* font = TTF_OpenFont(font_path.c_str(), caption_points(st));
    if (font == nullptr)
        return bands;
    std::vector<std::string> texts(captions);
    const bool builtin = texts.empty();
    if (builtin)
        texts.assign(msgs + 1, msgs + 5);
    std::unique_ptr<typesetter> setter;
    for (size_t i = 0; i < texts.size(); ++i) {
        caption_band b;
        if (band_of(texts[i], builtin, font, font_path, setter, st, b)) {
            b.key = int(i) + 2;
            bands.push_back(b);
        }
    }
    TTF_CloseFont(font);
    return bands;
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

int read_file(const std::string& path, std::string& bytes) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return errno;
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, n);
    const int error = ferror(in) != 0 ? (errno != 0 ? errno : EIO) : 0;
    fclose(in);
    return error;
}

int make(int argc, char** argv) {
    std::string letters, font = DEMO_LETTER_FONT, logo, caption_font = DEMO_CAPTION_FONT, dir;
    std::vector<std::string> captions;
    bool have_letters = false, force = false;
    int box = LOGO_BOX;
    bool keep_background = false;
    bool box_given = false;
    bool recolour = false; // --ink-colour
    bool keep_inside = false;
    uint32_t ink = 0xffffff;
    stage st;
    frame_rate rate;
    // The options that take a value, as --name VALUE or --name=VALUE; the ones that take none.
    static const char* const valued[] = {"--letters", "--font",      "--logo", "--caption-font",
                                         "--caption", "--logo-size", "--size", "--fps"};
    static const char* const plain[] = {"--force", "--keep-inside", "--keep-background"};
    const auto is_option = [](const std::string& word) {
        const std::string name = word.substr(0, word.find('='));
        for (const char* o : valued)
            if (name == o)
                return true;
        for (const char* o : plain)
            if (word == o)
                return true;
        return name == "--ink-colour";
    };
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // --name=VALUE for an option that takes one; --ink-colour's value is only ever so.
        std::string given;
        bool has_given = false;
        if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos &&
                                           a.compare(0, eq, "--ink-colour") != 0) {
            const std::string name = a.substr(0, eq);
            for (const char* o : valued)
                has_given = has_given || name == o;
            for (const char* o : plain)
                if (name == o)
                    return usage("make: " + name + " takes no value");
            if (has_given) {
                given = a.substr(eq + 1);
                a = name;
            }
        }
        // The next word is the value, unless it is the next option: an option given without
        // its value is told as that, not as a wrong value.
        auto value = [&](std::string& to) {
            if (has_given) {
                to = given;
                return true;
            }
            if (i + 1 >= argc || is_option(argv[i + 1]))
                return false;
            to = argv[++i];
            return true;
        };
        if (a == "--letters") {
            if (!value(letters))
                return usage("make: --letters needs its text");
            have_letters = true;
        } else if (a == "--font" || a == "--logo" || a == "--caption-font") {
            if (!value(a == "--font" ? font : a == "--logo" ? logo : caption_font))
                return usage("make: " + a + " needs a file");
        } else if (a == "--caption") {
            captions.emplace_back();
            if (!value(captions.back()))
                return usage("make: --caption needs its text");
        } else if (a == "--logo-size") {
            std::string n;
            if (!value(n))
                return usage("make: --logo-size needs a number");
            char* end = nullptr;
            errno = 0;
            const long size = strtol(n.c_str(), &end, 10);
            if (n.empty() || !isdigit(static_cast<unsigned char>(n[0])) || *end != '\0' ||
                errno != 0 || size < LOGO_BOX_MIN || size > LOGO_BOX_MAX) {
                fprintf(stderr, "%s\n",
                        named("{tool}: --logo-size takes a whole number of pixels from " +
                              std::to_string(LOGO_BOX_MIN) + " to " + std::to_string(LOGO_BOX_MAX) +
                              ", not " + quoted(n))
                            .c_str());
                return 2;
            }
            box = int(size);
            box_given = true;
        } else if (a == "--size") {
            std::string size;
            if (!value(size))
                return usage("make: --size needs a size, such as 1920x1080");
            const std::string why = parse_stage(size, st);
            if (!why.empty())
                return usage("make: --size " + size + ": " + why);
        } else if (a == "--fps") {
            std::string text;
            if (!value(text))
                return usage("make: --fps needs a rate, such as 60");
            const std::string why = parse_rate(text, rate);
            if (!why.empty())
                return usage("make: --fps " + text + ": " + why);
        } else if (a == "--force") {
            force = true;
        } else if (a == "--ink-colour" || a.rfind("--ink-colour=", 0) == 0) {
            // Alone it is white (the name kept out of the code, where lintian would read its
            // letters run into the next instruction as a misspelt word).
            const std::string name = a == "--ink-colour" ? std::string("#ffffff") : a.substr(13);
            if (!parse_colour(name, ink))
                return usage("make: --ink-colour=" + name +
                             ": not a colour such as white, #ffd000 or #fd0");
            if (ink == 0)
                return usage("make: --ink-colour=" + name +
                             ": black is see-through in the show; give a colour that shows");
            recolour = true;
        } else if (a == "--keep-inside") {
            keep_inside = true;
        } else if (a == "--keep-background") {
            keep_background = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("make: unknown option " + a);
        } else if (dir.empty()) {
            dir = a;
        } else {
            return usage("make: one folder only, and " + quoted(a) + " is a second");
        }
    }
    if (!have_letters)
        return usage("make: no --letters given");
    if (dir.empty())
        return usage("make: no folder given");
    // The box, the strip and the caption's font scale with the window.
    box = box_given ? st.px(box) : logo_box(st);
    const int points = caption_points(st);

    // Everything is checked before anything is written.
    std::vector<letter> chars;
    if (!split_letters(letters, chars))
        return fail("--letters " + quoted(letters) + " is not UTF-8 text");
    if (chars.size() != 5)
        return fail("--letters needs five characters, and " + quoted(letters) + " has " +
                    std::to_string(chars.size()));
    for (size_t i = 0; i < 5; ++i)
        if (chars[i].points.size() != 1)
            return fail("character " + std::to_string(i + 1) + " of " + quoted(letters) + ", " +
                        quoted(chars[i].text) + ", is " + std::to_string(chars[i].points.size()) +
                        " code points that Unicode has no one character for; a column takes one");
    if (captions.size() > CAPTION_LINES)
        return fail("--caption may be given up to 8 times, for keys 2 to 9");
    for (const std::string& c : captions) {
        if (c.find_first_of("\r\n") != std::string::npos)
            return fail("--caption number " + std::to_string(&c - &captions[0] + 1) +
                        " holds a line break; give each line a --caption of its own");
        // A caption is UTF-8 as given: one that begins as a byte-order mark or as UTF-16 would
        // is read as it is, as the captions.txt it goes into will be.
        std::vector<std::string> one;
        const std::string wrong = parse_captions("\xEF\xBB\xBF" + c, one); // "line 1 is ..."
        if (!wrong.empty())
            return fail("--caption " + quoted(c) +
                        (wrong.rfind("line 1 ", 0) == 0 ? wrong.substr(6) : ": " + wrong));
    }
    const std::string caption_text = caption_lines(captions);
    // And the file whole, as demo will read it.
    if (std::vector<std::string> all; !captions.empty()) {
        const std::string wrong = parse_captions(caption_text, all);
        if (!wrong.empty())
            return fail("the captions, as captions.txt: " + wrong);
    }
    // Each file given is opened first, so that a wrong name is told as such, not as a bad font.
    for (const std::string* file : {&font, &caption_font, &logo}) {
        const std::string why = file->empty() ? "" : unreadable(*file);
        if (!why.empty())
            return fail(*file + ": " + why);
    }
    std::vector<uint16_t> text;
    TTF_Font* letter_font = TTF_OpenFont(font.c_str(), 40);
    if (letter_font == nullptr)
        return fail(font + " does not open as a font");
    for (size_t i = 0; i < 5; ++i) {
        const uint32_t cp = uint32_t(chars[i].points[0]);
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
    if (!opens_at(caption_font, points))
        return fail(caption_font + " does not open as a font at size " + std::to_string(points));
    std::string font_bytes;
    if (const int error = read_file(caption_font, font_bytes))
        return fail(caption_font + ": " + reason(error));

    rgba_image v;
    std::string note, warning;
    if (logo.empty()) {
        v = draw_sample_logo(logo_box(st));
    } else {
        std::string first_frame;
        const std::string unread = read_logo(logo, box, v, first_frame);
        if (!unread.empty())
            return fail(logo + ": " + unread);
        if (!first_frame.empty())
            note = first_frame;
        uint32_t rgb = 0;
        enclosed_parts parts;
        const double keyed = keep_background ? 0 : key_out_background(v, rgb, keep_inside, parts);
        if (keyed > 0) {
            const std::string colour = colour_name(rgb);
            note += std::string(note.empty() ? "" : "; ") + "keyed out the " + colour +
                    " background: " + std::to_string(int(std::lround(keyed * 100))) +
                    " % of the logo";
            const auto count = [](int n, const char* one, const char* many) {
                return std::to_string(n) + " " + (n == 1 ? one : many);
            };
            if (parts.keyed > 0)
                note += ", with " + count(parts.keyed, "part", "parts") +
                        " of it the logo encloses (--keep-inside keeps them)";
            if (parts.kept > 0)
                note += "; kept " + count(parts.kept, "part", "parts") + " of " + colour +
                        " the logo encloses, as asked";
            if (parts.thin_kept > 0)
                note += "; kept " + count(parts.thin_kept, "thin part", "thin parts") + " of " +
                        colour + " inside it, too narrow to be background, as the logo's own";
        } else if (one_colour_border(v, rgb))
            warning = "warning: " + logo + " " + square_warning(rgb);
    }
    if (recolour)
        recolour_ink(v, ink);
    // Fitted to the box, then its blacks lifted, so that what is dark stays seen.
    int fw = 0, fh = 0;
    fit_size(v.w, v.h, box, box_given, fw, fh);
    const std::string what = logo.empty() ? std::string("the sample logo") : logo;
    rgba_image fitted = resample(v, fw, fh);
    if (fitted.w == 0)
        return fail("cannot scale " + what);
    lift_blacks(fitted);
    // Unless a box was asked for, a logo whose ink would sweep over the caption as it spins
    // (a square's corners reach farther than its sides) is made smaller until it keeps clear.
    const std::vector<caption_band> bands =
        box_given ? std::vector<caption_band>() : caption_bands(caption_font, captions, st);
    for (int tries = 0; !bands.empty() && tries < 4; ++tries) {
        const int h = spin_clear_height(fitted, bands, st);
        if (h >= fitted.h)
            break;
        fw = std::max(1, int(std::lround(double(fitted.w) * h / fitted.h)));
        fh = h;
        fitted = resample(v, fw, fh);
        if (fitted.w == 0)
            return fail("cannot scale " + what);
        lift_blacks(fitted);
    }
    v = fitted;
    // A photo, or an icon opaque nearly to its edges, turns as the rectangle it fills.
    const double covered = box_covered(v);
    // A dark logo on the show's black: seen only as the holes it cuts in the letters.
    std::string dark;
    const uint8_t ink_rgb[3] = {uint8_t(ink >> 16), uint8_t(ink >> 8), uint8_t(ink)};
    if (const double share = dark_ink_share(v); !recolour && share > 0.5) {
        dark = "warning: " + what + ": " + dark_warning(share) +
               "; give it one colour with --ink-colour (white, or --ink-colour=#RRGGBB), "
               "its shape kept";
    } else if (recolour && contrast_on_black(ink_rgb) < kInkContrast) {
        // The colour asked for is itself too dark: the logo is given it, and told so.
        char hex[16];
        snprintf(hex, sizeof hex, "#%06x", unsigned(ink));
        char ratio[16];
        snprintf(ratio, sizeof ratio, "%g", kInkContrast);
        dark = std::string("warning: --ink-colour ") + hex +
               " is too dark to stand out on the show's black (under " + ratio +
               ":1 against it), so the logo can hardly be seen; give a brighter one, such as "
               "white";
    }
    if (!logo.empty() && warning.empty() && v.w >= kRectangleSide && v.h >= kRectangleSide &&
        covered >= kRectangleShare)
        warning = "warning: " + logo + " " + rectangle_warning(covered);
    rgba_image strip;
    const std::string trouble = draw_letter_strip(font, text, strip, st);
    if (!trouble.empty())
        return fail(trouble);
    // What check would say of the logo over the letters, said here as it says it.
    std::string hides = hiding_warning(v, strip, st);
    if (!hides.empty())
        hides = "warning: " + what + ": " + hides;

    const std::string no_folder = make_folder(dir);
    if (!no_folder.empty())
        return fail("cannot make the folder " + dir + ": " + no_folder);
    std::vector<std::string> names = {"vcr.ttf", "v.png", "letters.png"};
    if (!captions.empty())
        names.push_back("captions.txt");
    // A show for another size than 640 x 480, or for a rate, says so in its size.txt; one for
    // 640 x 480 at no rate has none, and one left from an earlier show is replaced by none.
    const bool sized = st != stage() || rate.set();
    const std::string size_file = dir + "/" + STAGE_FILE;
    if (sized || exists(size_file))
        names.push_back(STAGE_FILE);
    if (!force)
        for (const std::string& name : names)
            if (exists(dir + "/" + name))
                return fail(dir + "/" + name + " exists; give --force to replace it");
    int error = write_new(dir + "/vcr.ttf",
                          [&](const std::string& p) { return write_file(p, font_bytes); });
    if (error == 0)
        error = write_new(dir + "/v.png", [&](const std::string& p) { return write_png(p, v); });
    if (error == 0)
        error = write_new(dir + "/letters.png",
                          [&](const std::string& p) { return write_png(p, strip); });
    if (error == 0 && !captions.empty())
        error = write_new(dir + "/captions.txt",
                          [&](const std::string& p) { return write_file(p, caption_text); });
    if (error == 0 && sized)
        error = write_new(size_file, [&](const std::string& p) {
            return write_file(p, stage_line(st, rate) + "\n");
        });
    else if (error == 0 && exists(size_file) && unlink(size_file.c_str()) != 0)
        error = errno;
    if (error != 0)
        return fail("cannot write into " + dir + ": " + reason(error));
    if (!note.empty())
        fail(note);
    if (!warning.empty())
        fail(warning);
    if (!dark.empty())
        fail(dark);
    if (!hides.empty())
        fail(hides);
    // The captions as check reads them in the made folder, its warnings on standard error too.
    if (TTF_Font* made_font = TTF_OpenFont((dir + "/vcr.ttf").c_str(), points)) {
        findings f;
        f.warnings_only = true;
        check_captions(dir, made_font, st, f);
        TTF_CloseFont(made_font);
    }
    return 0;
}
