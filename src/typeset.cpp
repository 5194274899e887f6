// Pango's captions laid out ahead of the frames that show them. In demo the layouts run on a
// thread of their own, so that a long caption, and the loading of its fallback fonts, never holds
// up a frame: the show's captions are ordered when they are read, a countdown's next second a
// second before it is due, and the frame shows a caption once it is ready. demo-record and the
// tests lay each out when it is asked for, in their own thread, as a recording waits for nothing.
// captions.cpp calls it; the typesetter is the show library's.
#include "scene.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the layout thread and the frame thread share, under lock.
std::mutex lock;
std::condition_variable wake;
std::deque<caption_order> orders; // front first: a caption wanted now before one ahead
bool stopping = false;
struct laid_out {
    std::shared_ptr<const caption_art> art;
    bool lasting;
    uint64_t made; // the order they were made in, the oldest let go first
};
std::map<std::string, laid_out> ready;
uint64_t made = 0;
// A countdown's seconds kept at once: the one shown, the next, and some slack.
constexpr int PASSING_KEPT = 4;

// The layout thread's own (or the caller's, when there is none).
bool in_background = false;
std::thread worker;
std::unique_ptr<typesetter> setter;
std::map<std::string, double> sizes; // by the text sized for and the window

std::string key_of(const caption_order& o) {
    return o.text + '\x01' + o.sized_as + '\x01' + std::to_string(o.st.w) + 'x' +
           std::to_string(o.st.h) + '@' + std::to_string(o.baseline);
}

// The caption laid out and drawn: empty art where Pango cannot start.
std::shared_ptr<const caption_art> lay_out(const caption_order& o) {
    if (!setter)
        setter.reset(new typesetter("vcr.ttf"));
    if (!setter->ready())
        return std::make_shared<caption_art>();
    const std::string size_key =
        o.sized_as + '\x01' + std::to_string(o.st.w) + 'x' + std::to_string(o.st.h);
    auto size = sizes.find(size_key);
    if (size == sizes.end())
        size = sizes.emplace(size_key, setter->size_for(o.sized_as, o.st)).first;
    return std::make_shared<caption_art>(setter->set(o.text, o.st, o.baseline, size->second));
}

// Keeps a new layout, letting go of the oldest of a countdown's seconds past those kept.
void keep(const std::string& key, std::shared_ptr<const caption_art> art, bool lasting) {
    ready[key] = {std::move(art), lasting, ++made};
    int passing = 0;
    for (const auto& [k, v] : ready)
        passing += v.lasting ? 0 : 1;
    while (passing-- > PASSING_KEPT) {
        auto oldest = ready.end();
        for (auto it = ready.begin(); it != ready.end(); ++it)
            if (!it->second.lasting &&
                (oldest == ready.end() || it->second.made < oldest->second.made))
                oldest = it;
        ready.erase(oldest);
    }
}

void work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [] { return stopping || !orders.empty(); });
        if (stopping)
            return;
        const caption_order o = orders.front();
        orders.pop_front();
        const std::string key = key_of(o);
        if (ready.count(key) != 0)
            continue;
        held.unlock();
        std::shared_ptr<const caption_art> art = lay_out(o);
        held.lock();
        keep(key, std::move(art), o.lasting);
    }
}

void start_worker() {
    if (in_background && !worker.joinable()) {
        stopping = false;
        worker = std::thread(work);
    }
}

} // namespace

void typeset_in_background(bool on) {
    typeset_stop();
    in_background = on;
}

void typeset_ahead(const std::vector<caption_order>& show) {
    if (!in_background)
        return;
    std::lock_guard<std::mutex> held(lock);
    // The show's captions of before, but for those it still has, are let go.
    std::vector<std::string> keys;
    for (const caption_order& o : show)
        keys.push_back(key_of(o));
    for (auto it = ready.begin(); it != ready.end();)
        if (it->second.lasting && std::find(keys.begin(), keys.end(), it->first) == keys.end())
            it = ready.erase(it);
        else
            ++it;
    for (const caption_order& o : show)
        orders.push_back(o);
    start_worker();
    wake.notify_one();
}

namespace {

std::shared_ptr<const caption_art> typeset_when(const caption_order& o, bool now) {
    const std::string key = key_of(o);
    if (!in_background) {
        if (!now)
            return nullptr;
        auto found = ready.find(key);
        if (found != ready.end())
            return found->second.art;
        std::shared_ptr<const caption_art> art = lay_out(o);
        keep(key, art, o.lasting);
        return art;
    }
    std::lock_guard<std::mutex> held(lock);
    auto found = ready.find(key);
    if (found != ready.end())
        return found->second.art;
    // Asked for again and again while it is made: ordered once, and first when wanted now.
    const auto ordered = std::find_if(orders.begin(), orders.end(),
                                      [&](const caption_order& q) { return key_of(q) == key; });
    if (ordered != orders.end() && now && ordered != orders.begin()) {
        orders.erase(ordered);
        orders.push_front(o);
    } else if (ordered == orders.end()) {
        if (now)
            orders.push_front(o);
        else
            orders.push_back(o);
    }
    start_worker();
    wake.notify_one();
    return nullptr;
}

} // namespace

std::shared_ptr<const caption_art> typeset(const caption_order& order) {
    return typeset_when(order, true);
}

void typeset_soon(const caption_order& order) {
    typeset_when(order, false);
}

void typeset_stop() {
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
        orders.clear();
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
    std::lock_guard<std::mutex> held(lock);
    stopping = false;
    ready.clear();
    setter.reset();
    sizes.clear();
}
