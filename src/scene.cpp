// The scene every layer draws from, built from a show's files once the window's surface is there,
// and a frame composed of the layers: demo's shell calls it for the window, demo-record for the
// frames of a video. Also what any program drawing these frames needs first: the build's
// floating-point mode and a processor that runs it.
#include "scene.h"

#include <climits>

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#ifdef __FAST_MATH__
#include <pmmintrin.h>
#endif
#include <unistd.h>

SDL_Surface* screen = nullptr;
TTF_Font* font = nullptr;
SDL_Surface* message = nullptr;
SDL_Surface* v_logo = nullptr;
SDL_Surface* letters = nullptr;
SDL_Surface* lls[5] = {};
int logo_y = 0;
int logo_tget_y = 0;
int logo_floor = INT_MAX;
stage layout;

// The file goes through the show's image gate before SDL_image sees a byte of it, and is then
// decoded from the bytes the gate read: what was checked is what is decoded.
SDL_Surface* load_image(std::string filename, std::string* why) {
    std::string bytes;
    const std::string refused = read_show_image(filename, bytes);
    if (why != nullptr)
        *why = refused;
    if (!refused.empty())
        return nullptr;
    SDL_Surface* optimizedImage = nullptr;
    SDL_Surface* loadedImage = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    if (loadedImage != nullptr) {
        optimizedImage = SDL_DisplayFormat(loadedImage);
        SDL_FreeSurface(loadedImage);
    }
    return optimizedImage;
}

// Each glyph gets a surface of its own with the strip's flags and pixel format, so the copy
// is a plain one and no frame ever has to cut or convert.
static bool cut_glyphs() {
    const SDL_PixelFormat* f = letters->format;
    const Uint16 H = Uint16(letters->h);
    for (int i = 0; i < 5; ++i) {
        const glyph_span span = glyph_columns(i, layout);
        const Uint16 w = Uint16(span.width);
        lls[i] = SDL_CreateRGBSurface(letters->flags, w, H, f->BitsPerPixel, f->Rmask, f->Gmask,
                                      f->Bmask, f->Amask);
        if (lls[i] == nullptr)
            return false;
        SDL_Rect srect = {Sint16(span.offset), 0, w, H};
        SDL_Rect drect = {0, 0, w, H};
        SDL_UpperBlit(letters, &srect, lls[i], &drect);
    }
    return true;
}

// The show's images at the window's scale, when the show is made for another: scaled once, here.
static bool scale_to_window(SDL_Surface*& img, const stage& made_for) {
    if (made_for.h == layout.h)
        return true;
    const double r = double(layout.h) / made_for.h;
    img = resize_image(img, std::max(1, int(std::lround(img->w * r))),
                       std::max(1, int(std::lround(img->h * r))));
    return img != nullptr;
}

std::string open_font(std::string* why) {
    const std::string odd = not_a_regular_file("vcr.ttf");
    if (why != nullptr)
        *why = odd;
    if (!odd.empty())
        return "cannot open vcr.ttf";
    font = TTF_OpenFont("vcr.ttf", caption_points(layout));
    return font == nullptr ? "cannot open vcr.ttf" : "";
}

std::string load_pictures(const stage& made_for, std::string* why) {
    v_logo = load_image("v.png", why);
    if (v_logo == nullptr)
        return "cannot open v.png";
    if (!scale_to_window(v_logo, made_for))
        return "cannot scale v.png to the window";
    count_logo_ink();
    letters = load_image("letters.png", why);
    if (letters == nullptr)
        return "cannot open letters.png";
    if (!scale_to_window(letters, made_for))
        return "cannot scale letters.png to the window";
    if (!cut_glyphs())
        return "cannot make the glyph surfaces from letters.png";
    return "";
}

void free_scene() {
    SDL_FreeSurface(v_logo);
    v_logo = nullptr;
    count_logo_ink();
    SDL_FreeSurface(letters);
    letters = nullptr;
    for (SDL_Surface*& glyph : lls) {
        SDL_FreeSurface(glyph);
        glyph = nullptr;
    }
    SDL_FreeSurface(message);
    message = nullptr;
    drop_captions();
    if (font != nullptr)
        TTF_CloseFont(font);
    font = nullptr;
    forget_marks();
    logo_y = logo_tget_y = 0;
    logo_floor = INT_MAX;
    layout = stage();
}

// The logo's height is that of the glide's next step: a key's new target shows in the frame of
// the pass that took it. Composed back to front on the window surface.
void compose_frame_at(const v_ctx& vv, const l_ctx (&ll)[5], float part) {
    clear_screen();
    if (stars_on_backdrop())
        draw_starfield_at(part);
    draw_caption();
    const int y = glide_at(glide_step(logo_y, logo_tget_y), logo_tget_y, part);
    for (int n = 0; n < 5; ++n)
        draw_letters_at(ll[n], n, y, part);
    draw_v_at(vv, layout.w / 2, y, part);
}

void compose_loop_frame(const loop_plan& plan, int64_t n) {
    const loop_moment m = loop_moment_at(plan, n);
    clear_screen();
    if (stars_on_backdrop())
        draw_starfield_after(m.stars);
    draw_caption();
    for (int i = 0; i < 5; ++i)
        draw_letter_zoomed(i, logo_tget_y, loop_letter_zoom(m, i));
    draw_v_posed(loop_pose(m), layout.w / 2, logo_tget_y);
}

void step_motion(v_ctx& vv, l_ctx (&ll)[5]) {
    step_starfield();
    logo_y = glide_step(logo_y, logo_tget_y);
    for (l_ctx& l : ll)
        l_step(l);
    v_step(vv);
}

void compose_frame(v_ctx& vv, l_ctx (&ll)[5]) {
    compose_frame_at(vv, ll, 0);
    step_motion(vv, ll);
}

// Set here so that the frames do not depend on how the program was linked.
void enable_flush_to_zero() {
#ifdef __FAST_MATH__
    _mm_setcsr(_mm_getcsr() | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
#endif
}

#if defined(__AVX__) || defined(__FMA__)
// A build for processors with AVX and FMA may use them anywhere, so on a processor without them
// it would die of an illegal instruction. This runs first, before main and the other
// initialisers, compiled for any x86-64 processor, and refuses such a processor in one line.
__attribute__((constructor(101), target("no-avx,no-fma"))) static void
refuse_processors_without_avx_and_fma(int argc, char** argv, char**) {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx") && __builtin_cpu_supports("fma"))
        return;
    // The program's name as started, and the line, in plain loops: the C++ headers' inline
    // string functions cannot be inlined into a function built for other instructions.
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "demo";
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '/')
            name = c + 1;
    static const char tail[] = ": this processor lacks AVX or FMA, which this build needs\n";
    size_t n = 0;
    while (name[n] != '\0')
        ++n;
    if (write(2, name, n) < 0 || write(2, tail, sizeof tail - 1) < 0) {
        // standard error is gone: there is no one to tell
    }
    _exit(1);
}
#endif
