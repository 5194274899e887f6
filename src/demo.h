// demo's own rooms: the shell (start-up, the window, its events and the frame loop), showing the
// frame and watching captions.txt. The frame itself is the frame library's (scene.h); what a
// show's files and layout mean is the show library's (show/show.h).
#pragma once

#include "scene.h"

#include <SDL.h>

#include <cstdint>
#include <string>

// Application shell (shell.cpp). start_up opens the window at size, or else at the size the
// show in the working directory is made for (its size.txt, else 640 x 480); rate, when given,
// is set to the show's frame rate, if its size.txt names one.
bool start_up(const stage* size = nullptr, frame_rate* rate = nullptr);
void shut_down();
void handle_event(const SDL_Event& e, bool& stopEvent);
// The digit a released key stands for, 1 to 9, or 0 for none: the digit it typed when pressed,
// with Shift or without, on the layout in use (typed, from typed_digit: -1 for none); else
// its symbol when that is a digit; else, when it is no digit at all, its place in the digit
// row, whatever the layout (released_digit).
int key_digit(int typed, SDLKey sym, Uint8 scancode);
int released_digit(SDLKey sym, Uint8 scancode);
// The digit a pressed key typed, from the character SDL gives with the press; -1 for none, and
// for the keypad, whose digits select nothing.
int typed_digit(SDLKey sym, Uint16 unicode);
// The video driver to ask SDL for, from SDL_VIDEODRIVER, SDL_VIDEO_DRIVER and DISPLAY as the
// environment has them (null for unset): a choice in either variable, else X11 where there is an
// X display, else "" for SDL's own; and whether that driver has a framebuffer to present on.
struct video_choice {
    std::string driver;
    bool framebuffer = false;
};
video_choice choose_video(const char* sdl_videodriver, const char* sdl_video_driver,
                          const char* display);
// What demo says when its window is larger than the screen (screen_w x screen_h, 0 when SDL
// does not know it); "" when it fits. The window opens all the same.
std::string larger_than_screen(const stage& window, int screen_w, int screen_h);
// The audio driver to ask SDL for, from SDL_AUDIODRIVER and SDL_AUDIO_DRIVER (null for unset): a
// choice in either, else "dummy", as demo plays no sound.
std::string choose_audio(const char* sdl_audiodriver, const char* sdl_audio_driver);

// Showing the frame (present.cpp). start_presenting, once the window is made, takes the path of
// demo's own shared-memory image where SDL 1.2 is sdl12-compat on X11 (screen is then a surface
// over it), unless DEMO_X11_SHM is 0 or the user chose SDL's renderer (SDL_RENDER_DRIVER
// other than software, SDL_FRAMEBUFFER_ACCELERATION other than 0: own_presentation_wanted);
// true when it took it.
// present_frame shows the frame composed in screen, false when it cannot; stop_presenting lets
// go of it all, before SDL closes.
bool own_presentation_wanted(const char* setting, const char* render_driver,
                             const char* acceleration);
bool start_presenting();
bool present_frame();
void stop_presenting();
// After present_frame failed on demo's own image: what failed, for a line on standard error;
// null after SDL_Flip failed, which demo ends on without a message.
const char* presentation_failure();

// Publishing what the window shows (publish.cpp), as X properties on it: the caption's key (1
// to 9) and text as shown, the show's folder, the size and the rate ("" for none asked).
struct shown_state {
    int key = 0;
    std::string caption, folder, size, rate;
    std::string ended;    // countdown_end
    std::string key_text; // the key as written last
};
void publish_state(const shown_state& now);
void stop_publishing();

// Watching captions.txt (watch.cpp): the file as start-up found it, then a look every 250 ms.
void start_watching(int64_t now_ms);
void watch_captions(const caption_moment& now);
