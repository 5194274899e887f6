// Whether a logo hides the letters where it rests, reckoned once for check (check.cpp) and for
// make (make.cpp), which warns of the same logo in the same words.
#include "assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// How much of each glyph's ink the logo covers, at rest and at its own size, centred at logo_y:
// the letters are drawn under the logo and show only through its black.
std::vector<double> covered(const rgba_image& logo, const rgba_image& strip, int logo_y,
                            const stage& st, std::vector<size_t>* over = nullptr) {
    std::vector<double> share;
    const SDL_Rect at = logo_rect(st.w / 2, logo_y, logo.w, logo.h);
    for (int n = 0; n < 5; ++n) {
        const SDL_Rect row = letter_rect(st.w / 2, logo_y, n, strip.w, 0, strip.h, st);
        const glyph_span g = glyph_columns(n, st);
        long ink = 0, hidden = 0;
        for (int y = 0; y < strip.h; ++y)
            for (int gx = 0; gx < g.width && g.offset + gx < strip.w; ++gx) {
                if (!inked(strip, g.offset + gx, y))
                    continue;
                ++ink;
                const int lx = row.x + gx - at.x, ly = row.y + y - at.y;
                const bool under =
                    lx >= 0 && ly >= 0 && lx < logo.w && ly < logo.h && inked(logo, lx, ly);
                hidden += under;
                if (under && over != nullptr)
                    over->push_back(size_t(ly) * size_t(logo.w) + size_t(lx));
            }
        share.push_back(ink > 0 ? double(hidden) / double(ink) : 0.0);
    }
    return share;
}

// Whether what hides the letters (the logo's pixels over their ink) is an inside of one colour
// that other ink encloses all round: a ring or a frame whose inside was left solid, as a logo
// on a background of that colour is when the background is keyed out only outside. rgb: that
// colour.
bool solid_inside(const rgba_image& logo, const std::vector<size_t>& over, uint32_t& rgb) {
    // Only a logo with a see-through outside: an opaque one is told of its border instead.
    bool clear_edge = false;
    for (int x = 0; x < logo.w && !clear_edge; ++x)
        clear_edge = !inked(logo, x, 0) || !inked(logo, x, logo.h - 1);
    for (int y = 0; y < logo.h && !clear_edge; ++y)
        clear_edge = !inked(logo, 0, y) || !inked(logo, logo.w - 1, y);
    if (over.empty() || !clear_edge)
        return false;
    // The commonest colour there, in steps of 16 levels; half of it at least near that colour.
    std::vector<long> buckets(4096, 0);
    auto bucket = [&](size_t i) {
        const uint8_t* p = &logo.px[i * 4];
        return size_t(p[0] >> 4) << 8 | size_t(p[1] >> 4) << 4 | size_t(p[2] >> 4);
    };
    for (size_t i : over)
        ++buckets[bucket(i)];
    const size_t top = size_t(std::max_element(buckets.begin(), buckets.end()) - buckets.begin());
    long sum[3] = {0, 0, 0}, n = 0;
    for (size_t i : over)
        if (bucket(i) == top) {
            for (int c = 0; c < 3; ++c)
                sum[c] += logo.px[i * 4 + size_t(c)];
            ++n;
        }
    const int colour[3] = {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
    auto near = [&](size_t i) {
        const uint8_t* p = &logo.px[i * 4];
        for (int c = 0; c < 3; ++c)
            if (std::abs(p[c] - colour[c]) > kKeyLevels)
                return false;
        return inked(logo, int(i % size_t(logo.w)), int(i / size_t(logo.w)));
    };
    long close = 0;
    for (size_t i : over)
        close += near(i);
    if (close * 2 < long(over.size()))
        return false;
    // Its region, side by side; and round it other ink: within 3 pixels of its edge (a soft
    // edge's width) nothing see-through, and never the edge of the image.
    std::vector<uint8_t> in(logo.px.size() / 4, 0);
    std::vector<size_t> todo, region;
    for (size_t i : over)
        if (near(i) && !in[i]) {
            in[i] = 1;
            todo.push_back(i);
        }
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        region.push_back(i);
        const int x = int(i % size_t(logo.w)), y = int(i / size_t(logo.w));
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int k = 0; k < 4; ++k) {
            const int u = x + dx[k], v = y + dy[k];
            if (u < 0 || v < 0 || u >= logo.w || v >= logo.h)
                continue;
            const size_t j = size_t(v) * size_t(logo.w) + size_t(u);
            if (!in[j] && near(j)) {
                in[j] = 1;
                todo.push_back(j);
            }
        }
    }
    long edge = 0, open = 0;
    for (size_t i : region) {
        const int x = int(i % size_t(logo.w)), y = int(i / size_t(logo.w));
        bool at_edge = false, clear = false;
        for (int v = y - 3; v <= y + 3; ++v)
            for (int u = x - 3; u <= x + 3; ++u) {
                const bool outside = u < 0 || v < 0 || u >= logo.w || v >= logo.h;
                if (outside || !in[size_t(v) * size_t(logo.w) + size_t(u)])
                    at_edge = true;
                if (outside || !inked(logo, u, v))
                    clear = true;
            }
        edge += at_edge;
        open += clear;
    }
    rgb = uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | uint32_t(colour[2]);
    return edge > 0 && open * 20 < edge;
}

// "letter 3 (60 %)", "letters 2 (60 %) and 4 (100 %)" or "all five letters", for those more
// than a quarter hidden.
std::string hidden_letters(const std::vector<double>& share) {
    std::vector<std::string> names;
    bool all = true;
    for (size_t n = 0; n < share.size(); ++n) {
        all = all && share[n] > 0.995;
        if (share[n] > 0.25)
            names.push_back(std::to_string(n + 1) + " (" +
                            std::to_string(int(std::lround(share[n] * 100))) + " %)");
    }
    if (all)
        return "all five letters";
    std::string text = names.size() == 1 ? "letter " : "letters ";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return names.empty() ? "" : text;
}

} // namespace

std::string hiding_warning(const rgba_image& logo, const rgba_image& strip, const stage& st) {
    if (logo.w == 0 || strip.w == 0)
        return "";
    // The letters ride at the logo's height, so what it hides is the same with a caption up.
    std::vector<size_t> over;
    const std::string hidden =
        hidden_letters(covered(logo, strip, logo_target(true, logo.h, st), st, &over));
    if (hidden.empty())
        return "";
    uint32_t inside = 0;
    if (solid_inside(logo, over, inside)) {
        char hex[16];
        snprintf(hex, sizeof hex, "#%06x", unsigned(inside));
        return "at rest, with a caption or without, it hides " + hidden +
               "; where they are, its inside is solid, of one colour (" + hex +
               ") that its ink encloses: make that inside see-through (" +
               named("{tool} make --logo") +
               " keys out an inside of its background's colour) and they show";
    }
    return "at rest, with a caption or without, it hides " + hidden +
           "; the letters show only through the logo's black, so a ring or a frame, or a "
           "smaller logo, lets them show";
}
