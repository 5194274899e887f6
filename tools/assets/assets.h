// What demo-assets' parts share: main and the messages (demo_assets.cpp), `make` (make.cpp),
// `check` (check.cpp) and the drawing that `make` calls (draw.cpp).
#pragma once

#include "png_write.h"
#include "show.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <utf8proc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The two commands; each returns the exit status.
int make(int argc, char** argv);
int check(int argc, char** argv);

// What is wrong with the call, in one line after the tool's name, then the usage lines, on
// standard error; returns 2.
int usage(const std::string& wrong);
// The line on standard error after the tool's name; returns 1.
int fail(const std::string& line);
// text with {tool} and {show} replaced by the names as started: demo-assets and demo in the
// build, kolmia-demo-assets and kolmia-demo once installed.
std::string named(std::string text);

// The system's reason for errno in the words of our messages ("no such file", "is a folder").
std::string reason(int error);
// Why path cannot be opened for reading, or "" when it can; a link that leads nowhere is told
// apart from a missing file.
std::string unreadable(const std::string& path);

// The whole file into bytes (make.cpp): 0 when read whole, else the system's error.
int read_file(const std::string& path, std::string& bytes);

bool is_folder(const std::string& path);

// What check finds, a line each on standard output; with warnings_only (for make), only its
// warnings and errors, on standard error after the tool's name.
struct findings {
    bool warnings_only = false;
    bool no_warnings = false; // the window is not known: no warning can be judged
    std::string demo_line;    // the first line demo would print and stop with, if any
    void ok(const std::string& file, const std::string& what);
    void warn(const std::string& file, const std::string& what);
    void error(const std::string& file, const std::string& what, const std::string& line);
};
// Where a caption that is not blank stands, as demo shows it in the window: its top row, on how
// many lines, and how much higher than for one line the logo rests with it up (logo_target's
// rise); key: the key that shows it.
struct caption_band {
    int top = 0, lines = 1, rise = 0, key = 0;
};
// The band of a caption: SDL_ttf's one line in the font (a built-in caption's always), or
// Pango's lines with vcr.ttf (font_file) first, made once into setter; nothing for one that
// draws nothing.
bool band_of(const std::string& line, bool builtin, TTF_Font* font, const std::string& font_file,
             std::unique_ptr<typesetter>& setter, const stage& st, caption_band& band);
// scenes.txt in dir, where there is one, as demo-remote follow reads it: what is wrong with
// it, keys without a caption, a "then" on a caption that never reaches 0:00, and names alike
// but for case and spaces.
void check_scenes(const std::string& dir, findings& f);
// The built-in captions without a captions.txt in dir, else the file's, as demo will show them
// with the font (null: it cannot be opened): the bands of those that raise the logo, none for
// none. Widths are measured against the window st.
std::vector<caption_band> check_captions(const std::string& dir, TTF_Font* font, const stage& st,
                                         findings& f);

// The box the show is laid out for at 640 x 480 (logo_box at other sizes): a logo fits within
// it, or within --logo-size's, which scales with the window as the box does.
const int LOGO_BOX = 340, LOGO_BOX_MIN = 16, LOGO_BOX_MAX = 400;
// A pure-black pixel at least this opaque is meant to be seen; demo would show it as
// see-through, so make lifts it to (1, 1, 1).
const int kOpaqueEnough = 128;

// The sample logo, size x size (340 x 340 at 640 x 480).
rgba_image draw_sample_logo(int size);

// The five characters in their columns of a strip for st, 270 x 56 at 640 x 480; "" when done,
// else what went wrong.
std::string draw_letter_strip(const std::string& font_path, const std::vector<uint16_t>& text,
                              rgba_image& strip, const stage& st);

// A loaded image as 8-bit RGBA, its colours as they are; empty when it cannot be converted.
rgba_image raw_rgba(SDL_Surface* image);
// The same composited onto black, stored premultiplied.
rgba_image onto_black(SDL_Surface* image);

// The user's logo, composited onto black and stored premultiplied: "" when read, else why not
// and what to do. A scalable one (SVG) is drawn at the size of a box x box box. An animation
// gives its first frame, and note says so. read_logo (bounded.cpp) decodes it in a child process
// held to DECODE_MEMORY_MB of memory and DECODE_SECONDS of the processor, so that no file makes
// make take the machine's memory or time, whatever its decoder does; decode_logo (decode.cpp) is
// that decoding, in the process that calls it.
const int DECODE_MEMORY_MB = 1024, DECODE_SECONDS = 10;
std::string read_logo(const std::string& path, int box, rgba_image& logo, std::string& note);
std::string decode_logo(const std::string& path, int box, rgba_image& logo, std::string& note);

// The fitting of a logo (fit.cpp). The size a w x h logo takes within box x box, keeping its
// proportions: a logo that fits keeps its size unless grow.
void fit_size(int w, int h, int box, bool grow, int& fw, int& fh);
// A premultiplied image scaled to fw x fh; empty when pixman cannot.
rgba_image resample(const rgba_image& src, int fw, int fh);
// Pure black at least kOpaqueEnough opaque made (1, 1, 1); how many pixels were.
long lift_blacks(rgba_image& img);
// Whether every pixel of the image's outer edge is opaque and of one colour (within a few
// levels) other than black; rgb is that colour, as 0xRRGGBB.
bool one_colour_border(const rgba_image& img, uint32_t& rgb);
// What a logo with such a border shows as, and what to do, as the rest of a warning.
std::string square_warning(uint32_t rgb);
// How far the border's colour may vary for a background of one colour, and how far a pixel's
// may from it to be keyed out with it (JPEG's noise around a flat colour).
const int kBorderLevels = 12, kKeyLevels = 24;
// For a logo with no see-through pixel and a border of one colour (rgb, black included): that
// colour's region joined to the edge made see-through, and so the parts of it the logo encloses
// (a ring's inside, a letter's counter) with room for a kInsideSide square, unless keep_inside;
// the edge pixels next to them blended onto black as a keyed edge is. The share of the logo
// keyed out; 0, and the logo as it was, when it has see-through pixels or its border is not of
// one colour. parts counts the enclosed parts keyed, kept as asked, and kept as too thin to be
// background (a line of that colour in the artwork).
struct enclosed_parts {
    int keyed = 0, kept = 0, thin_kept = 0;
};
const int kInsideSide = 5;
double key_out_background(rgba_image& img, uint32_t& rgb, bool keep_inside, enclosed_parts& parts);
// The share of its box that demo shows the logo's ink over.
double box_covered(const rgba_image& img);
// A logo whose ink covers this much of its box (and that is at least kRectangleSide each way)
// turns as a rectangle; the warning's rest.
const double kRectangleShare = 0.9;
const int kRectangleSide = 32;
std::string rectangle_warning(double covered);
// The contrast of a colour against black, as a ratio from 1 to 21 (the WCAG reckoning): ink
// under 3:1, the least asked of graphics to be made out, does not stand out on the show's
// black. The share of a logo's ink that is so dark, as demo shows it; and the warning's words.
const double kInkContrast = 3;
double contrast_on_black(const uint8_t* rgb);
double dark_ink_share(const rgba_image& img);
std::string dark_warning(double share);
// Every pixel of a premultiplied image made the colour rgb (0xRRGGBB), its opacity kept: a
// one-colour logo, a dark wordmark or icon, made to show on black.
void recolour_ink(rgba_image& img, uint32_t rgb);
// Whether demo shows the pixel: it drops the alpha channel, and pure black is see-through.
bool inked(const rgba_image& img, int x, int y);
// What a logo, as the window st shows it, hides of the letters of the strip where it rests, as
// the rest of a warning; "" when it hides none of them (more than a quarter of one) (hiding.cpp).
std::string hiding_warning(const rgba_image& logo, const rgba_image& strip, const stage& st);
// Each inked row of the logo, with its first and one past its last inked column.
std::vector<ink_row> ink_rows(const rgba_image& logo);
// The last row a logo logo_h pixels tall draws on with a caption up, scaled to h pixels tall,
// when its ink reaches reach pixels below its centre at its own size: a caption sends it to
// logo_target (higher by rise for one on more lines than one, as far as the logo's turning
// reach at its own size, turning, lets it), and its reach grows with it.
int lowest_row(double reach, int logo_h, int h, const stage& st, int rise = 0, double turning = 0);
// The tallest such a logo may be, at most its own height, for that row to stay above the top
// row of every caption band.
int clear_height(double reach, int logo_h, const std::vector<caption_band>& bands, const stage& st,
                 double turning = 0);
// The same for the logo as it spins (turning_reach of its ink).
int spin_clear_height(const rgba_image& logo, const std::vector<caption_band>& bands,
                      const stage& st);
