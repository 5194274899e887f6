// demo-assets: makes a show's files (vcr.ttf, v.png, letters.png and, if asked, captions.txt) and
// checks a folder of them as demo will open them. The build makes the sample show with it too.
// This file holds main, the usage and the messages that make.cpp and check.cpp share.
//   demo-assets make --letters TEXT [--font FILE] [--logo FILE] [--logo-size N]
//                    [--keep-background] [--keep-inside] [--ink-colour[=COLOUR]]
//                    [--caption-font FILE]
//                    [--caption TEXT]...
//                    [--size WxH] [--fps RATE] [--force] DIR
//   demo-assets check [--size WxH] [--background COLOUR] [DIR]
#include "assets.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const kUsage =
    "usage: {tool} make --letters TEXT [--font FILE] [--logo FILE] [--logo-size N]\n"
    "       {pad}      [--keep-background] [--keep-inside] [--ink-colour[=COLOUR]]\n"
    "       {pad}      [--caption-font FILE] [--caption TEXT]...\n"
    "       {pad}      [--size WxH] [--fps RATE] [--force] DIR\n"
    "       {tool} check [--size WxH] [--background COLOUR] [DIR]\n";
const char* const kHelp =
    "\n"
    "make   writes a show into DIR (made if missing): letters.png, the five characters of TEXT\n"
    "       in their columns, set in --font (DejaVu Sans Bold unless given); v.png, the image\n"
    "       --logo (PNG, JPEG, GIF, WebP, SVG, TIFF or BMP; an animation's first frame)\n"
    "       composited onto black, or the sample logo,\n"
    "       fitted within 340 x 340 and so that its ink keeps clear of the caption as it\n"
    "       spins (or within N x N, N from 16 to 400, when given --logo-size, which scales a\n"
    "       smaller logo up too), its opaque blacks lifted to (1, 1, 1); the background of an\n"
    "       opaque logo whose border is of one colour is keyed out, unless given\n"
    "       --keep-background, and so is what the logo encloses of that colour (a ring's\n"
    "       inside, a letter's counter) unless given --keep-inside or too thin for a 5 x 5\n"
    "       square; with --ink-colour every inked pixel takes one colour,\n"
    "       white unless named (--ink-colour=#ffd000, say), keeping its opacity, so that a\n"
    "       dark one-colour logo shows on the show's black;\n"
    "       vcr.ttf, a copy of --caption-font once it opens at size 28, or DejaVu Sans Mono\n"
    "       Bold; captions.txt, one line for each --caption (up to 8, for keys 2 to 9; an\n"
    "       empty TEXT is a blank caption), only when given one. It replaces none of them\n"
    "       unless given --force, and writes each whole or not at all.\n"
    "       With --size WxH (1920x1080, say) the show is made for a window of that size:\n"
    "       the box, N, the strip's columns and the caption font's size scale by H / 480,\n"
    "       and size.txt says the size, which {show} then opens at. With --fps RATE (24 to\n"
    "       240, or 23.976, 29.97 or 59.94) size.txt says the rate too, which {show} then\n"
    "       runs at. Each option's value may follow it or be given as --option=VALUE.\n"
    "check  opens the files in DIR (the current folder unless given) as {show} will and\n"
    "       prints a line for each finding, and each caption's width, at the size the show\n"
    "       is made for or at --size's; exit status 0 when {show} will start with them, 1\n"
    "       when it will not. With --background COLOUR it warns of what a colour key of\n"
    "       that colour ({show} --background) would take of the logo, the letters and the\n"
    "       captions.\n";

std::string tool_name = "demo-assets", show_name = "demo";

// What the tool was started as, and the show program beside it: the tool's name without its
// "-assets", or plain demo under any other name.
void take_names(const char* argv0) {
    if (argv0 == nullptr || *argv0 == '\0')
        return;
    const char* slash = strrchr(argv0, '/');
    tool_name = slash != nullptr ? slash + 1 : argv0;
    const std::string suffix = "-assets";
    const size_t n = tool_name.size();
    show_name =
        n > suffix.size() && tool_name.compare(n - suffix.size(), suffix.size(), suffix) == 0
            ? tool_name.substr(0, n - suffix.size())
            : "demo";
}

} // namespace

std::string named(std::string text) {
    const std::pair<std::string, std::string> names[] = {
        {"{tool}", tool_name},
        {"{show}", show_name},
        {"{pad}", std::string(tool_name.size(), ' ')}};
    for (const auto& [token, name] : names)
        for (size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + name.size()))
            text.replace(at, token.size(), name);
    return text;
}

int usage(const std::string& wrong) {
    fprintf(stderr, "%s: %s\n", tool_name.c_str(), wrong.c_str());
    fputs(named(kUsage).c_str(), stderr);
    return 2;
}

int fail(const std::string& line) {
    fprintf(stderr, "%s: %s\n", tool_name.c_str(), line.c_str());
    return 1;
}

std::string reason(int error) {
    switch (error) {
    case ENOENT:
        return "no such file";
    case EISDIR:
        return "is a folder";
    case ENOTDIR:
        return "not a folder";
    default:
        return system_reason(error); // "permission denied", "read-only file system", ...
    }
}

std::string unreadable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        std::string target(4096, '\0');
        const ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (error == ENOENT && n >= 0)
            return "a link to " + target.substr(0, size_t(n)) + " that leads nowhere";
        return reason(error);
    }
    if (S_ISDIR(st.st_mode))
        return reason(EISDIR);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return reason(errno);
    close(fd);
    return "";
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int main(int argc, char** argv) {
    take_names(argc > 0 ? argv[0] : nullptr);
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(named(std::string(kUsage) + kHelp).c_str(), stdout);
        return 0;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command.empty())
        return usage("no command given: make or check");
    if (command == "--help")
        return usage("--help takes nothing after it");
    if (command != "make" && command != "check")
        return usage((command[0] == '-' ? "unknown option " : "unknown command ") + command);
    // Images are loaded as demo loads them, in the window's format, on a window that is never
    // shown: SDL's dummy driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || TTF_Init() == -1)
        return fail("cannot start SDL");
    IMG_Init(IMG_INIT_PNG);
    int status = 1;
    // Whatever fails on the way ends in one line and status 1, and what was printed stays.
    try {
        if (SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE) == nullptr)
            fail("cannot start SDL's video");
        else
            status = command == "make" ? make(argc, argv) : check(argc, argv);
    } catch (const std::bad_alloc&) {
        fflush(stdout);
        status = fail(command + ": out of memory");
    } catch (const std::exception& e) {
        fflush(stdout);
        status = fail(command + ": " + e.what());
    }
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return status;
}
