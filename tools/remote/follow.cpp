// demo-remote follow: the caption follows the streaming software's program scene, as the show's
// scenes.txt pairs them, and a countdown's end switches the streaming software to the scene
// its rule names. It speaks obs-websocket's protocol 5 (obs.cpp) over libsoup's WebSocket
// client, in GLib's main loop, together with the X display (the demo windows of this user's
// demo processes, the keys sent to them, the properties they write) and scenes.txt in their
// show's folder. main (demo_remote.cpp) calls follow.
#include "obs.h"
#include "remote.h"
#include "serve.h"

#include <X11/Xatom.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A line on standard output, at once: a terminal or a log shows it as it happens.
void say(const std::string& line) {
    printf("%s\n", line.c_str());
    fflush(stdout);
}

struct follower {
    std::string program, url, password;
    bool has_password = false;
    GMainLoop* loop = nullptr;
    int status = 0;

    // The streaming software's side.
    SoupSession* session = nullptr;
    GCancellable* connecting = nullptr;
    SoupWebsocketConnection* ws = nullptr;
    std::unique_ptr<obs_session> obs;
    bool reached = false, ever_reached = false;
    int retry_s = 2;
    guint retry_source = 0, hello_source = 0, ask_source = 0;
    std::string on_air; // the program scene

    // demo's side.
    Display* d = nullptr;
    std::unique_ptr<x_side> x;
    bool demo_seen = false, demo_ever = false;
    std::vector<Window> watched;
    std::string folder;
    file_stamp scenes_stamp;
    bool scenes_read = false;
    std::vector<scene_rule> rules;
    std::string scenes_fault; // what was said of the last bad version
    Window own = 0;           // the window that says what follow follows
};

void connect_now(follower& f);
void tell_status(follower& f);
void read_scenes_again(follower& f);
void apply_scene(follower& f);
gboolean x_ready(gint, GIOCondition, gpointer p);

void schedule_retry(follower& f) {
    if (f.retry_source != 0)
        return;
    f.retry_source = g_timeout_add_seconds(
        guint(f.retry_s),
        [](gpointer p) -> gboolean {
            auto& f = *static_cast<follower*>(p);
            f.retry_source = 0;
            connect_now(f);
            return G_SOURCE_REMOVE;
        },
        &f);
    // Every 2 seconds at first, then up to every 10.
    f.retry_s = std::min(10, f.retry_s * 2);
}

void drop_connection(follower& f) {
    for (guint* s : {&f.hello_source, &f.ask_source})
        if (*s != 0) {
            g_source_remove(*s);
            *s = 0;
        }
    if (f.ws != nullptr) {
        g_signal_handlers_disconnect_by_data(f.ws, &f);
        if (soup_websocket_connection_get_state(f.ws) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(f.ws, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
        g_object_unref(f.ws);
        f.ws = nullptr;
    }
    f.obs.reset();
}

void lost(follower& f, const std::string& why) {
    drop_connection(f);
    if (f.reached)
        say(f.program + ": follow: lost the streaming software at " + f.url + ": " + why);
    f.reached = false;
    f.on_air.clear();
    tell_status(f);
    schedule_retry(f);
}

void fatal(follower& f, const std::string& why) {
    drop_connection(f);
    fprintf(stderr, "%s: follow %s: %s\n", f.program.c_str(), f.url.c_str(), why.c_str());
    f.status = 1;
    g_main_loop_quit(f.loop);
}

void send(follower& f, const std::string& text) {
    if (f.ws != nullptr && soup_websocket_connection_get_state(f.ws) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_send_text(f.ws, text.c_str());
}

// demo's windows, looked for again: those of this user's demo processes, each watched for the
// properties it writes; one line when the first comes and when the last goes.
void look_for_demo(follower& f) {
    const std::vector<std::pair<Window, pid_t>> ours = f.x->windows();
    for (const auto& [w, pid] : ours)
        if (std::find(f.watched.begin(), f.watched.end(), w) == f.watched.end()) {
            XSelectInput(f.d, w, PropertyChangeMask | StructureNotifyMask);
            f.watched.push_back(w);
        }
    f.watched.erase(std::remove_if(f.watched.begin(), f.watched.end(),
                                   [&](Window w) {
                                       return std::none_of(
                                           ours.begin(), ours.end(),
                                           [&](const auto& o) { return o.first == w; });
                                   }),
                    f.watched.end());
    const bool seen = !ours.empty();
    if (seen != f.demo_seen)
        say(f.program + ": follow: " +
            (seen ? std::string(f.demo_ever ? "found demo's window again" : "found demo's window")
                  : std::string("demo's window is gone; waiting for it")));
    const bool came = seen && !f.demo_seen;
    f.demo_ever = f.demo_ever || seen;
    f.demo_seen = seen;
    std::string folder;
    if (f.x->folder(folder) && folder != f.folder) {
        f.folder = folder;
        f.scenes_stamp = file_stamp();
        f.scenes_read = false;
    }
    // A demo started again shows the caption of the scene on air.
    if (came && !f.on_air.empty()) {
        read_scenes_again(f);
        apply_scene(f);
    }
}

// The caption for the scene on air, when scenes.txt names it.
void apply_scene(follower& f) {
    const scene_rule* rule = rule_for(f.rules, f.on_air);
    if (rule == nullptr || !f.demo_seen)
        return;
    const std::string wrong = f.x->press(rule->key);
    say(f.program + ": follow: " + quoted(f.on_air) + " is on air: caption " +
        std::to_string(rule->key) + (wrong.empty() ? "" : " not shown: " + wrong));
    // The press waited on the display for its time: what came meanwhile is read at once, not
    // when the display's socket next has something.
    g_idle_add(
        [](gpointer p) -> gboolean {
            x_ready(0, G_IO_IN, p);
            return G_SOURCE_REMOVE;
        },
        &f);
}

// scenes.txt in demo's show folder, read again when it changed: a bad version keeps the rules
// in use, told once.
void read_scenes_again(follower& f) {
    if (f.folder.empty())
        return;
    const std::string path = f.folder + "/scenes.txt";
    const file_stamp now = stamp_of(path);
    if (f.scenes_read && same_stamp(now, f.scenes_stamp))
        return;
    f.scenes_stamp = now;
    const bool first = !f.scenes_read;
    f.scenes_read = true;
    const scene_file file = read_scenes(path);
    if (!file.error.empty()) {
        const std::string line = "scenes.txt: " + file.error;
        if (line != f.scenes_fault)
            say(f.program + ": follow: " + line +
                (first ? "; no scene puts up a caption" : "; keeping the scenes in use"));
        f.scenes_fault = line;
        return;
    }
    f.scenes_fault.clear();
    if (!file.present && first)
        say(f.program + ": follow: no scenes.txt in " + quoted(f.folder) +
            ": no scene puts up a caption");
    const scene_rule* before = rule_for(f.rules, f.on_air);
    const std::string was = before != nullptr ? std::to_string(before->key) : "";
    f.rules = file.rules;
    const scene_rule* after = rule_for(f.rules, f.on_air);
    if (after != nullptr && std::to_string(after->key) != was)
        apply_scene(f);
}

// A countdown of the window's caption reached 0:00: with its scene on air and a "then" in its
// rule, the streaming software goes on to that scene.
void countdown_ended(follower& f, Window w) {
    std::string ended, key;
    if (!text_property(f.d, w, DEMO_PROPERTY_ENDED, ended) ||
        !text_property(f.d, w, DEMO_PROPERTY_KEY, key))
        return;
    const scene_rule* rule = rule_for(f.rules, f.on_air);
    if (rule == nullptr || rule->then.empty() || ended.compare(0, 1, key) != 0 ||
        key != std::to_string(rule->key) || f.obs == nullptr || !f.obs->identified())
        return;
    say(f.program + ": follow: caption " + key + "'s countdown is at 0:00: switching to " +
        quoted(rule->then));
    send(f, f.obs->switch_to(rule->then));
}

gboolean x_ready(gint, GIOCondition, gpointer p) {
    auto& f = *static_cast<follower*>(p);
    const Atom ended = XInternAtom(f.d, DEMO_PROPERTY_ENDED, False);
    while (XPending(f.d) > 0) {
        XEvent e;
        XNextEvent(f.d, &e);
        if (e.type == PropertyNotify && e.xproperty.atom == ended &&
            e.xproperty.state == PropertyNewValue)
            countdown_ended(f, e.xproperty.window);
        else if (e.type == DestroyNotify)
            look_for_demo(f);
    }
    return G_SOURCE_CONTINUE;
}

// What follow follows, on a window of its own that demo-remote status reads: it goes with the
// connection to the X server, so it never outlives follow.
void tell_status(follower& f) {
    if (f.own == 0) {
        f.own = XCreateSimpleWindow(f.d, DefaultRootWindow(f.d), 0, 0, 1, 1, 0, 0, 0);
        XStoreName(f.d, f.own, FOLLOW_TITLE);
        const Atom utf8 = XInternAtom(f.d, "UTF8_STRING", False);
        XChangeProperty(f.d, f.own, XInternAtom(f.d, "_NET_WM_NAME", False), utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(FOLLOW_TITLE),
                        int(strlen(FOLLOW_TITLE)));
    }
    const std::string value =
        f.url + "\n" + (f.reached ? "reached" : "not reached") + "\n" + f.on_air;
    XChangeProperty(f.d, f.own, XInternAtom(f.d, FOLLOW_PROPERTY, False),
                    XInternAtom(f.d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
    XFlush(f.d);
}

void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer p) {
    auto& f = *static_cast<follower*>(p);
    if (f.obs == nullptr)
        return;
    if (type != SOUP_WEBSOCKET_DATA_TEXT) {
        lost(f, "it sent a binary message, which protocol 5 as JSON has none of");
        return;
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(message, &size));
    std::vector<std::string> out;
    const obs_news news = f.obs->take(std::string(data != nullptr ? data : "", size), out);
    for (const std::string& m : out)
        send(f, m);
    switch (news.what) {
    case obs_news::identified:
        if (f.hello_source != 0) {
            g_source_remove(f.hello_source);
            f.hello_source = 0;
        }
        f.reached = true;
        f.retry_s = 2;
        say(f.program + ": follow: " +
            (f.ever_reached ? "reached the streaming software again at "
                            : "following the streaming software at ") +
            f.url);
        f.ever_reached = true;
        tell_status(f);
        break;
    case obs_news::on_air:
        f.on_air = news.scene;
        tell_status(f);
        read_scenes_again(f);
        apply_scene(f);
        break;
    case obs_news::refused:
        if (news.why == "not ready yet" && news.scene == "GetCurrentProgramScene") {
            // It has just started: asked again in half a second.
            if (f.ask_source == 0)
                f.ask_source = g_timeout_add(
                    500,
                    [](gpointer p) -> gboolean {
                        auto& f = *static_cast<follower*>(p);
                        f.ask_source = 0;
                        if (f.obs != nullptr)
                            send(f, f.obs->ask_scene());
                        return G_SOURCE_REMOVE;
                    },
                    &f);
        } else {
            say(f.program + ": follow: the streaming software refused " + news.scene + ": " +
                quoted(news.why));
        }
        break;
    case obs_news::fatal:
        fatal(f, news.why);
        break;
    case obs_news::broken:
        lost(f, news.why);
        break;
    default:
        break;
    }
}

void on_closed(SoupWebsocketConnection* ws, gpointer p) {
    auto& f = *static_cast<follower*>(p);
    const gushort code = soup_websocket_connection_get_close_code(ws);
    // obs-websocket's own close codes for what no reconnection mends.
    if (code == 4009)
        return fatal(f, "the password is wrong");
    if (code == 4010 || code == 4011)
        return fatal(f, "it speaks another version of the protocol");
    lost(f, code == 1001 ? std::string("it closed") : "the connection ended");
}

void on_connected(GObject* source, GAsyncResult* result, gpointer p) {
    auto& f = *static_cast<follower*>(p);
    GError* error = nullptr;
    SoupWebsocketConnection* ws =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    g_clear_object(&f.connecting);
    if (ws == nullptr) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const std::string why = error != nullptr ? error->message : "it cannot be reached";
        g_clear_error(&error);
        if (cancelled)
            return;
        if (!f.ever_reached && f.retry_s == 2)
            say(f.program + ": follow: the streaming software at " + f.url +
                " cannot be reached (" + why + "); trying again");
        schedule_retry(f);
        return;
    }
    f.ws = ws;
    soup_websocket_connection_set_max_incoming_payload_size(ws, OBS_MESSAGE_MAX);
    // A machine that slept, or a server gone without a word, is noticed by its silence.
    soup_websocket_connection_set_keepalive_interval(ws, 5);
    f.obs.reset(new obs_session(f.password, f.has_password));
    g_signal_connect(ws, "message", G_CALLBACK(on_message), &f);
    g_signal_connect(ws, "closed", G_CALLBACK(on_closed), &f);
    // Hello and Identified within 5 seconds, or it is no server of this protocol.
    f.hello_source = g_timeout_add_seconds(
        5,
        [](gpointer p) -> gboolean {
            auto& f = *static_cast<follower*>(p);
            f.hello_source = 0;
            lost(f, "no Hello within 5 seconds");
            return G_SOURCE_REMOVE;
        },
        &f);
}

void connect_now(follower& f) {
    SoupMessage* msg = soup_message_new("GET", f.url.c_str());
    if (msg == nullptr)
        return fatal(f, "not a WebSocket address (ws://HOST:PORT)");
    const char* protocols[] = {"obswebsocket.json", nullptr};
    f.connecting = g_cancellable_new();
    soup_session_websocket_connect_async(f.session, msg, nullptr, const_cast<char**>(protocols),
                                         G_PRIORITY_DEFAULT, f.connecting, on_connected, &f);
    g_object_unref(msg);
}

} // namespace

int follow(const std::string& program, const std::string& display_name, const std::string& url,
           const std::string& password, bool has_password) {
    follower f;
    f.program = program;
    f.url = url;
    f.password = password;
    f.has_password = has_password;
    f.d = XOpenDisplay(display_name.c_str());
    if (f.d == nullptr) {
        fprintf(stderr, "%s: cannot open the X display DISPLAY=%s\n", program.c_str(),
                display_name.c_str());
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    f.x.reset(new x_side(f.d, program, false, 022));
    f.loop = g_main_loop_new(nullptr, FALSE);
    f.session =
        SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "timeout", 10, "idle-timeout", 0, nullptr));
    look_for_demo(f);
    if (!f.demo_seen)
        say(program + ": follow: no demo window yet; waiting for one");
    read_scenes_again(f);
    tell_status(f);
    const guint x_source = g_unix_fd_add(ConnectionNumber(f.d), G_IO_IN, x_ready, &f);
    // demo's windows, and scenes.txt, looked at every second; the scenes come as events.
    const guint look_source = g_timeout_add(
        1000,
        [](gpointer p) -> gboolean {
            auto& f = *static_cast<follower*>(p);
            look_for_demo(f);
            read_scenes_again(f);
            x_ready(0, G_IO_IN, p);
            return G_SOURCE_CONTINUE;
        },
        &f);
    auto stop = [](gpointer p) -> gboolean {
        g_main_loop_quit(static_cast<follower*>(p)->loop);
        return G_SOURCE_CONTINUE; // removed with the others below
    };
    const guint int_source = g_unix_signal_add(SIGINT, stop, &f);
    const guint term_source = g_unix_signal_add(SIGTERM, stop, &f);
    connect_now(f);
    g_main_loop_run(f.loop);
    for (guint s : {x_source, look_source, int_source, term_source})
        g_source_remove(s);
    if (f.retry_source != 0)
        g_source_remove(f.retry_source);
    if (f.connecting != nullptr)
        g_cancellable_cancel(f.connecting);
    drop_connection(f);
    // The cancelled connection's callback runs before the session goes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_object_unref(f.session);
    g_main_loop_unref(f.loop);
    f.x.reset();
    XCloseDisplay(f.d);
    return f.status;
}
