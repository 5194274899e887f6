// demo-remote: switches the captions of every running demo on the X display, or stops it,
// without the window needing the keyboard focus, tells what each shows, and serves a web remote
// for a phone. It talks to demo only as a desktop would: a key press and release sent to the
// window, the close request of a window's close button, and the properties demo writes on its
// window. This file holds main and the command line; remote.h names the rest.
#include "display.h"
#include "remote.h"
#include "serve.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The text that --help prints after the usage line. Each "{show}" in it is a placeholder that
// remote() replaces with the show program's name, so the text must go through that replacement
// before it is printed. It is written with fputs, not as a format, so a percent sign here would
// need no doubling.
const char* const kHelp =
    "Switches the caption of every window titled \"kolmia demo\" on the X display (DISPLAY),\n"
    "as releasing that key in the window would, whichever window has the keyboard focus.\n"
    "\n"
    "  1      the blank caption\n"
    "  2..9   the caption of that key: 2 to 5 the built-in ones, or a show's own from its\n"
    "         captions.txt, 2 to 9\n"
    "  stop   closes the windows, as their close button does\n"
    "  status prints the caption each window shows, its key and its text, control\n"
    "         characters written out (3 Technical issues.. just a sec); with --json, all\n"
    "         that the window says of itself (key, caption, folder, size, rate) as one JSON\n"
    "         object a line\n"
    "  serve  serves a web remote of the window for a phone's browser and an HTTP interface\n"
    "         for stream decks, on 127.0.0.1 port 8411 unless [ADDRESS:]PORT is given, until\n"
    "         Ctrl-C. It prints the address to open, with a token that every request needs,\n"
    "         new at each start unless --token-file FILE keeps one:\n"
    "           GET  /api/status             the JSON of status --json\n"
    "           GET  /api/captions           the show's captions, by key\n"
    "           POST /api/caption/N          switches to caption N\n"
    "           PUT  /api/caption/N/text     sets caption N's text (the body, or a JSON body's\n"
    "                                        \"text\") in captions.txt\n"
    "         It saves into the show folder of the {show} process that owns the window; a\n"
    "         captions.txt that is a symbolic link is written through only with\n"
    "         --write-links.\n"
    "  follow the caption follows the streaming software's program scene, until Ctrl-C:\n"
    "         it speaks OBS Studio's WebSocket protocol 5 at URL (ws://127.0.0.1:4455\n"
    "         unless given), and puts up the caption that the show's scenes.txt pairs\n"
    "         with each scene (Be Right Back = 3), switching the streaming software on\n"
    "         to the scene its \"then\" names when that caption's countdown reaches 0:00\n"
    "         (Starting Soon = 2 then Live). The password comes from --password-file FILE\n"
    "         or OBS_WEBSOCKET_PASSWORD, never the command line.\n"
    "\n"
    "It sends the key that {show} takes for the digit on the display's keyboard layout: the\n"
    "key that types the digit without Shift, or else the digit row's key in that place.\n"
    "\n"
    "Exit status: 0 when at least one window was reached, 1 when none was or the display\n"
    "cannot be opened, 2 on a wrong call.\n";

// The name it was started by, demo-remote in the build and kolmia-demo-remote when installed,
// and the show program's beside it: the name without its "-remote", or demo.
std::string program = "demo-remote", show = "demo";

// The same line serves both cases: --help sends it to standard output as the answer asked for, a
// wrong call to standard error.
void print_usage(FILE* to) {
    fprintf(to,
            "usage: %s 1|2|3|4|5|6|7|8|9|stop | status [--json] | serve [[ADDRESS:]PORT] "
            "[--token-file FILE] [--write-links] | follow [URL] [--password-file FILE]\n",
            program.c_str());
}

// Returns the exit status of a wrong call, so that a caller can print and leave in one statement.
int usage() {
    print_usage(stderr);
    return 2;
}

} // namespace

// Works in a fixed order: names, --help, the whole command line, then the display. A wrong call
// therefore gives 2 even where there is no display. serve and follow are handed the display's name
// and return from here; the other commands share one X connection, opened and closed below. The
// value returned is the process's exit status.
static int remote(int argc, char** argv) {
    // A caller of exec may pass no argv[0] or an empty one; the defaults "demo-remote" and "demo"
    // then stay.
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        const char* slash = strrchr(argv[0], '/');
        program = slash != nullptr ? slash + 1 : argv[0];
        const size_t n = program.size(), suffix = strlen("-remote");
        // "kolmia-demo-remote" has 18 characters and the suffix 7, so the show is the first 11,
        // "kolmia-demo". The length must be greater than the suffix's, not equal, or a program
        // called just "-remote" would leave an empty show name.
        show = n > suffix && program.compare(n - suffix, suffix, "-remote") == 0
                   ? program.substr(0, n - suffix)
                   : "demo";
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        print_usage(stdout);
        std::string help = kHelp;
        // Replaces one placeholder a turn until find sees none; 6 is the length of "{show}".
        for (size_t at; (at = help.find("{show}")) != std::string::npos;)
            help.replace(at, 6, show);
        fputs(help.c_str(), stdout);
        return 0;
    }
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const bool stop = command == "stop";
    // Exactly one character, so "0", "10" and "3x" are no captions and end in the usage line.
    const bool caption = command.size() == 1 && command[0] >= '1' && command[0] <= '9';
    const bool status_asked = command == "status";
    const bool serving = command == "serve";
    const bool following = command == "follow";
    // Worked out whatever the command is; only status accepts it, and the checks below turn it
    // away elsewhere.
    const bool as_json = argc == 3 && strcmp(argv[2], "--json") == 0;
    std::string where, token_file, url = "ws://127.0.0.1:4455", password_file;
    bool write_links = false;
    if (serving) {
        // serve [[ADDRESS:]PORT] [--token-file FILE] [--write-links], in any order.
        bool have_where = false, have_file = false;
        // Each option is taken once and a repeat falls through to the usage line, as does
        // --token-file with no name or an empty one after it. The ++i steps over the file's name,
        // so that it is not read as an address.
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--token-file" && !have_file && i + 1 < argc && *argv[i + 1] != '\0') {
                token_file = argv[++i];
                have_file = true;
            } else if (arg == "--write-links" && !write_links) {
                write_links = true;
            } else if (!have_where && !arg.empty() && arg[0] != '-') {
                where = arg;
                have_where = true;
            } else {
                return usage();
            }
        }
        // The address and port are parsed here only to refuse a bad one before the display is
        // looked at; serve() is given the text in where, which is empty when none was named.
        std::string address;
        int port = 0;
        const std::string wrong = parse_where(where, address, port);
        if (!wrong.empty()) {
            fprintf(stderr, "%s: serve %s: %s\n", program.c_str(), where.c_str(), wrong.c_str());
            return usage();
        }
    } else if (following) {
        // follow [URL] [--password-file FILE], in any order.
        bool have_url = false, have_file = false;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--password-file" && !have_file && i + 1 < argc && *argv[i + 1] != '\0') {
                password_file = argv[++i];
                have_file = true;
            } else if (!have_url && (arg.rfind("ws://", 0) == 0 || arg.rfind("wss://", 0) == 0) &&
                       arg.size() < 1024) {
                url = arg;
                have_url = true;
            } else {
                // Only a word that could have been meant as the URL gets this line; an unknown
                // option or a second URL gets the usage line alone.
                if (!arg.empty() && arg[0] != '-' && !have_url)
                    fprintf(stderr, "%s: follow %s: not a WebSocket address (ws://HOST:PORT)\n",
                            program.c_str(), quoted(arg).c_str());
                return usage();
            }
        }
    } else if (argc > 3 || (!stop && !caption && !status_asked) ||
               (argc == 3 && !(status_asked && as_json))) {
        // "status --json" passes, while "3 --json", "stop now" and an unknown word end here.
        return usage();
    }

    const char* name = getenv("DISPLAY");
    // An empty DISPLAY counts as unset. Under Wayland the message differs, since the session does
    // have a display, only not one this tool can use.
    if (name == nullptr || *name == '\0') {
        const char* wayland = getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0')
            fprintf(stderr,
                    "%s: this session has no X display (DISPLAY is unset), and %s reaches "
                    "%s's window through X only\n",
                    program.c_str(), program.c_str(), show.c_str());
        else
            fprintf(stderr, "%s: DISPLAY is not set, so there is no X display to find %s on\n",
                    program.c_str(), show.c_str());
        return 1;
    }
    if (serving)
        return serve(program, name, where, token_file, write_links);
    if (following) {
        std::string password;
        bool has_password = false;
        // The file wins over the environment, and one that cannot be used ends the call instead of
        // falling back. has_password keeps a variable set to nothing, an empty password, apart
        // from no password at all.
        if (!password_file.empty()) {
            const std::string wrong = secret_from(password_file, password);
            if (!wrong.empty()) {
                fprintf(stderr, "%s: %s\n", program.c_str(), wrong.c_str());
                return 1;
            }
            has_password = true;
        } else if (const char* p = getenv("OBS_WEBSOCKET_PASSWORD"); p != nullptr) {
            password = p;
            has_password = true;
        }
        return follow(program, name, url, password, has_password);
    }
    Display* d = XOpenDisplay(name);
    if (d == nullptr) {
        fprintf(stderr, "%s: cannot open the X display DISPLAY=%s\n", program.c_str(), name);
        return 1;
    }
    // Xlib's default handler ends the process on a protocol error, and a window may close between
    // being found and being sent to. This must come before the first request about a window.
    XSetErrorHandler(ignore_x_errors);

    const std::vector<Window> windows = find_demo_windows(d);
    int status = 0;
    if (windows.empty()) {
        // What a follow follows is said all the same: it waits for demo.
        std::string following_line;
        if (status_asked && follow_line(d, as_json, following_line))
            printf("%s\n", as_json ? ("{\"follow\": " + following_line + "}").c_str()
                                   : following_line.c_str());
        fprintf(stderr, "%s: no window titled \"%s\" on %s\n", program.c_str(), DEMO_TITLE, name);
        // Status 1 even when a follow line was printed above, as no window was reached.
        status = 1;
    } else if (status_asked) {
        // A window that gives no line is passed over; the call fails only when none gives one.
        int told = 0;
        for (Window w : windows) {
            std::string line;
            if (status_line(d, w, as_json, line)) {
                printf("%s\n", line.c_str());
                ++told;
            }
        }
        std::string following_line;
        // With --json the follow line is left out here, so that the output holds the windows'
        // objects alone.
        if (!as_json && follow_line(d, false, following_line))
            printf("%s\n", following_line.c_str());
        if (told == 0) {
            fprintf(stderr, "%s: the window titled \"%s\" on %s says nothing of what it shows\n",
                    program.c_str(), DEMO_TITLE, name);
            status = 1;
        }
    } else if (stop) {
        for (Window w : windows)
            send_close(d, w);
    } else {
        // Only a caption gets this far, so command is one digit: '3' - '0' is 3. A key code of 0
        // means no key was found, and nothing is sent.
        const KeyCode code = key_for_digit(d, command[0] - '0');
        if (code == 0) {
            fprintf(stderr, "%s: the X display %s has no key for %c\n", program.c_str(), name,
                    command[0]);
            status = 1;
        } else {
            // Asked for once, so that the key reaches every window with the same time.
            const Time now = server_time(d);
            for (Window w : windows)
                send_key(d, w, code, now);
        }
    }
    // Waits until the server has handled the requests, so that their errors arrive while the
    // connection is still open.
    XSync(d, False);
    XCloseDisplay(d);
    if (caption && status == 0)
        usleep(3000); // the next call's press comes more than 2 ms after this release
    return status;
}

// Whatever fails beyond what the tool tells ends it with one line and status 1, not an abort.
int main(int argc, char** argv) {
    // Strings and vectors are used throughout and can throw, as when memory runs out; an exception
    // leaving main would end in std::terminate.
    try {
        return remote(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    }
    return 1;
}
