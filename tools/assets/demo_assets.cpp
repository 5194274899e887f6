// demo-assets: makes a show's files (vcr.ttf, v.png, letters.png and, if asked, captions.txt) and
// checks a folder of them as demo will open them. The build makes the sample show with it too.
// This file holds main, the usage and the messages that make.cpp and check.cpp share.
//   demo-assets make --letters TEXT [--font FILE] [--logo FILE] [--caption-font FILE]
//                    [--caption TEXT]... [--force] DIR
//   demo-assets check [DIR]
#include "assets.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const char* const kUsage =
    "usage: demo-assets make --letters TEXT [--font FILE] [--logo FILE] [--caption-font FILE]\n"
    "                        [--caption TEXT]... [--force] DIR\n"
    "       demo-assets check [DIR]\n";
const char* const kHelp =
    "\n"
    "make   writes a show into DIR (made if missing): letters.png, the five characters of TEXT\n"
    "       in their columns, set in --font (DejaVu Sans Bold unless given); v.png, the image\n"
    "       --logo (any format SDL_image reads) composited onto black, or the sample logo;\n"
    "       vcr.ttf, a copy of --caption-font once it opens at size 28, or DejaVu Sans Mono\n"
    "       Bold; captions.txt, one line for each --caption (up to 8, for keys 2 to 9; an\n"
    "       empty TEXT is a blank caption), only when given one. It replaces none of them\n"
    "       unless given --force, and writes each whole or not at all.\n"
    "check  opens the files in DIR (the current folder unless given) as demo will and prints\n"
    "       a line for each finding, and each caption's width; exit status 0 when demo will\n"
    "       start with them, 1 when it will not.\n";

const char* program = "demo-assets";

} // namespace

int usage() {
    fputs(kUsage, stderr);
    return 2;
}

int fail(const std::string& line) {
    fprintf(stderr, "%s: %s\n", program, line.c_str());
    return 1;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        const char* slash = strrchr(argv[0], '/');
        program = slash != nullptr ? slash + 1 : argv[0];
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
        fputs(kHelp, stdout);
        return 0;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command != "make" && command != "check")
        return usage();
    // Images are loaded as demo loads them, in the window's format, on a window that is never
    // shown: SDL's dummy driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) == -1 || TTF_Init() == -1)
        return fail("cannot start SDL");
    IMG_Init(IMG_INIT_PNG);
    int status = 1;
    if (SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE) == nullptr)
        fail("cannot start SDL's video");
    else
        status = command == "make" ? make(argc, argv) : check(argc, argv);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return status;
}
