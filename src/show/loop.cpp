// A show that loops without a seam, for demo-record --loop: the length in which every motion of
// the show comes round a whole number of times, each at most 1 % off its own speed, and where
// each motion stands at a time of the loop. The frame library draws a loop's frame from these
// (compose_loop_frame); demo's own frames never come here.
#include "show.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The spin's cycle, rest and turn, as v_step runs it after its first turn: the angle at each of
// its steps, from the step that starts a rest.
const std::vector<float>& spin_cycle() {
    static const std::vector<float> angles = [] {
        v_ctx ctx(0);
        // The first rest starts at k = 0, every later one at k = 1, where the turn left it.
        while (true) {
            const float before = ctx.angle;
            v_step(ctx);
            if (ctx.k == 1 && before > 0)
                break;
        }
        std::vector<float> out;
        do {
            out.push_back(ctx.angle);
            v_step(ctx);
        } while (!(ctx.k == 1 && out.back() > 0));
        return out;
    }();
    return angles;
}

// Whole cycles of period in steps: as many as fit best, and whether they fit within 1 %.
bool fits(double steps, double period, int64_t& cycles) {
    cycles = std::llround(steps / period);
    return cycles >= 1 && std::fabs(steps / (double(cycles) * period) - 1) <= LOOP_TOLERANCE;
}

} // namespace

int spin_cycle_steps() {
    return int(spin_cycle().size());
}

double frame_steps(int64_t frames, const frame_rate& r) {
    return double(frames) * 1e6 * double(r.den) / (double(r.num) * STEP_US);
}

bool loop_fits(int64_t frames, const frame_rate& r, loop_plan& plan) {
    const double steps = frame_steps(frames, r);
    loop_plan p;
    p.frames = frames;
    p.steps = steps;
    if (!fits(steps, PULSE_PERIOD, p.pulses) || !fits(steps, WAVE_PERIOD, p.waves) ||
        !fits(steps, spin_cycle_steps(), p.spins) || !fits(steps, STAR_PERIOD, p.star_flights) ||
        !fits(steps, LETTER_HOLD, p.holds) || !fits(steps, DEPTH_PERIOD, p.depth_cycles))
        return false;
    plan = p;
    return true;
}

loop_plan plan_loop(int64_t frames, const frame_rate& r) {
    loop_plan plan;
    // Outward from the length asked, the longer first at the same distance; every motion fits
    // in a loop of a few thousand steps, so the search ends near.
    for (int64_t d = 0;; ++d)
        for (const int64_t f : {frames + d, frames - d})
            if (f > 0 && loop_fits(f, r, plan))
                return plan;
}

loop_moment loop_moment_at(const loop_plan& plan, int64_t n) {
    // The share of the loop frame n stands at, then each motion's own steps at it.
    const double at = double(n % plan.frames) / double(plan.frames);
    loop_moment m;
    m.pulse = at * double(plan.pulses) * PULSE_PERIOD;
    m.wave = at * double(plan.waves) * WAVE_PERIOD;
    // The seam falls in the middle of a rest and of a glyph's hold, where a frame differs from
    // the next least, as any frame there does: the spin's and the holds' phases start there.
    m.spin = at * double(plan.spins) * spin_cycle_steps() + LOOP_SPIN_START;
    m.stars = at * double(plan.star_flights) * STAR_PERIOD;
    m.holds = at * double(plan.holds) + 0.5;
    m.depth_per_hold = 2 * PI * double(plan.depth_cycles) / double(plan.holds);
    m.hold_count = plan.holds;
    return m;
}

v_pose loop_pose(const loop_moment& m) {
    const std::vector<float>& angles = spin_cycle();
    const double spin = std::fmod(m.spin, double(angles.size()));
    const size_t i = size_t(spin);
    const float from = angles[i % angles.size()], to = angles[(i + 1) % angles.size()];
    // The turn's last step before it starts again at 0 goes on to 360, as the live one does.
    const float turn = between(from, to < from ? 360.0f : to, float(spin - double(i)));
    const double pulse = m.pulse / 10;
    return {turn + float(5 * std::sin(pulse)), float(1 + 0.1 * std::cos(pulse))};
}

float loop_letter_zoom(const loop_moment& m, int n) {
    // The wave as letter_zoom runs it; each glyph's depth held for a hold, glyph n's changing a
    // tenth of a hold before glyph 0's, its hold's number turned at depth_per_hold radians.
    const double phase = m.wave / 20.0 + PI * (n / 5.0);
    const int64_t hold = int64_t(std::floor(m.holds + n / 10.0)) % m.hold_count;
    const double depth = 0.03 + 0.02 * std::sin(m.depth_per_hold * double(hold));
    return float(1.0 + std::sin(phase) * depth);
}
