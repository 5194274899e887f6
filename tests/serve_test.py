#!/usr/bin/python3
"""demo-remote serve against the built program in a real X server: its interface spoken to as
curl or a stream deck would, byte for byte over a socket, and the window's own pixels and the
show's captions.txt watched for what it changes.

Run by CTest with the environment of e2e.py.
"""
import http.client
import json
import os
import pty
import re
import select
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import USAGE, WindowCase  # noqa: E402
from xdemo import Demo, require_tools, sample_folder, start_xvfb, stop_xvfb, tool  # noqa: E402

PROGRAM = os.environ["DEMO_PROGRAM"]
OWN = "Starting soon\r\nBack in a moment\r\n"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """One run of demo-remote serve on a display, with the address it printed."""

    def __init__(self, display, *args, port=None, tty=False, user=None, remote=None):
        """port: the one args name; without it, a free one is named. user: the user id it runs
        as, remote: the demo-remote it runs, if not the build's."""
        where = [] if port else [str(free_port())]
        self.port = port or int(where[0])
        env = dict(os.environ, DISPLAY=display)
        command = [remote or os.environ["DEMO_REMOTE"], "serve", *where, *args]
        as_user = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.tty = None
        self.pending = b""  # what the terminal showed past the line read, as bytes:
        # a read may end inside a character of the QR code's blocks
        if tty:
            self.tty, child = pty.openpty()
            self.proc = subprocess.Popen(command, env=env, stdout=child, stderr=subprocess.PIPE)
            os.close(child)
        else:
            self.proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, **as_user)
        self.url = self.read_line()
        found = re.match(r"^http://([^/]+)/#token=([A-Za-z0-9_-]+)$", self.url or "")
        self.token = found.group(2) if found else None
        self.host = found.group(1) if found else None

    def read_line(self):
        if self.tty is None:
            return self.proc.stdout.readline().decode().rstrip("\n")
        line, _, self.pending = self.read_tty_bytes(until=b"\n").partition(b"\n")
        return line.decode().rstrip("\r")

    def read_tty(self, seconds=5):
        return self.read_tty_bytes(seconds=seconds).decode()

    def read_tty_bytes(self, until=None, seconds=5):
        out = self.pending
        self.pending = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and (until is None or until not in out):
            ready, _, _ = select.select([self.tty], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(self.tty, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk
        return out

    def ask(self, method, path, body=None, token="", headers=None, host=None):
        """(status, body, headers) of one request; token "" for the server's own."""
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        h = dict(headers or {})
        if token is not None:
            h["Authorization"] = "Bearer " + (token or self.token)
        if host is not None:
            c.putrequest(method, path, skip_host=True)
            if host:
                c.putheader("Host", host)
            for k, v in h.items():
                c.putheader(k, v)
            if body is not None:
                c.putheader("Content-Length", str(len(body)))
            c.endheaders(body)
        else:
            c.request(method, path, body=body, headers=h)
        r = c.getresponse()
        data = r.read().decode("utf-8", "replace")
        c.close()
        return r.status, data, dict(r.getheaders())

    def status(self):
        code, body, _ = self.ask("GET", "/api/status")
        return json.loads(body) if code == 200 else code

    def stop(self):
        """Ctrl-C: (status, stderr)."""
        if self.proc.poll() is None:
            self.proc.send_signal(2)
        try:
            _, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("demo-remote serve did not stop on Ctrl-C")
        if self.tty is not None:
            os.close(self.tty)
        return self.proc.returncode, err.decode()


class ServeCase(WindowCase):
    """A demo window and the server of its remote."""

    def own_captions(self, folder):
        # UTF-16 with a byte-order mark and CRLF, as Windows' Notepad saves "Unicode".
        with open(os.path.join(folder, "captions.txt"), "wb") as f:
            f.write(OWN.encode("utf-16"))

    def serve(self, *args, any_address=False, **kw):
        """The server, on a free port of the tests' own choosing unless args name one (on every
        address with any_address). A port found free may be taken by another program before
        the server binds it: then another is tried."""
        for _ in range(5):
            extra = ()
            if any_address:
                kw["port"] = free_port()
                extra = ("0.0.0.0:%d" % kw["port"],)
            s = Server(self.demo.display, *extra, *args, **kw)
            if s.token is not None or "port" in kw and not any_address:
                break
            s.proc.wait(10)
        self.addCleanup(lambda: s.proc.poll() is None and s.stop())
        self.assertIsNotNone(s.token, "the address to open: %r" % s.url)
        return s

    def until(self, server, wanted, seconds=5):
        deadline = time.monotonic() + seconds
        while True:
            now = server.status()
            if isinstance(now, dict) and all(now.get(k) == v for k, v in wanted.items()):
                return now
            if time.monotonic() > deadline:
                return now
            time.sleep(0.1)



class Serve(ServeCase):
    def test_the_interface_switches_saves_and_follows_every_change(self):
        self.start(self.own_captions)
        folder = self.demo.folder
        s = self.serve()
        self.assertEqual(s.url, "http://127.0.0.1:%d/#token=%s" % (s.port, s.token))
        self.assertEqual(len(s.token), 43)
        code, body, headers = s.ask("GET", "/api/captions")
        self.assertEqual(code, 200)
        self.assertEqual(json.loads(body)["captions"],
                         [{"key": 1, "text": ""}, {"key": 2, "text": "Starting soon"},
                          {"key": 3, "text": "Back in a moment"}])
        self.assertEqual(headers["Content-Type"], "application/json")
        # A switch from the interface shows in the window exactly as the key does.
        self.assertEqual(s.ask("POST", "/api/caption/2")[0], 200)
        self.expect_caption("2", own="Starting soon")
        self.assertEqual(self.until(s, {"key": 2})["caption"], "Starting soon")
        # The status follows a key in the window and a demo-remote call.
        self.demo.key("3")
        self.assertEqual(self.until(s, {"key": 3})["caption"], "Back in a moment")
        self.assertEqual(self.demo.remote("1")[0], 0)
        self.assertEqual(self.until(s, {"key": 1})["caption"], "")
        # A text set from the interface goes into captions.txt in its own encoding and line
        # ends, the other line kept, and the window takes it up live.
        self.assertEqual(s.ask("POST", "/api/caption/3")[0], 200)
        code, body, _ = s.ask("PUT", "/api/caption/3/text", "Zurück in 5 Minuten".encode())
        self.assertEqual((code, json.loads(body)), (200, {"key": 3, "text": "Zurück in 5 Minuten"}))
        with open(os.path.join(folder, "captions.txt"), "rb") as f:
            self.assertEqual(f.read(), "Starting soon\r\nZurück in 5 Minuten\r\n".encode("utf-16"))
        self.assertEqual(self.until(s, {"caption": "Zurück in 5 Minuten"})["key"], 3)
        self.expect_caption("3", own="Zurück in 5 Minuten")
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".captions")], [])
        # An edit by hand shows in the captions listed.
        with open(os.path.join(folder, "captions.txt"), "w") as f:
            f.write("Starting soon\nBack soon\nThird\n")
        code, body, _ = s.ask("GET", "/api/captions")
        self.assertEqual([c["text"] for c in json.loads(body)["captions"]],
                         ["", "Starting soon", "Back soon", "Third"])
        self.assertEqual(self.until(s, {"caption": "Back soon"})["key"], 3)
        code, err = s.stop()
        self.assertEqual(code, 0)
        self.assertNotIn(s.token, err)
        self.assertEqual(err.splitlines(), ["demo-remote: 127.0.0.1 switched to caption 2",
                                            "demo-remote: 127.0.0.1 switched to caption 3",
                                            "demo-remote: 127.0.0.1 saved caption 3"])
        self.demo.key("Escape")
        self.stops_cleanly()

    def test_nobody_else_gets_in_and_nothing_bad_changes_anything(self):
        self.start(self.own_captions)
        s = self.serve()
        before = read_bytes(os.path.join(self.demo.folder, "captions.txt"))
        refused = [
            # (method, path, body, token, host, status)
            ("POST", "/api/caption/2", None, None, None, 401),
            ("POST", "/api/caption/2", None, "x" * 43, None, 401),
            ("POST", "/api/caption/2", None, s.token[:-1], None, 401),
            ("GET", "/api/status", None, None, None, 401),
            ("POST", "/api/caption/2", None, "", "evil.example:%d" % s.port, 403),
            ("POST", "/api/caption/2", None, "", "127.0.0.1.nip.io:%d" % s.port, 403),
            ("PUT", "/api/caption/2/text", b"x" * 4097, "", None, 413),
            ("PUT", "/api/caption/2/text", b"caf\xe9", "", None, 400),
            ("PUT", "/api/caption/2/text", b"two\nlines", "", None, 400),
            ("PUT", "/api/caption/2/text", "x".encode() * 201, "", None, 400),
            ("PUT", "/api/caption/1/text", b"x", "", None, 409),
            ("POST", "/api/caption/0", None, "", None, 404),
            ("POST", "/api/caption/10", None, "", None, 404),
            ("POST", "/api/caption/7", None, "", None, 404),
            ("GET", "/api/caption/2", None, "", None, 405),
            ("GET", "/../captions.txt", None, "", None, 404),
            ("GET", "/captions.txt", None, "", None, 404),
        ]
        for method, path, body, token, host, status in refused:
            with self.subTest(method=method, path=path, host=host, status=status):
                code, text, _ = s.ask(method, path, body, token=token, host=host)
                self.assertEqual(code, status, text)
                self.assertEqual(text.count("\n"), 1, text)
        # No Host at all: refused, by libmicrohttpd itself where it holds HTTP/1.1 to its rule
        # (from 1.0 on), else by the Host check.
        code, _, _ = s.ask("POST", "/api/caption/2", token="", host="")
        self.assertIn(code, (400, 403))
        # The token in the query, for tools that cannot set a header; and at the limit, 4096
        # bytes, a body is read (and refused only for being no caption).
        self.assertEqual(s.ask("POST", "/api/caption/1?token=" + s.token, token=None)[0], 200)
        code, text, _ = s.ask("PUT", "/api/caption/2/text", b"x" * 4096)
        self.assertEqual((code, text), (400, "captions.txt would be refused: key 2 is longer "
                                             "than 200 characters\n"))
        # Another site's page gets no leave to read the answers.
        _, _, headers = s.ask("GET", "/api/status", headers={"Origin": "http://evil.example"})
        self.assertFalse([h for h in headers if h.lower().startswith("access-control")])
        # Nothing changed: the file, and the window's caption.
        self.assertEqual(read_bytes(os.path.join(self.demo.folder, "captions.txt")), before)
        self.assertEqual(self.until(s, {"key": 1})["key"], 1)
        # A request left unfinished does not keep others out.
        slow = socket.create_connection(("127.0.0.1", s.port))
        slow.sendall(b"POST /api/caption/2 HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        self.assertEqual(s.ask("GET", "/api/status")[0], 200)
        slow.close()
        code, err = s.stop()
        self.assertEqual(code, 0)
        self.assertNotIn(s.token, err)

    def test_unavailable_while_demo_is_gone_and_back_when_it_is(self):
        first = self.start(self.own_captions)
        s = self.serve()
        self.assertEqual(s.ask("POST", "/api/caption/2")[0], 200)
        first.key("Escape")
        self.stops_cleanly()
        for method, path in (("GET", "/api/status"), ("GET", "/api/captions"),
                             ("POST", "/api/caption/2"), ("PUT", "/api/caption/2/text")):
            with self.subTest(path=path):
                code, text, _ = s.ask(method, path, b"x" if method == "PUT" else None)
                self.assertEqual((code, text), (503, "no demo window on this display\n"))
        self.assertEqual(s.ask("GET", "/", token=None)[0], 200)
        again = Demo(PROGRAM, first.folder, display=first.display, own_folder=False)
        self.addCleanup(again.close)
        self.assertIsNotNone(again.find_window())
        self.assertEqual(self.until(s, {"key": 1})["key"], 1)
        self.assertEqual(s.ask("POST", "/api/caption/3")[0], 200)
        self.assertEqual(self.until(s, {"key": 3})["caption"], "Back in a moment")

    def test_what_keeps_it_from_starting_is_one_line(self):
        self.start()
        display = self.demo.display
        env = dict(os.environ, DISPLAY=display)

        def run(*args, e=env):
            done = subprocess.run([os.environ["DEMO_REMOTE"], "serve", *args], env=e,
                                  capture_output=True, text=True, timeout=20)
            return done.returncode, done.stdout, done.stderr
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        self.assertEqual(run(str(port)), (1, "", "demo-remote: cannot listen on 127.0.0.1:%d: "
                                                 "address already in use\n" % port))
        taken.close()
        self.assertEqual(run("192.0.2.1:%d" % port), (1, "", "demo-remote: cannot listen on "
                                                             "192.0.2.1:%d: cannot assign "
                                                             "requested address\n" % port))
        self.assertEqual(run("example.com:%d" % port),
                         (1, "", "demo-remote: cannot listen on example.com: not an IP address "
                                 "of this machine\n"))
        for where, why in (("0", '"0" is not a port from 1 to 65535'),
                           ("65536", '"65536" is not a port from 1 to 65535'),
                           ("http", '"http" is not a port from 1 to 65535'),
                           (":8411", "no address before the colon"),
                           ("::1:8411", "an IPv6 address is written in brackets: [::1]:PORT"),
                           ("[]", '"[]" is not an IPv6 address in brackets'),
                           ("[::1", '"[::1" is not an IPv6 address in brackets')):
            with self.subTest(where=where):
                self.assertEqual(run(where), (2, "", "demo-remote: serve %s: %s\n%s"
                                              % (where, why, USAGE)))
        for args in (["1", "2"], ["--token-file"], ["--port", "1"], ["1", "--json"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, "", USAGE))
        self.demo.key("Escape")
        self.stops_cleanly()
        self.assertEqual(run(str(port)), (1, "", 'demo-remote: no window titled "kolmia demo" '
                                                 'on %s\n' % display))

    def test_a_token_file_keeps_the_token(self):
        self.start()
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "token")
        first = self.serve("--token-file", path)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertEqual(read_bytes(path), first.token.encode() + b"\n")
        first.stop()
        second = self.serve("--token-file", path)
        self.assertEqual(second.token, first.token)
        self.assertEqual(second.ask("GET", "/api/status")[0], 200)
        second.stop()
        # Each start without one has a new token.
        self.assertNotEqual(self.serve().token, self.serve().token)
        env = dict(os.environ, DISPLAY=self.demo.display)
        # At the shortest, 22 letters, it is taken; one fewer is not.
        with open(path, "w") as f:
            f.write("A" * 22 + "\n")
        shortest = self.serve("--token-file", path)
        self.assertEqual(shortest.token, "A" * 22)
        shortest.stop()
        short = "not a token (one line of 22 or more letters, digits, - and _)"
        readable = "other users may read it (chmod 600 it)"
        cases = [("A" * 21 + "\n", 0o600, None, short),
                 (first.token + "\n", 0o644, None, readable),
                 (first.token + "\n", 0o640, None, readable)]
        if os.geteuid() == 0:  # another user's file, which root could otherwise read
            cases.append((first.token + "\n", 0o600, 65534,
                          "it belongs to another user, who would know the token"))
        for content, mode, owner, why in cases:
            with open(path, "w") as f:
                f.write(content)
            os.chmod(path, mode)
            os.chown(path, owner if owner is not None else os.geteuid(), -1)
            done = subprocess.run([os.environ["DEMO_REMOTE"], "serve", str(free_port()),
                                   "--token-file", path], env=env, capture_output=True,
                                  text=True, timeout=20)
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             (1, "", "demo-remote: %s: %s\n" % (path, why)))

    def test_a_save_keeps_what_the_file_was_and_writes_nowhere_else(self):
        """Real files: a link is not written through (unless --write-links), a read-only file
        or one with other hard links is refused, the mode is kept without its set-id bits, and
        a broken hand edit neither stops switching nor mending."""
        self.start()
        folder = self.demo.folder
        path = os.path.join(folder, "captions.txt")
        outside = os.path.join(tempfile.mkdtemp(), "script.sh")
        self.addCleanup(lambda: os.path.exists(outside) and os.unlink(outside))
        s = self.serve()

        def put(key, text):
            return s.ask("PUT", "/api/caption/%d/text" % key, text.encode())[:2]

        with open(outside, "w") as f:
            f.write("Starting soon\n")
        os.symlink(outside, path)
        self.assertEqual(put(2, "x"), (409, "cannot save captions.txt: captions.txt is a symbolic "
                                            "link, which serve writes through only with "
                                            "--write-links\n"))
        with open(outside) as f:
            self.assertEqual(f.read(), "Starting soon\n")
        os.unlink(outside)
        code, text, _ = s.ask("GET", "/api/captions")
        self.assertEqual((code, text), (409, "captions.txt: a link that leads nowhere\n"))
        os.unlink(path)
        for mode, status in ((0o444, 409), (0o600, 200), (0o4640, 200)):
            with self.subTest(mode=oct(mode)):
                with open(path, "w") as f:
                    f.write("Starting soon\n")
                os.chmod(path, mode)
                code, text = put(2, "Soon")
                self.assertEqual(code, status, text)
                if status == 409:
                    self.assertEqual(text, "cannot save captions.txt: captions.txt: it is "
                                           "read-only\n")
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode & 0o1777)
                os.chmod(path, 0o644)
        # Its extended attributes, an ACL among them (nobody may write it), are kept.
        acl = struct.pack("<I", 2) + b"".join(
            struct.pack("<HHI", tag, perm, uid) for tag, perm, uid in
            ((0x01, 6, 0xffffffff), (0x02, 6, 65534), (0x04, 4, 0xffffffff),
             (0x10, 6, 0xffffffff), (0x20, 4, 0xffffffff)))
        os.setxattr(path, "user.origin", b"typed by hand")
        os.setxattr(path, "system.posix_acl_access", acl)
        self.assertEqual(put(2, "Kept")[0], 200)
        self.assertEqual(os.getxattr(path, "user.origin"), b"typed by hand")
        self.assertEqual(os.getxattr(path, "system.posix_acl_access"), acl)
        os.removexattr(path, "system.posix_acl_access")
        os.chmod(path, 0o644)
        other = os.path.join(folder, "captions-copy.txt")
        os.link(path, other)
        self.assertEqual(put(2, "x")[0], 409)
        os.unlink(other)
        # A stray byte on key 3's line: the key still switches, the page is told, and a PUT
        # of that key mends the file.
        with open(path, "wb") as f:
            f.write(b"Starting soon\nBack \xff soon\n")
        self.assertEqual(s.ask("POST", "/api/caption/3")[0], 200)
        code, text, _ = s.ask("GET", "/api/captions")
        self.assertEqual(json.loads(text)["broken"], "captions.txt: key 3 is not UTF-8 text")
        self.assertEqual(put(3, "Back soon")[0], 200)
        self.assertEqual(read_bytes(path), b"Starting soon\nBack soon\n")
        self.assertEqual(s.stop()[0], 0)
        # With --write-links, where the link leads is saved.
        with open(outside, "w") as f:
            f.write("Starting soon\n")
        os.unlink(path)
        os.symlink(outside, path)
        s = self.serve("--write-links")
        self.assertEqual(put(2, "Soon")[0], 200)
        self.assertTrue(os.path.islink(path))
        with open(outside) as f:
            self.assertEqual(f.read(), "Soon\n")
        self.assertEqual(s.stop()[0], 0)


    def test_a_folder_it_may_not_search_is_told_not_taken_for_one_without_captions(self):
        """Run by a user who may not search the show's folder (nobody's, once demo has started
        there), captions.txt cannot be looked at: the answer says why, where the built-in
        captions would hide it."""
        nobody = 65534 if os.geteuid() == 0 else None
        # The programs where that user may run them: the build's folder may be closed to it.
        bin_dir = tempfile.mkdtemp(prefix="demo-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        os.chmod(bin_dir, 0o755)
        for name in ("DEMO_PROGRAM", "DEMO_REMOTE"):
            shutil.copy(os.environ[name], bin_dir)
        folder = sample_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        if nobody is not None:
            for path in [folder] + [os.path.join(folder, n) for n in os.listdir(folder)]:
                os.chown(path, nobody, nobody)
        self.demo = Demo(os.path.join(bin_dir, os.path.basename(os.environ["DEMO_PROGRAM"])),
                         folder, own_folder=False, user=nobody)
        self.addCleanup(self.demo.close)
        if self.demo.find_window() is None:
            self.fail("the window did not open; " + self.demo.why_no_window())
        s = Server(self.demo.display, user=nobody,
                   remote=os.path.join(bin_dir, os.path.basename(os.environ["DEMO_REMOTE"])))
        self.addCleanup(lambda: s.proc.poll() is None and s.stop())
        self.assertIsNotNone(s.token, s.proc.poll() is not None and s.proc.stderr.read())
        self.assertEqual(s.ask("GET", "/api/captions")[0], 200)
        os.chmod(folder, 0)
        self.addCleanup(os.chmod, folder, 0o700)
        code, text, _ = s.ask("GET", "/api/captions")
        self.assertEqual((code, text), (409, "captions.txt: permission denied\n"))
    def test_only_this_users_demo_processes_are_acted_on(self):
        """Another client's window titled as demo's, its folder property aimed elsewhere, gets
        no key and no save; a demo opened after serve started is switched too."""
        self.start()
        s = self.serve()
        elsewhere = tempfile.mkdtemp()
        decoy = subprocess.Popen([os.environ["DEMO_X11_TOOL"], "titled-window", "kolmia demo"],
                                 env=dict(os.environ, DISPLAY=self.demo.display),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(decoy.kill)
        self.assertEqual(decoy.stdout.readline(), "ready\n")
        windows = subprocess.run([tool("xdotool"), "search", "--name", "^kolmia demo$"],
                                 env=dict(os.environ, DISPLAY=self.demo.display),
                                 capture_output=True, text=True).stdout.split()
        for w in windows:
            for name, value in (("_KOLMIA_DEMO_FOLDER", elsewhere), ("_KOLMIA_DEMO_KEY", "1"),
                                ("_KOLMIA_DEMO_CAPTION", "")):
                subprocess.run([tool("xprop"), "-id", w, "-f", name, "8u", "-set", name, value],
                               env=dict(os.environ, DISPLAY=self.demo.display), check=True)
        # A second demo, opened now.
        second = Demo(os.environ["DEMO_PROGRAM"], sample_folder(), display=self.demo.display)
        self.addCleanup(second.close)
        self.assertIsNotNone(second.find_window(besides=windows))
        self.assertEqual(s.ask("POST", "/api/caption/3")[0], 200)
        # Both demos show it (the decoy, which says it shows key 1, got no key).
        deadline, lines = time.monotonic() + 5, []
        while time.monotonic() < deadline:
            lines = second.remote("status")[1].splitlines()
            if sum(line.startswith("3 ") for line in lines) == 2:
                break
            time.sleep(0.1)
        self.assertEqual(sorted(line.split()[0] for line in lines), ["1", "3", "3"], lines)
        self.assertEqual(s.ask("PUT", "/api/caption/2/text", b"Here")[0], 200)
        self.assertEqual(os.listdir(elsewhere), [])
        out, _ = decoy.communicate("", timeout=20)
        self.assertEqual([line for line in out.split("\n") if line.startswith("press")], [])
        second.key("Escape")
        self.assertEqual(s.stop()[0], 0)

    def test_status_writes_control_characters_out(self):
        self.start(lambda folder: open(os.path.join(folder, "captions.txt"), "wb").write(
            b"\x1b]0;owned\x07 \xc2\x9b31m red\n"))
        self.demo.key("2")
        out = ""
        deadline = time.monotonic() + 5
        while not out.startswith("2") and time.monotonic() < deadline:
            out = self.demo.remote("status")[1]
        self.assertEqual(out, '2 \\x1b]0;owned\\x07 \\u009b31m red\n')
        json_out = self.demo.remote("status", "--json")[1]
        self.assertIn('"caption": "\\u001b]0;owned\\u0007 \\u009b31m red"', json_out)

    def test_the_address_as_a_qr_code_on_a_terminal(self):
        """Dark modules on a light field in explicit colours, so that it scans on a light
        terminal as on a dark one, with its quiet zone of four modules: qrencode's own code,
        light and dark swapped, as it draws them on a dark field."""
        self.start()
        s = self.serve(tty=True)
        shown = s.read_tty(seconds=2).replace("\r\n", "\n")
        want = subprocess.run([tool("qrencode"), "-t", "UTF8", "-m", "4", "-l", "L", s.url],
                              capture_output=True, text=True, check=True).stdout
        swap = {"\u2588": " ", " ": "\u2588", "\u2580": "\u2584", "\u2584": "\u2580"}
        code = [line for line in shown.split("\n") if line and line != s.url]
        self.assertTrue(all(line.startswith("\033[30;47m") and line.endswith("\033[0m")
                            for line in code), code[:2])
        self.assertEqual([line[len("\033[30;47m"):-len("\033[0m")] for line in code],
                         ["".join(swap[c] for c in line) for line in want.split("\n")[:-1]])

    def test_the_address_is_shown_again_once_the_log_has_scrolled_it_off(self):
        self.start(self.own_captions)
        s = self.serve(tty=True)
        shown = s.read_tty(seconds=2)  # the QR code, after the address read already
        self.assertEqual(shown.count(s.url), 0)
        # Each switch logs a line; a 24-line terminal shows the address again within 24.
        for _ in range(24):
            self.assertEqual(s.ask("POST", "/api/caption/2")[0], 200)
        shown = s.read_tty(seconds=2)
        self.assertGreaterEqual(shown.count(s.url), 1, shown[-400:])
        self.assertGreaterEqual(shown.count("\033[30;47m"), 10, "with its QR code")

    def test_slow_and_idle_clients_cannot_shut_others_out(self):
        """1100 connections from one address trickling a byte now and then: a few are held,
        the rest turned away, and a client from another address is answered at once; a
        request not whole within its deadline is let go, however slowly it trickles."""
        self.start()
        s = self.serve()
        crowd = []
        for _ in range(1100):
            try:
                c = socket.create_connection(("127.0.0.1", s.port), timeout=5)
                c.sendall(b"G")
                crowd.append(c)
            except OSError:
                pass
        started = time.monotonic()
        c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10,
                                       source_address=("127.0.0.2", 0))
        c.request("GET", "/api/status", headers={"Authorization": "Bearer " + s.token})
        self.assertEqual(c.getresponse().status, 200)
        self.assertLess(time.monotonic() - started, 1.0)
        c.close()
        for c in crowd:  # reset, so that none lingers in TIME_WAIT on a port a later test takes
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()
        # A byte every half second: cut off once its deadline has passed, not kept for ever.
        trickle = socket.create_connection(("127.0.0.1", s.port), timeout=20,
                                           source_address=("127.0.0.3", 0))
        started, cut = time.monotonic(), None
        request = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Slow: " % s.port
        try:
            for byte in request + b"x" * 100:
                trickle.sendall(bytes([byte]))
                time.sleep(0.5)
                if time.monotonic() - started > 15:
                    break
            cut = trickle.recv(1) == b""
        except OSError:
            cut = True
        trickle.close()
        self.assertTrue(cut, "the trickle was let go")
        self.assertLess(time.monotonic() - started, 8)
        self.assertEqual(s.stop()[0], 0)

    def test_on_another_address_it_says_who_else_can_reach_it(self):
        self.start()
        s = self.serve(any_address=True)
        host = s.host.rsplit(":", 1)[0]
        self.assertEqual(s.ask("GET", "/api/status", host="%s:%d" % (host, s.port))[0], 200)
        self.assertEqual(s.ask("GET", "/api/status", host="localhost:%d" % s.port)[0], 200)
        self.assertEqual(s.ask("GET", "/api/status", host="evil.example:%d" % s.port)[0], 403)
        code, err = s.stop()
        self.assertEqual(err, "demo-remote: serving on 0.0.0.0, every address of this machine: "
                              "everyone on that network who has the address with its token can "
                              "change the caption\n")

    def test_it_keeps_serving_a_hundred_clients_a_slow_one_and_one_that_drops(self):
        self.start(self.own_captions)
        s = self.serve()
        # Three that hold a connection half-way: a request line alone, headers without their
        # end, a body cut short; and one that drops in the middle of its body.
        slow = []
        for data in (b"GET /api/status HTTP/1.1\r\n",
                     b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % s.port,
                     b"PUT /api/caption/2/text HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                     b"Authorization: Bearer %s\r\nContent-Length: 100\r\n\r\nhalf"
                     % (s.port, s.token.encode())):
            c = socket.create_connection(("127.0.0.1", s.port))
            c.sendall(data)
            slow.append(c)
        drop = socket.create_connection(("127.0.0.1", s.port))
        drop.sendall(b"PUT /api/caption/3/text HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                     b"Authorization: Bearer %s\r\nContent-Length: 100\r\n\r\nhalf"
                     % (s.port, s.token.encode()))
        drop.close()
        answers, slowest, failures = [], [0.0], []
        stop = time.monotonic() + 4

        # From twenty addresses (all of 127/8 is this machine's), five each: an address may
        # hold only a few connections at once.
        def poll(n):
            c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10,
                                           source_address=("127.0.0.%d" % (2 + n % 20), 0))
            try:
                while time.monotonic() < stop:
                    started = time.monotonic()
                    c.request("GET", "/api/status",
                              headers={"Authorization": "Bearer " + s.token})
                    r = c.getresponse()
                    r.read()
                    answers.append(r.status)
                    slowest[0] = max(slowest[0], time.monotonic() - started)
                    time.sleep(0.05)
            except Exception as e:  # noqa: BLE001 - any failure is what is looked for
                failures.append(repr(e))
            finally:
                c.close()
        clients = [threading.Thread(target=poll, args=(n,)) for n in range(100)]
        for t in clients:
            t.start()
        # Meanwhile the caption is switched, and the switch shows.
        time.sleep(1)
        self.assertEqual(s.ask("POST", "/api/caption/2")[0], 200)
        self.expect_caption("2", own="Starting soon")
        for t in clients:
            t.join()
        self.assertEqual(failures, [])
        self.assertGreater(len(answers), 1000)
        self.assertEqual(set(answers), {200})
        self.assertLess(slowest[0], 1.0)
        for c in slow:
            c.close()
        # The cut-short bodies changed nothing.
        self.assertEqual(read_bytes(os.path.join(self.demo.folder, "captions.txt")),
                         OWN.encode("utf-16"))
        self.assertEqual(s.stop()[0], 0)


def browser(phone=True, font_size=None):
    """Headless Chromium driven through its driver, as a phone's screen: 412 x 915 CSS pixels at
    2.6 device pixels each. Debian's, on PATH or where DEMO_CHROMIUM and DEMO_CHROMEDRIVER say."""
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    options = Options()
    options.binary_location = os.environ.get("DEMO_CHROMIUM") or tool("chromium")
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + tempfile.mkdtemp(prefix="demo-chromium-")):
        options.add_argument(arg)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    if font_size:  # the phone's text size, as its settings give the browser
        options.add_experimental_option("prefs", {"webkit.webprefs.default_font_size": font_size})
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": 412, "height": 915, "pixelRatio": 2.625, "touch": True}})
    service = Service(os.environ.get("DEMO_CHROMEDRIVER") or tool("chromedriver"))
    return webdriver.Chrome(service=service, options=options)


class Page(ServeCase):
    """The web remote's page in a real browser, pressed as a streamer's thumb would."""

    def open_page(self, s, fragment=None):
        from selenium.webdriver.support.ui import WebDriverWait
        driver = browser()
        self.addCleanup(driver.quit)
        driver.get("http://%s/#token=%s" % (s.host, s.token) if fragment is None else
                   "http://%s/%s" % (s.host, fragment))
        self.wait = lambda test, seconds=5: WebDriverWait(driver, seconds, 0.05).until(
            lambda d: test(d))
        return driver

    def state(self, driver):
        from selenium.webdriver.common.by import By
        return driver.find_element(By.ID, "state").text

    def lit(self, driver):
        from selenium.webdriver.common.by import By
        return [b.get_attribute("data-key") for b in
                driver.find_elements(By.CSS_SELECTOR, "#captions button[aria-pressed=true]")]

    def test_a_button_switches_the_window_and_the_page_follows_every_change(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select
        self.start(self.own_captions)
        s = self.serve()
        d = self.open_page(s)
        self.wait(lambda d: self.state(d) == "On air: 1 (blank)", seconds=20)  # a cold browser
        buttons = d.find_elements(By.CSS_SELECTOR, "#captions button")
        self.assertEqual([b.text.split("\n") for b in buttons],
                         [["1", "(blank)"], ["2", "Starting soon"], ["3", "Back in a moment"]])
        # Large targets on a phone's screen, and nothing wider than it.
        for b in buttons:
            self.assertGreaterEqual(b.size["height"], 48)
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"),
                             412)
        buttons[1].click()
        self.expect_caption("2", own="Starting soon")
        self.wait(lambda d: self.lit(d) == ["2"])
        # A key in the window, and a demo-remote call, light their buttons within a second.
        self.demo.key("3")
        self.wait(lambda d: self.lit(d) == ["3"], seconds=1.5)
        self.assertEqual(self.demo.remote("1")[0], 0)
        self.wait(lambda d: self.lit(d) == ["1"], seconds=1.5)
        # A caption's text changed on the page: captions.txt and the window follow.
        Select(d.find_element(By.ID, "key")).select_by_value("3")
        field = d.find_element(By.ID, "text")
        self.assertEqual(field.get_attribute("value"), "Back in a moment")
        field.clear()
        field.send_keys("Back in 5 minutes")
        d.find_element(By.ID, "save").click()
        self.wait(lambda d: d.find_element(By.ID, "said").text == "Saved caption 3.")
        self.assertEqual(read_bytes(os.path.join(self.demo.folder, "captions.txt")),
                         "Starting soon\r\nBack in 5 minutes\r\n".encode("utf-16"))
        self.wait(lambda d: "Back in 5 minutes" in
                  d.find_elements(By.CSS_SELECTOR, "#captions button")[2].text)
        d.find_elements(By.CSS_SELECTOR, "#captions button")[2].click()
        self.expect_caption("3", own="Back in 5 minutes")
        # An edit of captions.txt by hand shows as a new button.
        with open(os.path.join(self.demo.folder, "captions.txt"), "w") as f:
            f.write("Starting soon\nBack in 5 minutes\nThanks for watching\n")
        self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#captions button")) == 4)
        # Everything the page loaded came from the server itself.
        origin = "http://%s/" % s.host
        loaded = d.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertTrue(loaded)
        self.assertEqual([u for u in loaded if not u.startswith(origin)], [])
        self.assertEqual([e for e in d.get_log("browser") if e["level"] == "SEVERE"], [])
        # demo gone: the page says so, and says when it is back.
        self.demo.key("Escape")
        self.stops_cleanly()
        self.wait(lambda d: self.state(d) == "demo is not running on this display.")
        self.assertFalse(any(b.is_enabled() for b in
                             d.find_elements(By.CSS_SELECTOR, "#captions button")))

    def test_the_page_follows_the_phone_and_says_at_once_what_a_tap_did(self):
        """The phone's light or dark scheme and its text size; a right-to-left caption read
        right to left; on a slow network a tap shows at once that it was sent, and a refusal
        is said under the buttons and cleared once its cause has gone; typed text outlives a
        refused save; a broken captions.txt is told by key."""
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select
        self.start(lambda folder: open(os.path.join(folder, "captions.txt"), "w").write(
            "Starting soon\nשלום לכולם\n"))
        s = self.serve()
        d = self.open_page(s)
        self.wait(lambda d: self.state(d) == "On air: 1 (blank)", seconds=20)  # a cold browser

        def background():
            return d.execute_script("return getComputedStyle(document.body).backgroundColor")
        for scheme, dark in (("dark", True), ("light", False)):
            d.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": scheme}]})
            rgb = [int(v) for v in re.findall(r"\d+", background())[:3]]
            self.assertEqual(sum(rgb) < 200, dark, (scheme, rgb))
        texts = d.find_elements(By.CSS_SELECTOR, "#captions button .text")
        self.assertEqual(texts[2].get_attribute("dir"), "auto")
        self.assertEqual(d.execute_script("return getComputedStyle(arguments[0]).direction",
                                          texts[2]), "rtl")
        # A tap on a slow network: marked as sent before any answer, then lit.
        d.execute_cdp_cmd("Network.enable", {})
        d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 1500, "downloadThroughput": -1,
            "uploadThroughput": -1})
        button = d.find_elements(By.CSS_SELECTOR, "#captions button")[1]
        button.click()
        self.assertIn("sending", button.get_attribute("class"))
        self.assertTrue(d.find_element(By.ID, "tapped").text.startswith("Sending 2"))
        self.wait(lambda d: self.lit(d) == ["2"], seconds=8)
        d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        # A refused save keeps the text typed, and speaks of keys.
        with open(os.path.join(self.demo.folder, "captions.txt"), "wb") as f:
            f.write(b"Starting soon\nBack \xff soon\n")
        self.wait(lambda d: d.find_element(By.ID, "broken").text.startswith(
            "captions.txt: key 3 is not UTF-8 text"))
        Select(d.find_element(By.ID, "key")).select_by_value("2")
        field = d.find_element(By.ID, "text")
        field.clear()
        field.send_keys("Soon, really")
        d.find_element(By.ID, "save").click()
        self.wait(lambda d: "key 3" in d.find_element(By.ID, "said").text)
        self.assertNotIn("line", d.find_element(By.ID, "said").text)
        time.sleep(1.2)  # a few polls
        self.assertEqual(field.get_attribute("value"), "Soon, really")
        # Mended through the page: the key's own text saved.
        Select(d.find_element(By.ID, "key")).select_by_value("3")
        field.clear()
        field.send_keys("Back soon")
        d.find_element(By.ID, "save").click()
        self.wait(lambda d: d.find_element(By.ID, "said").text == "Saved caption 3.")
        self.wait(lambda d: d.find_element(By.ID, "broken").text == "")

    def test_the_page_takes_the_phones_large_text(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
        self.start()
        s = self.serve()
        sizes = []
        for default in (16, 28):
            d = browser(font_size=default)
            self.addCleanup(d.quit)
            d.get("http://%s/#token=%s" % (s.host, s.token))
            WebDriverWait(d, 5, 0.05).until(
                lambda d: d.find_elements(By.CSS_SELECTOR, "#captions button"))
            sizes.append(float(d.execute_script(
                "return parseFloat(getComputedStyle(arguments[0]).fontSize)",
                d.find_element(By.CSS_SELECTOR, "#captions button"))))
        self.assertAlmostEqual(sizes[1] / sizes[0], 28 / 16, places=2)

    def test_without_its_token_the_page_says_what_to_open(self):
        self.start()
        s = self.serve()
        d = self.open_page(s, fragment="#token=wrong")
        self.wait(lambda d: self.state(d).startswith("The token is missing or wrong"))
        self.assertEqual(s.status()["key"], 1)


if __name__ == "__main__":
    require_tools("serve")
    from selenium import webdriver  # noqa: F401 - python3-selenium, for the page's tests
    unittest.main(argv=sys.argv[:1], verbosity=2)
