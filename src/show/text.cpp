// Captions laid out by Pango: the ones SDL_ttf cannot draw as they are written (a character
// vcr.ttf lacks, a script that joins, reorders or runs right to left, combining marks) or that
// are wider than the window. vcr.ttf is added to fontconfig as the program's own font and named
// first, so its glyphs are used wherever it has them, the system's fonts for the rest. demo's
// captions (src/captions.cpp, through the frame library) and demo-assets check call it.
#include "show.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <utf8proc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace {

utf8proc_int32_t next_char(const std::string& s, size_t& at) {
    utf8proc_int32_t cp = -1;
    const utf8proc_ssize_t n =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + at,
                         utf8proc_ssize_t(s.size() - at), &cp);
    at += n > 0 ? size_t(n) : 1;
    return n > 0 ? cp : -1;
}

// The show library's one process-wide state, kept here together: the caption fonts added to the
// process's own fontconfig configuration (which this file changes, as a font of a show must be
// found by its family), and the font maps of the typesetters alive, told when it changes. Used
// from the one thread of a process that sets captions.
std::vector<std::string> added_fonts;
std::vector<PangoFontMap*> live_maps;

} // namespace

bool needs_shaping(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const utf8proc_int32_t cp = next_char(text, at);
        if (cp < 0 || cp > 0xffff)
            return true;
        const utf8proc_property_t* p = utf8proc_get_property(cp);
        switch (p->category) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF: // joiners, bidirectional controls
            return true;
        default:
            break;
        }
        switch (p->bidi_class) {
        case UTF8PROC_BIDI_CLASS_R:
        case UTF8PROC_BIDI_CLASS_AL:
        case UTF8PROC_BIDI_CLASS_AN:
            return true;
        default:
            break;
        }
        // Conjoining Hangul jamo build syllables of several characters.
        if ((cp >= 0x1100 && cp <= 0x11ff) || (cp >= 0xa960 && cp <= 0xa97f) ||
            (cp >= 0xd7b0 && cp <= 0xd7ff))
            return true;
    }
    return false;
}

bool drawn_as_written(const std::string& text, const std::function<bool(uint32_t)>& has_glyph,
                      int width, const stage& st) {
    if (needs_shaping(text) || width > caption_wrap_width(st))
        return false;
    for (size_t at = 0; at < text.size();) {
        const utf8proc_int32_t cp = next_char(text, at);
        if (cp < 0 || (utf8proc_category(cp) != UTF8PROC_CATEGORY_CC && !has_glyph(uint32_t(cp))))
            return false;
    }
    return true;
}

namespace {

// Whether the font's figures 0 to 9 all advance alike as SDL_ttf draws them, which cannot ask a
// font for its tabular ones.
bool figures_of_one_width(TTF_Font* font) {
    int first = -1;
    for (Uint16 c = '0'; c <= '9'; ++c) {
        int min_x = 0, max_x = 0, min_y = 0, max_y = 0, advance = 0;
        if (TTF_GlyphMetrics(font, c, &min_x, &max_x, &min_y, &max_y, &advance) != 0 ||
            (first >= 0 && advance != first))
            return false;
        first = advance;
    }
    return true;
}

} // namespace

bool drawn_by_ttf(TTF_Font* font, const std::string& text, const stage& st, int* width, int* height,
                  bool ticking) {
    int w = 0, h = 0;
    const bool measured = TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0;
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    return measured && (!ticking || figures_of_one_width(font)) &&
           drawn_as_written(
               text,
               [font](uint32_t cp) {
                   return cp <= 0xffff && TTF_GlyphIsProvided(font, Uint16(cp));
               },
               w, st);
}

int ttf_baseline(TTF_Font* font, const stage& st) {
    return caption_rect(0, TTF_FontHeight(font), st).y + TTF_FontAscent(font);
}

bool has_ink(const caption_art& art) {
    return std::any_of(art.pixels.begin(), art.pixels.end(),
                       [](uint32_t v) { return (v >> 24) != 0; });
}

uint32_t unpremultiplied(uint32_t v) {
    const uint32_t a = v >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : v;
    auto un = [&](int shift) {
        return std::min<uint32_t>(255, (((v >> shift) & 0xff) * 255 + a / 2) / a);
    };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
}

int caption_wrap_width(const stage& st) {
    return st.w - 2 * int(std::lround(st.w * CAPTION_MARGIN));
}

namespace {

// The face made for each script that fontconfig would otherwise take from whatever font has
// its letters (the monospaced or serif faces that match vcr.ttf's family best): Noto's sans
// faces, where they are installed; the sans-serif faces follow.
const char* face_for(GUnicodeScript script) {
    switch (script) {
    case G_UNICODE_SCRIPT_ARABIC:
        return "Noto Sans Arabic";
    case G_UNICODE_SCRIPT_ARMENIAN:
        return "Noto Sans Armenian";
    case G_UNICODE_SCRIPT_BENGALI:
        return "Noto Sans Bengali";
    case G_UNICODE_SCRIPT_CHEROKEE:
        return "Noto Sans Cherokee";
    case G_UNICODE_SCRIPT_DEVANAGARI:
        return "Noto Sans Devanagari";
    case G_UNICODE_SCRIPT_ETHIOPIC:
        return "Noto Sans Ethiopic";
    case G_UNICODE_SCRIPT_GEORGIAN:
        return "Noto Sans Georgian";
    case G_UNICODE_SCRIPT_GUJARATI:
        return "Noto Sans Gujarati";
    case G_UNICODE_SCRIPT_GURMUKHI:
        return "Noto Sans Gurmukhi";
    case G_UNICODE_SCRIPT_HEBREW:
        return "Noto Sans Hebrew";
    case G_UNICODE_SCRIPT_KANNADA:
        return "Noto Sans Kannada";
    case G_UNICODE_SCRIPT_KHMER:
        return "Noto Sans Khmer";
    case G_UNICODE_SCRIPT_LAO:
        return "Noto Sans Lao";
    case G_UNICODE_SCRIPT_MALAYALAM:
        return "Noto Sans Malayalam";
    case G_UNICODE_SCRIPT_MYANMAR:
        return "Noto Sans Myanmar";
    case G_UNICODE_SCRIPT_ORIYA:
        return "Noto Sans Oriya";
    case G_UNICODE_SCRIPT_SINHALA:
        return "Noto Sans Sinhala";
    case G_UNICODE_SCRIPT_SYRIAC:
        return "Noto Sans Syriac";
    case G_UNICODE_SCRIPT_TAMIL:
        return "Noto Sans Tamil";
    case G_UNICODE_SCRIPT_TELUGU:
        return "Noto Sans Telugu";
    case G_UNICODE_SCRIPT_THAANA:
        return "Noto Sans Thaana";
    case G_UNICODE_SCRIPT_THAI:
        return "Noto Sans Thai";
    case G_UNICODE_SCRIPT_HIRAGANA:
    case G_UNICODE_SCRIPT_KATAKANA:
        return "Noto Sans CJK JP";
    case G_UNICODE_SCRIPT_HANGUL:
        return "Noto Sans CJK KR";
    case G_UNICODE_SCRIPT_BOPOMOFO:
        return "Noto Sans CJK TC";
    default:
        return nullptr;
    }
}

bool letter_or_mark(utf8proc_int32_t cp) {
    const utf8proc_category_t c = utf8proc_category(cp);
    return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_ME;
}

bool punctuation(utf8proc_int32_t cp) {
    const utf8proc_category_t c = utf8proc_category(cp);
    return c >= UTF8PROC_CATEGORY_PC && c <= UTF8PROC_CATEGORY_PO;
}

} // namespace

std::string language_of(const char* language, const char* lc_all, const char* lang) {
    for (const char* v : {language, lc_all, lang}) {
        if (v == nullptr || *v == '\0')
            continue;
        std::string first = v;
        first = first.substr(0, first.find(':')); // LANGUAGE's list, its first
        first = first.substr(0, first.find_first_of(".@"));
        if (first.empty() || first == "C" || first == "POSIX")
            continue;
        return first;
    }
    return "";
}

const char* han_face(const std::string& text, const std::string& language) {
    bool kana = false, hangul = false;
    for (size_t at = 0; at < text.size();) {
        const utf8proc_int32_t cp = next_char(text, at);
        if (cp < 0)
            continue;
        const GUnicodeScript script = g_unichar_get_script(gunichar(cp));
        kana = kana || script == G_UNICODE_SCRIPT_HIRAGANA || script == G_UNICODE_SCRIPT_KATAKANA;
        hangul = hangul || script == G_UNICODE_SCRIPT_HANGUL;
    }
    if (kana)
        return "Noto Sans CJK JP";
    if (hangul)
        return "Noto Sans CJK KR";
    const std::string lang = language.substr(0, language.find_first_of("_-"));
    const std::string rest = language.size() > lang.size() ? language.substr(lang.size() + 1) : "";
    if (lang == "zh") {
        if (rest == "HK")
            return "Noto Sans CJK HK";
        if (rest == "TW" || rest == "MO" || rest == "Hant" || rest.rfind("Hant", 0) == 0)
            return "Noto Sans CJK TC";
        return "Noto Sans CJK SC";
    }
    if (lang == "ko")
        return "Noto Sans CJK KR";
    return "Noto Sans CJK JP";
}

struct typesetter::impl {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    std::string family;
    PangoWeight weight = PANGO_WEIGHT_NORMAL;
    PangoStyle style = PANGO_STYLE_NORMAL;
    std::string file_family; // what the file calls itself, for what check says
    std::string language;    // the user's, for Han
};

typesetter::typesetter(const std::string& font_file) : p_(new impl) {
    p_->language = language_of(getenv("LANGUAGE"), getenv("LC_ALL"), getenv("LANG"));
    int count = 0;
    FcPattern* face =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(font_file.c_str()), 0, nullptr, &count);
    if (face == nullptr)
        return;
    FcChar8* family = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, 0, &family) == FcResultMatch)
        p_->family = reinterpret_cast<const char*>(family);
    int weight = 0, slant = 0;
    if (FcPatternGetInteger(face, FC_WEIGHT, 0, &weight) == FcResultMatch)
        p_->weight = PangoWeight(FcWeightToOpenType(weight));
    if (FcPatternGetInteger(face, FC_SLANT, 0, &slant) == FcResultMatch)
        p_->style = slant == FC_SLANT_ITALIC    ? PANGO_STYLE_ITALIC
                    : slant == FC_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                                : PANGO_STYLE_NORMAL;
    FcPatternDestroy(face);
    // The font joins the process's own fontconfig configuration, once for each file: a
    // configuration of our own would outlive Pango's font map, which never lets go of it. The
    // font maps made before it are told that the configuration changed.
    char* real = realpath(font_file.c_str(), nullptr);
    const std::string file = real != nullptr ? real : font_file;
    free(real);
    if (std::find(added_fonts.begin(), added_fonts.end(), file) == added_fonts.end()) {
        if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            p_->family.clear();
            return;
        }
        added_fonts.push_back(file);
        for (PangoFontMap* other : live_maps)
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(other));
    }
    p_->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (p_->map == nullptr)
        return;
    live_maps.push_back(p_->map);
    p_->context = pango_font_map_create_context(p_->map);
    // Drawn as SDL_ttf draws vcr.ttf's captions: whole pixels, no smoothing.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(p_->context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(p_->context, 72);
}

typesetter::~typesetter() {
    if (p_->context != nullptr)
        g_object_unref(p_->context);
    if (p_->map != nullptr) {
        live_maps.erase(std::find(live_maps.begin(), live_maps.end(), p_->map));
        g_object_unref(p_->map);
    }
    delete p_;
}

bool typesetter::ready() const {
    return p_->context != nullptr && !p_->family.empty();
}

namespace {

void add_family(PangoAttrList* attrs, const std::string& families, size_t from, size_t to) {
    PangoAttribute* a = pango_attr_family_new(families.c_str());
    a->start_index = guint(from);
    a->end_index = guint(to);
    pango_attr_list_insert(attrs, a);
}

// After vcr.ttf, the faces made for each script of the text, then the sans-serif ones, so that
// no monospaced or serif face of the system's draws a script for want of a better match; Han in
// the face of the caption's language. Punctuation between letters of a script with a face of its
// own is drawn in that face, not in vcr.ttf's, which would stand apart from them.
void faces_for_scripts(const typesetter::impl& t, const std::string& text, PangoAttrList* attrs) {
    const std::string han = han_face(text, t.language);
    PangoScriptIter* it = pango_script_iter_new(text.data(), int(text.size()));
    do {
        const char *start = nullptr, *end = nullptr;
        PangoScript script = PANGO_SCRIPT_COMMON;
        pango_script_iter_get_range(it, &start, &end, &script);
        const GUnicodeScript s = GUnicodeScript(script);
        const char* face = s == G_UNICODE_SCRIPT_HAN ? han.c_str() : face_for(s);
        if (face == nullptr)
            continue;
        const size_t from = size_t(start - text.data()), to = size_t(end - text.data());
        add_family(attrs, t.family + "," + face + ",sans-serif", from, to);
        // Its punctuation after a letter of the script, and before one or at the end.
        const std::string run = text.substr(from, to - from);
        utf8proc_int32_t before = -1;
        for (size_t at = 0; at < run.size();) {
            const size_t here = at;
            const utf8proc_int32_t cp = next_char(run, at);
            if (cp < 0 || utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS)
                continue;
            if (punctuation(cp) && before >= 0 && letter_or_mark(before) &&
                g_unichar_get_script(gunichar(before)) == s) {
                utf8proc_int32_t after = -1;
                for (size_t next = at; next < run.size() && after < 0;) {
                    const utf8proc_int32_t c = next_char(run, next);
                    if (c >= 0 && utf8proc_category(c) != UTF8PROC_CATEGORY_ZS)
                        after = c;
                }
                if (after < 0 ||
                    (letter_or_mark(after) && g_unichar_get_script(gunichar(after)) == s))
                    add_family(attrs, std::string(face) + "," + t.family + ",sans-serif",
                               from + here, from + at);
                continue;
            }
            before = cp;
        }
    } while (pango_script_iter_next(it));
    pango_script_iter_free(it);
}

// The text laid out at px pixels to the em, wrapped at width; the caller unrefs it.
PangoLayout* layout_at(const typesetter::impl& t, const std::string& text, double px, int width,
                       PangoWrapMode wrap = PANGO_WRAP_WORD) {
    PangoLayout* layout = pango_layout_new(t.context);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, (t.family + ",sans-serif").c_str());
    pango_font_description_set_weight(d, t.weight);
    pango_font_description_set_style(d, t.style);
    pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    // Figures of one width, so that a countdown's line keeps its width from second to second.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum=1"));
    faces_for_scripts(t, text, attrs);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, wrap);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

// Whether the layout holds the caption: three lines at most, none wider than width.
bool fits(PangoLayout* layout, int width) {
    if (pango_layout_get_line_count(layout) > CAPTION_LINES_MAX)
        return false;
    PangoRectangle logical;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    bool ok = true;
    do {
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        ok = ok && logical.width <= width * PANGO_SCALE;
    } while (ok && pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return ok;
}

// Whether the text at px, wrapped at width in that way, fits.
bool fits_at(const typesetter::impl& t, const std::string& text, double px, int width,
             PangoWrapMode wrap) {
    PangoLayout* layout = layout_at(t, text, px, width, wrap);
    const bool ok = fits(layout, width);
    g_object_unref(layout);
    return ok;
}

// Smaller by a tenth at a time, to a sixth of the caption's size.
constexpr int SIZE_STEPS = 18;

} // namespace

double typesetter::size_for(const std::string& text, const stage& st) const {
    const int width = caption_wrap_width(st);
    // Broken between words where it fits so at some size; else, for a caption with too few
    // places to break (a long word, a script written without spaces), between characters too.
    for (PangoWrapMode wrap : {PANGO_WRAP_WORD, PANGO_WRAP_WORD_CHAR}) {
        double px = caption_points(st);
        for (int i = 0; i < SIZE_STEPS; ++i, px *= 0.9)
            if (fits_at(*p_, text, px, width, wrap))
                return px;
    }
    double smallest = caption_points(st);
    for (int i = 1; i < SIZE_STEPS; ++i)
        smallest *= 0.9;
    return smallest;
}

caption_art typesetter::set(const std::string& text, const stage& st, int baseline,
                            double px) const {
    caption_art art;
    if (!ready())
        return art;
    int width = caption_wrap_width(st);
    const PangoWrapMode wrap =
        fits_at(*p_, text, px, width, PANGO_WRAP_WORD) ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR;
    PangoLayout* layout = layout_at(*p_, text, px, width, wrap);
    // What does not fit even at the smallest size is cut to three lines.
    if (!fits(layout, width)) {
        pango_layout_set_height(layout, -CAPTION_LINES_MAX);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else if (const int lines = pango_layout_get_line_count(layout); lines > 1) {
        // Balanced: the narrowest width that keeps the caption on as many lines, so that the
        // words are shared out evenly among them and no word is left alone on the last.
        int low = width / lines, high = width;
        while (low < high) {
            const int mid = (low + high) / 2;
            PangoLayout* tried = layout_at(*p_, text, px, mid, wrap);
            const bool same = pango_layout_get_line_count(tried) == lines && fits(tried, mid);
            g_object_unref(tried);
            if (same)
                high = mid;
            else
                low = mid + 1;
        }
        if (high < width) {
            g_object_unref(layout);
            width = high;
            layout = layout_at(*p_, text, px, width, wrap);
        }
    }
    art.lines = pango_layout_get_line_count(layout);
    art.unknown = pango_layout_get_unknown_glyphs_count(layout);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // The picture holds the ink and the lines' own boxes, whichever reaches farther.
    const int x0 = std::min(ink.x, logical.x), y0 = std::min(ink.y, logical.y);
    const int x1 = std::max(ink.x + ink.width, logical.x + logical.width);
    const int y1 = std::max(ink.y + ink.height, logical.y + logical.height);
    art.w = std::max(0, x1 - x0);
    art.h = std::max(0, y1 - y0);
    // The last line's baseline where a caption's one line has it.
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    while (pango_layout_iter_next_line(it)) {
    }
    const int last_baseline = PANGO_PIXELS(pango_layout_iter_get_baseline(it));
    pango_layout_iter_free(it);
    art.x = (st.w - width) / 2 + x0;
    art.y = baseline - last_baseline + y0;
    if (art.w > 0 && art.h > 0) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, art.w, art.h);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, -x0, -y0);
        pango_cairo_show_layout(cr, layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        art.pixels.resize(size_t(art.w) * size_t(art.h));
        // Cairo's premultiplied words as plain ones, for SDL's blending.
        for (int y = 0; y < art.h; ++y)
            for (int x = 0; x < art.w; ++x)
                art.pixels[size_t(y) * size_t(art.w) + size_t(x)] =
                    unpremultiplied(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
        cairo_surface_destroy(surface);
    }
    g_object_unref(layout);
    return art;
}

std::vector<font_share> typesetter::fonts_of(const std::string& text, const stage& st,
                                             std::string& missing) const {
    std::vector<font_share> shares;
    missing.clear();
    if (!ready())
        return shares;
    PangoLayout* layout = layout_at(*p_, text, size_for(text, st), caption_wrap_width(st));
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (run == nullptr)
            continue;
        const PangoItem* item = run->item;
        std::string family;
        if (item->analysis.font != nullptr) {
            PangoFontDescription* d = pango_font_describe(item->analysis.font);
            const char* f = pango_font_description_get_family(d);
            family = f != nullptr ? f : "";
            pango_font_description_free(d);
        }
        // Characters whose glyph is the font's box: no installed font has them.
        const PangoGlyphString* glyphs = run->glyphs;
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
            if ((glyphs->glyphs[g].glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0)
                continue;
            const uint32_t cp = glyphs->glyphs[g].glyph & ~PANGO_GLYPH_UNKNOWN_FLAG;
            char buf[4];
            const utf8proc_ssize_t n = utf8proc_encode_char(
                utf8proc_int32_t(cp), reinterpret_cast<utf8proc_uint8_t*>(buf));
            const std::string ch(buf, size_t(n));
            if (n > 0 && missing.find(ch) == std::string::npos)
                missing += ch;
        }
        // Each character of the run counts for its font, but spaces and marks of every font.
        const std::string part = text.substr(size_t(item->offset), size_t(item->length));
        long chars = 0;
        for (size_t at = 0; at < part.size();) {
            const utf8proc_int32_t cp = next_char(part, at);
            if (cp >= 0 && utf8proc_category(cp) != UTF8PROC_CATEGORY_ZS)
                ++chars;
        }
        if (chars == 0)
            continue;
        const bool own = family == p_->family;
        auto found = std::find_if(shares.begin(), shares.end(), [&](const font_share& s) {
            return s.own == own && (own || s.family == family);
        });
        if (found == shares.end())
            shares.push_back({family, own, chars});
        else
            found->chars += chars;
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    g_object_unref(layout);
    // The runs come in the order they are shown, right to left ones reversed: the characters
    // none has, in the caption's own order.
    std::string in_order;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        next_char(text, at);
        const std::string ch = text.substr(from, at - from);
        if (missing.find(ch) != std::string::npos && in_order.find(ch) == std::string::npos)
            in_order += ch;
    }
    missing = in_order;
    return shares;
}
