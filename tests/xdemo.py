"""Running the built program in a real X server of its own, as an operator would.

Used by the end-to-end tests (e2e.py, assets_e2e.py), and on its own to take the README's
pictures:  xdemo.py screenshot|layout <demo> <folder with the sample assets> <out.png>
"""
import contextlib
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "kolmia demo"

# Every program the harnesses start, with the Debian package it comes from. They are started
# only through tool(), so this table is complete; the deps test holds it to the install list.
TOOLS = {
    "Xvfb": "xvfb",
    "xdpyinfo": "x11-utils",
    "xprop": "x11-utils",
    "openbox": "openbox",
    "xdotool": "xdotool",
    "xwd": "x11-apps",
    "convert": "imagemagick",
    "callgrind_annotate": "valgrind",
    "callgrind_control": "valgrind",
    "valgrind": "valgrind",
    "lintian": "lintian",
    "desktop-file-validate": "desktop-file-utils",
    "dpkg-deb": "dpkg",
    "readelf": "binutils",
    "qemu-x86_64": "qemu-user",
    "strace": "strace",
    "setxkbmap": "x11-xkb-utils",
    "weston": "weston",
    "Xwayland": "xwayland",
    "ffmpeg": "ffmpeg",
    "ffprobe": "ffmpeg",
    "unshare": "util-linux",
    "qrencode": "qrencode",
    "chromium": "chromium",
    "chromedriver": "chromium-driver",
    "obs": "obs-studio",
}
# Where Debian installs them: a local build earlier on PATH is not what install-deps provides.
# DEMO_TOOL_PATH stands in for it only to test the check for missing tools.
SYSTEM_PATH = os.environ.get("DEMO_TOOL_PATH", "/usr/bin:/bin")
ASSETS = ("vcr.ttf", "v.png", "letters.png")
HERE = os.path.dirname(os.path.abspath(__file__))

# Sanitizer runs: a report must not pass for the program's own status 1, leaks are looked for,
# and only libX11's known input-method leak is suppressed (it needs full malloc stacks to match).
SANITIZER_ENV = {
    "ASAN_OPTIONS": "exitcode=86:detect_leaks=1:fast_unwind_on_malloc=0",
    "LSAN_OPTIONS": "suppressions=%s" % os.path.join(HERE, "lsan.supp"),
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
}


def tool(name):
    """The full path of one of the TOOLS, for starting it."""
    if name not in TOOLS:
        raise KeyError("%s is not in xdemo.TOOLS" % name)
    return shutil.which(name, path=SYSTEM_PATH) or name


def require_tools(who):
    """Stops the harness, before its first case, if a tool is missing: one line for each."""
    missing = [name for name in TOOLS if shutil.which(name, path=SYSTEM_PATH) is None]
    for name in missing:
        print("%s: %s is not installed; it comes from the Debian package %s "
              "(scripts/install-deps installs it)" % (who, name, TOOLS[name]), file=sys.stderr)
    if missing:
        sys.exit(1)


@contextlib.contextmanager
def xvfb_lock():
    """Starting and stopping X servers one at a time, across processes: an Xvfb that is
    shutting down removes its socket late, and would take it from a new server that was
    given the same display number meanwhile."""
    with open(os.path.join(tempfile.gettempdir(), "demo-xvfb.lock"), "w") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        yield


def start_xvfb(width=640, height=480, *options, under=(), depth=24):
    """An Xvfb on a display of its own choosing, width x height at depth bits a pixel, with the
    options given ("-extension", "MIT-SHM", say), run under the command given (valgrind's,
    say); returns (process, display)."""
    with xvfb_lock():
        rfd, wfd = os.pipe()
        proc = subprocess.Popen(
            [*under, tool("Xvfb"), "-displayfd", str(wfd), "-screen", "0", "%dx%dx%d" % (width, height, depth),
             "-nolisten", "tcp", "-noreset", *options],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as r:
            number = r.readline().strip()
    display = ":" + number
    # Ready once it answers. (-noreset keeps it from resetting, and refusing connections for
    # a moment, each time its last client leaves.)
    deadline = time.time() + 20
    while number and subprocess.run([tool("xdpyinfo"), "-display", display],
                                    capture_output=True, timeout=20).returncode != 0:
        if time.time() > deadline:
            number = ""
            break
        time.sleep(0.05)
    if not number:
        stop_xvfb(proc)
        raise RuntimeError("Xvfb did not start")
    return proc, display


def start_window_manager(display):
    """openbox on the display, as a desktop would run one: it frames every window, so a
    program's window is no longer a child of the root. Returns the process once it manages."""
    env = dict(os.environ, DISPLAY=display)
    proc = subprocess.Popen([tool("openbox"), "--sm-disable"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while "window id" not in subprocess.run(
            [tool("xprop"), "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
            text=True, timeout=20).stdout:
        if time.time() > deadline or proc.poll() is not None:
            proc.kill()
            raise RuntimeError("openbox did not start")
        time.sleep(0.05)
    return proc


class Weston:
    """A Wayland compositor with XWayland, as a GNOME or KDE session has one: weston, shown in
    a window on an Xvfb of its own, which gives it a keyboard (key()) as a desktop's is. Its
    Wayland socket is in a runtime folder of its own (runtime, socket); its X display
    (display) is XWayland's. Stopped by stop()."""

    def __init__(self, runtime=None):
        self.xvfb, self.screen = start_xvfb(1920, 1080)
        self.runtime = runtime or tempfile.mkdtemp(prefix="demo-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-demo"
        # XWayland's sockets go where X's always do; Xvfb makes the folder, weston does not.
        with contextlib.suppress(FileExistsError):
            os.mkdir("/tmp/.X11-unix", 0o1777)
            os.chmod("/tmp/.X11-unix", 0o1777)
        self.log = os.path.join(self.runtime, "weston.log")
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.screen)
        with xvfb_lock(), open(self.log, "w") as log:
            self.proc = subprocess.Popen(
                [tool("weston"), "--backend=x11-backend.so", "--use-pixman", "--xwayland",
                 "--socket=" + self.socket, "--width=1280", "--height=960", "--idle-time=0",
                 "--log=" + self.log], env=env, stdout=subprocess.DEVNULL, stderr=log)
            self.display = None
            deadline = time.time() + 20
            while self.display is None and time.time() < deadline and self.proc.poll() is None:
                time.sleep(0.05)
                with open(self.log) as f:
                    for line in f:
                        if "xserver listening on display" in line:
                            self.display = line.split()[-1]
        if self.display is None:
            self.stop()
            raise RuntimeError("weston did not start XWayland; its log ends: %s" % self.tail())
        # XWayland starts with its first client; this one waits for it.
        deadline = time.time() + 20
        while subprocess.run([tool("xdpyinfo"), "-display", self.display], capture_output=True,
                             timeout=20).returncode != 0:
            if time.time() > deadline:
                self.stop()
                raise RuntimeError("XWayland did not answer; weston's log ends: %s" % self.tail())
            time.sleep(0.1)

    def tail(self):
        with open(self.log, errors="replace") as f:
            return f.read()[-1500:]

    def key(self, name):
        """A key typed on the session's keyboard: weston passes it to the window it has given
        the focus, the newest."""
        env = dict(os.environ, DISPLAY=self.screen)
        subprocess.run([tool("xdotool"), "mousemove", "640", "480"], env=env, check=True)
        for action in ("keydown", "keyup"):
            subprocess.run([tool("xdotool"), action, name], env=env, check=True)
            time.sleep(0.05)

    def env(self, with_x=True):
        """What a program of the session has: the Wayland socket, and the X display unless
        with_x is false."""
        env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket}
        if with_x:
            env["DISPLAY"] = self.display
        return env

    def stop(self):
        with xvfb_lock():
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        stop_xvfb(self.xvfb)
        shutil.rmtree(self.runtime, ignore_errors=True)


def stop_xvfb(proc):
    with xvfb_lock():
        proc.terminate()
        proc.wait()


class Screen:
    """A screenshot as rows of (r, g, b)."""

    def __init__(self, ppm):
        # Header: P6, width, height, maximum value, with '#' comment lines allowed between.
        fields, pos = [], 0
        while len(fields) < 4:
            end = ppm.index(b"\n", pos)
            fields += ppm[pos:end].split(b"#", 1)[0].split()
            pos = end + 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM")
        self.w, self.h = int(fields[1]), int(fields[2])
        self.data = ppm[pos:]

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])

    def where(self, colour, x0=0, y0=0, x1=None, y1=None):
        """The pixels of one colour inside a box."""
        x1 = self.w if x1 is None else x1
        y1 = self.h if y1 is None else y1
        return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if self.at(x, y) == colour}


def grey_blocks(shot, x0=0, y0=0, x1=None, y1=None):
    """Top-left corners of 2 x 2 blocks of one grey inside a box: the stars."""
    x1 = shot.w if x1 is None else x1
    y1 = shot.h if y1 is None else y1
    found = set()
    for y in range(y0, min(y1, shot.h - 1)):
        for x in range(x0, min(x1, shot.w - 1)):
            r, g, b = shot.at(x, y)
            if r == g == b and r > 0 and shot.at(x + 1, y) == shot.at(x, y + 1) == \
                    shot.at(x + 1, y + 1) == (r, g, b):
                found.add((x, y))
    return found


def sample_folder(make_images=None):
    """A fresh folder with the sample assets, changed by make_images(folder) if given."""
    folder = tempfile.mkdtemp(prefix="demo-e2e-")
    for name in ASSETS:
        shutil.copy(os.path.join(os.environ["DEMO_ASSETS"], name), folder)
    if make_images:
        make_images(folder)
    return folder


class Demo:
    """One run of a program in a folder holding its assets, on a fresh X server or on the
    display of another run."""

    def __init__(self, program, folder, env=None, display=None, own_folder=True, args=(),
                 shared_output=False, unset=(), screen=(640, 480), user=None):
        """shared_output: the program writes to this process's own output, not to pipes read
        at the end (a long build before the window, say), and it runs in a session of its own,
        so that everything it started is stopped with it. unset: variables it runs without
        (SDL_VIDEODRIVER, which is x11 otherwise). screen: the size of its own X server's
        screen, when it has one. user: the user id it runs as (its group the same number),
        where this process may choose."""
        self.xvfb = None
        if display is None:
            self.xvfb, display = start_xvfb(*screen)
        self.display = display
        self.folder = folder
        self.own_folder = own_folder  # removed at the end
        self.shared_output = shared_output
        self.env = {**os.environ, "DISPLAY": self.display, "SDL_VIDEODRIVER": "x11",
                    **SANITIZER_ENV, **(env or {})}
        for name in unset:
            self.env.pop(name, None)
        pipe = None if shared_output else subprocess.PIPE
        as_user = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.proc = subprocess.Popen([program, *args], cwd=folder, env=self.env, stdout=pipe,
                                     stderr=pipe, start_new_session=shared_output, **as_user)
        self.window = None

    def find_window(self, timeout=30, besides=()):
        """Waits for the titled window (other than those given), focuses it and returns its
        id; None if the program ended first."""
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            found = subprocess.run([tool("xdotool"), "search", "--name", "^%s$" % TITLE],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            found = [w for w in found if w not in besides]
            if found:
                self.window = found[0]
                self.check_sdl()
                self.x([tool("xdotool"), "windowfocus", "--sync", self.window])
                return self.window
            time.sleep(0.05)
        return None

    def libraries(self):
        """The file names of the shared objects mapped into the program's process."""
        with open("/proc/%d/maps" % self.proc.pid) as f:
            return {os.path.basename(line.split()[-1]) for line in f if "/" in line}

    def threads(self):
        """The names of the program's threads."""
        task = "/proc/%d/task" % self.proc.pid
        names = []
        for t in os.listdir(task):
            with contextlib.suppress(FileNotFoundError), open(os.path.join(task, t, "comm")) as f:
                names.append(f.read().strip())
        return names

    def gl_seconds(self):
        """The processor time so far of the program's OpenGL threads: Mesa's software
        rasteriser (llvmpipe) draws in threads of its own."""
        task = "/proc/%d/task" % self.proc.pid
        ticks = 0
        for t in os.listdir(task):
            with contextlib.suppress(FileNotFoundError, ProcessLookupError):
                with open(os.path.join(task, t, "stat")) as f:
                    stat = f.read()
                name = stat[stat.index("(") + 1:stat.rindex(")")]
                if name.startswith(("llvmpipe", "lp:")):
                    fields = stat[stat.rindex(")") + 2:].split()
                    ticks += int(fields[11]) + int(fields[12])  # utime, stime
        return ticks / os.sysconf("SC_CLK_TCK")

    def check_sdl(self):
        """With DEMO_SDL=sdl12-compat the runs are meant for SDL 1.2 over SDL 2: a run that
        loaded the classic library instead would pass for one on sdl12-compat unseen."""
        if os.environ.get("DEMO_SDL") != "sdl12-compat":
            return
        if not any(name.startswith("libSDL2-2.0.so") for name in self.libraries()):
            raise AssertionError("DEMO_SDL is sdl12-compat, but the program runs without SDL 2 "
                                 "(LD_LIBRARY_PATH=%s)" % self.env.get("LD_LIBRARY_PATH"))

    def why_no_window(self):
        """What the program left to go by when its window did not appear: it is stopped, and
        its status, its standard output and the end of its standard error are returned."""
        if self.proc.poll() is None:
            self.kill()
        out, err = self.proc.communicate()
        return "status %s, standard output: %r, standard error: %r" % (
            self.proc.returncode, (out or b"").decode(errors="replace")[-500:],
            (err or b"").decode(errors="replace")[-2000:])

    def x(self, args, timeout=10):
        return subprocess.run(args, env=self.env, check=True, timeout=timeout,
                              capture_output=True, text=True).stdout

    def geometry(self):
        out = self.x([tool("xdotool"), "getwindowgeometry", "--shell", self.window])
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, png=None):
        xwd = subprocess.run([tool("xwd"), "-silent", "-id", self.window], env=self.env,
                             check=True, capture_output=True, timeout=20).stdout
        target = png or "ppm:-"
        ppm = subprocess.run([tool("convert"), "xwd:-", "-depth", "8", target], input=xwd,
                             check=True, capture_output=True, timeout=20).stdout
        return None if png else Screen(ppm)

    def shared_images(self, w, h):
        """The frames held in the program's System V shared memory of a w x h window: the
        image the X server reads, demo's own or SDL's, as rows of (r, g, b) (their bytes
        B, G, R and padding). Read through /proc, from a program that is stopped."""
        frames = []
        with open("/proc/%d/maps" % self.proc.pid) as maps:
            regions = [line.split() for line in maps if "/SYSV" in line]
        with open("/proc/%d/mem" % self.proc.pid, "rb") as mem:
            for fields in regions:
                start, end = (int(a, 16) for a in fields[0].split("-"))
                if end - start < w * h * 4:
                    continue
                mem.seek(start)
                raw = mem.read(w * h * 4)
                rgb = bytearray(w * h * 3)
                rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
                frames.append(bytes(rgb))
        return frames

    def key(self, name):
        # A pause between press and release, so SDL does not take them for key repeat.
        self.keydown(name)
        self.keyup(name)

    def keydown(self, name):
        self.x([tool("xdotool"), "keydown", name])
        time.sleep(0.05)

    def keyup(self, name):
        self.x([tool("xdotool"), "keyup", name])
        time.sleep(0.05)

    def focus_elsewhere(self):
        """Takes the keyboard focus away from every window, so keys reach nobody."""
        self.x([os.environ["DEMO_X11_TOOL"], "unfocus"])

    def focus(self):
        self.x([tool("xdotool"), "windowfocus", "--sync", self.window])

    def remote(self, *args, env=None):
        """Runs demo-remote on this display: (status, stdout, stderr)."""
        done = subprocess.run([os.environ["DEMO_REMOTE"], *args], env=env or self.env,
                              capture_output=True, text=True, timeout=20)
        return done.returncode, done.stdout, done.stderr

    def close_window(self):
        """Asks the window to close as a desktop's close button does: demo-remote stop."""
        status, _, err = self.remote("stop")
        if status != 0:
            raise AssertionError("demo-remote stop: status %d, %s" % (status, err))

    def signal(self, sig):
        self.proc.send_signal(sig)

    def wait(self, timeout=30):
        """(status, stdout, stderr) once the program ends; a hang is an error."""
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            out, err = self.proc.communicate()
            raise AssertionError("the program did not stop; stderr: %s"
                                 % (err or b"").decode()[-2000:])
        return self.proc.returncode, (out or b"").decode(), (err or b"").decode()

    def kill(self):
        if self.shared_output:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.proc.pid, 9)
        else:
            self.proc.kill()

    def running(self):
        return self.proc.poll() is None

    def close(self):
        if self.proc.poll() is None or self.shared_output:
            self.kill()
            self.proc.communicate()
        if self.xvfb is not None:
            stop_xvfb(self.xvfb)
        if self.own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def sanitizer_report(stderr):
    for mark in ("Sanitizer", "runtime error:"):
        if mark in stderr:
            return stderr[stderr.index(mark) - 200 if stderr.index(mark) > 200 else 0:][:3000]
    return None


def take_screenshot(demo, assets, out):
    os.environ["DEMO_ASSETS"] = assets
    run = Demo(demo, sample_folder())
    try:
        if run.find_window() is None:
            raise RuntimeError("the program did not open its window")
        run.key("2")
        time.sleep(1.0)  # the glide is done and the first spin (from frame 202) not begun
        run.screenshot(out)
    finally:
        run.close()


def take_screenshot_1080(demo, assets, out):
    """A frame of a show made for 1920 x 1080 (demo-assets beside demo makes it), scaled to half
    for the page."""
    os.environ["DEMO_ASSETS"] = assets
    folder = tempfile.mkdtemp(prefix="demo-1080-")
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(demo)), "demo-assets"), "make",
                    "--letters", "BREAK", "--size", "1920x1080", folder], check=True)
    run = Demo(demo, folder, screen=(1920, 1080))
    try:
        if run.find_window() is None:
            raise RuntimeError("the program did not open its window")
        run.key("2")
        time.sleep(1.0)
        shot = out + ".full.png"
        run.screenshot(shot)
        subprocess.run([tool("convert"), shot, "-filter", "Lanczos", "-resize", "50%", "-strip",
                        out], check=True)
        os.remove(shot)
    finally:
        run.close()


def take_dark_logo(demo, assets, out):
    """A black wordmark made as it is and made with --ink-colour, side by side, each with a
    caption up: what the show's black does to a dark logo, and the way out."""
    os.environ["DEMO_ASSETS"] = assets
    tool_path = os.path.join(os.path.dirname(os.path.abspath(demo)), "demo-assets")
    work = tempfile.mkdtemp(prefix="demo-dark-")
    try:
        logo = os.path.join(work, "wordmark.png")
        subprocess.run([tool("convert"), "-size", "330x110", "xc:none", "-fill", "black",
                        "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                        "-pointsize", "76", "-gravity", "center", "-annotate", "0", "KOLMIA",
                        "PNG32:" + logo], check=True)
        shots = []
        for name, extra in (("as-is", []), ("ink-colour", ["--ink-colour"])):
            folder = os.path.join(work, name)
            subprocess.run([tool_path, "make", "--letters", "BREAK", "--logo", logo, *extra,
                            folder], check=True, capture_output=True)
            run = Demo(demo, folder, own_folder=False)
            try:
                if run.find_window() is None:
                    raise RuntimeError("the program did not open its window")
                run.key("2")
                time.sleep(1.0)
                shots.append(os.path.join(work, name + ".png"))
                run.screenshot(shots[-1])
            finally:
                run.close()
        subprocess.run([tool("convert"), *shots, "-crop", "640x300+0+0", "+repage",
                        "-bordercolor", "#808080", "-border", "1", "+append", "-strip", out],
                       check=True)
    finally:
        shutil.rmtree(work, True)


def take_layout(demo, assets, out):
    """The screenshot with the layout marked on it: the letters' five columns, where the logo
    starts, where it rests with a caption up, and the caption's band, for the sample show. With
    the blank caption after one it rests 9 pixels above where it starts."""
    shot = out + ".shot.png"
    take_screenshot(demo, assets, shot)
    logo, strip_w, strip_h, caption_h = 340, 270, 56, 33  # the sample's, and its font's line
    up, middle = logo // 2 + 40, 240  # the logo's centre with a caption and without
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
    draw = ["-fill", "none", "-strokewidth", "1"]

    def box(colour, x0, y0, x1, y1, label, at):
        draw.extend(["-stroke", colour, "-fill", "none", "-draw",
                     "rectangle %d,%d %d,%d" % (x0, y0, x1, y1), "-stroke", "none", "-fill",
                     colour, "-annotate", "+%d+%d" % at, label])

    box("#ffffff", 320 - logo // 2, middle - logo // 2, 320 + logo // 2 - 1,
        middle + logo // 2 - 1, "logo at the start (after a caption: 9 px higher)",
        (320 - logo // 2 + 4, middle + logo // 2 - 6))
    box("#ff60ff", 320 - logo // 2, up - logo // 2, 320 + logo // 2 - 1, up + logo // 2 - 1,
        "logo at rest, caption up", (320 - logo // 2 + 4, up - logo // 2 + 14))
    # The glyphs' columns at the caption's height, where the row rides with the logo.
    left, top = 320 - strip_w // 2 + 17, up - strip_h // 2 + 13
    edges = [0, 33, 88, 145, 204, 269]
    for n in range(5):
        box("#40ff40", left + edges[n], top, left + edges[n + 1] - 1, top + strip_h - 1,
            str(n + 1), (left + edges[n] + 3, top + 12))
    caption_top = 480 - 40 - caption_h
    box("#ffd000", 0, caption_top, 639, 439, "caption band", (4, caption_top - 4))
    subprocess.run([tool("convert"), shot, "-font", font, "-pointsize", "12", *draw,
                    "-strip", out], check=True)
    os.remove(shot)


if __name__ == "__main__":
    commands = {"screenshot": take_screenshot, "screenshot-1080": take_screenshot_1080,
                "dark-logo": take_dark_logo, "layout": take_layout}
    if len(sys.argv) != 5 or sys.argv[1] not in commands:
        sys.exit("usage: xdemo.py screenshot|screenshot-1080|dark-logo|layout <demo> "
                 "<folder with the sample assets> "
                 "<out.png>")
    require_tools("xdemo.py")
    commands[sys.argv[1]](*sys.argv[2:])
