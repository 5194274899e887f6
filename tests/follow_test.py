#!/usr/bin/python3
"""demo-remote follow against the real streaming software: Debian's OBS Studio, with its own
WebSocket server, under Xvfb with software rendering, set up through its own files in a home of
its own; scenes switched through that WebSocket as a stream deck switches them, and demo's
window watched for its caption. And against a small scripted server, for what OBS never sends.
The whole run is shut in a network of its own with only loopback up, where it may be.

Run by CTest with the environment of e2e.py.
"""
import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import WindowCase  # noqa: E402
from obs_studio import PASSWORD, Obs, own_network  # noqa: E402
from xdemo import require_tools, sample_folder  # noqa: E402

REMOTE = os.environ["DEMO_REMOTE"]


class Follower:
    """One run of demo-remote follow, its lines read as they come."""

    def __init__(self, display, *args, env=None):
        self.proc = subprocess.Popen([REMOTE, "follow", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     env=dict(os.environ, DISPLAY=display, **(env or {})))
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def until_line(self, part, seconds=10, after=0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                for line in self.lines[after:]:
                    if part in line:
                        return line
            time.sleep(0.05)
        with self.lock:
            return "no line with %r in %r" % (part, self.lines)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("follow did not end at Ctrl-C")
        self.reader.join(5)
        err = self.proc.stderr.read()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode, err


class Follow(WindowCase):
    size = (640, 480)

    def setUp(self):
        self.folder = sample_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        with open(os.path.join(self.folder, "captions.txt"), "w") as f:
            f.write("Starting in {countdown 0:05}\nBe right back\nLast one\n休憩中です\n"
                    "Ending soon\n")
        with open(os.path.join(self.folder, "scenes.txt"), "w") as f:
            f.write("Starting Soon = 2 then Live\nBe Right Back = 3\n休憩中 = 5\n"
                    "Break  Time = 4\n")
        self.password_file = os.path.join(tempfile.mkdtemp(prefix="demo-pw-"), "password")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.password_file), True)
        with open(os.open(self.password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(PASSWORD + "\n")

    def with_obs(self, first_scene="Be Right Back"):
        self.start(folder=self.folder)
        obs = Obs(self.demo.display, first_scene)
        self.addCleanup(shutil.rmtree, obs.home, True)
        obs.start()
        self.addCleanup(obs.kill)
        return obs

    def follower(self, obs, *args, **kw):
        f = Follower(self.demo.display, "ws://127.0.0.1:%d" % obs.port,
                     *(args or ("--password-file", self.password_file)), **kw)
        self.addCleanup(lambda: f.proc.poll() is None and f.proc.kill())
        return f

    def key_shown(self):
        code, out, _ = self.demo.remote("status", "--json")
        lines = out.splitlines()
        return json.loads(lines[0]) if code == 0 and lines else {}

    def until_key(self, key, seconds=5):
        """The time the window says it shows caption key, or None after seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.key_shown().get("key") == key:
                return time.monotonic()
            time.sleep(0.02)
        return None

    def test_the_caption_follows_the_program_scene(self):
        obs = self.with_obs("Be Right Back")
        f = self.follower(obs)
        # At connection, the scene on air at once.
        self.assertIn("following the streaming software at", f.until_line("following"))
        self.assertIsNotNone(self.until_key(3))
        deck = obs.client()
        self.addCleanup(deck.close)
        # Switched as a stream deck switches it: the window within half a second, names in any
        # script and with spaces inside matched as they are.
        for scene, key in (("休憩中", 5), ("Break  Time", 4), ("Be Right Back", 3)):
            with self.subTest(scene=scene):
                sent = time.monotonic()
                self.assertTrue(deck.request("SetCurrentProgramScene",
                                             sceneName=scene)["requestStatus"]["result"])
                shown = self.until_key(key, seconds=3)
                self.assertIsNotNone(shown)
                self.assertLess(shown - sent, 0.5)
        # A scene the file does not name leaves the caption as it is.
        deck.request("SetCurrentProgramScene", sceneName="Ending")
        deadline = time.monotonic() + 3
        while (self.key_shown().get("follow") or {}).get("scene") != "Ending" and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.key_shown().get("key"), 3)
        # And status says what follow follows.
        said = self.key_shown()["follow"]
        self.assertEqual(said, {"url": "ws://127.0.0.1:%d" % obs.port, "reached": True,
                                "scene": "Ending"})
        self.assertIn('following ws://127.0.0.1:%d: "Ending" on air' % obs.port,
                      self.status_text())
        # The web remote's page says it too.
        self.assertEqual(self.page_says(), "Streaming software's scene: Ending")
        # Ctrl-C ends it at once, with nothing on standard error.
        self.assertEqual(f.stop(), (0, ""))
        self.assertIsNone(self.key_shown()["follow"])

    def page_says(self):
        """What the web remote's page, in a phone's browser, says of what follow follows."""
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
        from serve_test import Server, browser
        s = Server(self.demo.display)
        self.addCleanup(lambda: s.proc.poll() is None and s.stop())
        driver = browser()
        self.addCleanup(driver.quit)
        driver.get("http://%s/#token=%s" % (s.host, s.token))
        shown = driver.find_element(By.ID, "follow")
        WebDriverWait(driver, 20, 0.05).until(lambda d: shown.is_displayed() and shown.text)
        return shown.text

    def status_text(self):
        return self.demo.remote("status")[1]

    def test_a_countdown_switches_the_streaming_software_on_at_0_00(self):
        obs = self.with_obs("Be Right Back")
        f = self.follower(obs)
        self.assertIsNotNone(self.until_key(3))
        deck = obs.client(events=1 << 2)
        self.addCleanup(deck.close)
        deck.request("SetCurrentProgramScene", sceneName="Starting Soon")
        self.assertIsNotNone(self.until_key(2))
        # The window shows 0:00 five seconds on; OBS is on "Live" within a second of it.
        deadline, zero = time.monotonic() + 15, None
        while time.monotonic() < deadline and zero is None:
            if self.key_shown().get("caption") == "Starting in 0:00":
                zero = time.monotonic()
            time.sleep(0.02)
        self.assertIsNotNone(zero, "the countdown never showed 0:00")
        live = None
        while live is None or live[1]["sceneName"] != "Live":
            live = deck.next_event("CurrentProgramSceneChanged", max(0.01, zero + 3 -
                                                                     time.monotonic()))
            if live is None:
                break
        self.assertIsNotNone(live, "OBS never went on to Live: %r" % f.lines)
        self.assertLess(live[0] - zero, 1.0)
        self.assertIn('switching to "Live"', f.until_line("switching"))

    def test_the_streaming_software_killed_and_started_again_is_followed_again(self):
        obs = self.with_obs("Be Right Back")
        f = self.follower(obs)
        self.assertIsNotNone(self.until_key(3))
        obs.kill()
        self.assertIn("lost the streaming software", f.until_line("lost"))
        self.demo.key("1")
        self.assertIsNotNone(self.until_key(1))
        obs.start()
        self.assertIn("reached the streaming software again", f.until_line("again", seconds=20))
        self.assertIsNotNone(self.until_key(3))
        # demo closed and started again: followed again, its caption the scene's at once.
        seen = len(f.lines)
        self.demo.close_window()
        self.demo.wait()
        self.assertIn("demo's window is gone", f.until_line("gone", after=seen))
        self.start(folder=self.folder, display=self.demo.display)
        self.assertIn("found demo's window again", f.until_line("found", after=seen))
        self.assertIsNotNone(self.until_key(3))
        self.assertEqual(f.stop(), (0, ""))

    def test_what_keeps_it_from_following_is_one_line_and_status_1(self):
        obs = self.with_obs()
        wrong = os.path.join(os.path.dirname(self.password_file), "wrong")
        with open(os.open(wrong, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("not the pass\n")
        url = "ws://127.0.0.1:%d" % obs.port
        for args, env, line in (
                (["--password-file", wrong], None, "follow %s: the password is wrong" % url),
                ([], {"OBS_WEBSOCKET_PASSWORD": ""}, "follow %s: the password is wrong" % url),
                ([], None, "follow %s: it asks for a password: give it in a file with "
                           "--password-file, or in OBS_WEBSOCKET_PASSWORD" % url)):
            with self.subTest(args=args, env=env):
                environment = {k: v for k, v in os.environ.items()
                               if k != "OBS_WEBSOCKET_PASSWORD"}
                done = subprocess.run([REMOTE, "follow", url, *args], capture_output=True,
                                      text=True, timeout=30,
                                      env=dict(environment, DISPLAY=self.demo.display,
                                               **(env or {})))
                self.assertEqual((done.returncode, done.stderr),
                                 (1, "demo-remote: %s\n" % line))
        # A password file others may read is refused before anything is tried.
        os.chmod(wrong, 0o644)
        done = subprocess.run([REMOTE, "follow", url, "--password-file", wrong],
                              capture_output=True, text=True, timeout=30,
                              env=dict(os.environ, DISPLAY=self.demo.display))
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, "", "demo-remote: %s: other users may read it (chmod 600 it)\n"
                          % wrong))


class ScriptedServer:
    """A WebSocket server that says what a test scripts, byte for byte: the handshake as RFC 6455
    has it, then frames written by hand."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(15)
        self.url = "ws://127.0.0.1:%d" % self.sock.getsockname()[1]

    def accept(self):
        conn, _ = self.sock.accept()
        conn.settimeout(10)
        head = b""
        while b"\r\n\r\n" not in head:
            head += conn.recv(4096)
        key = [line.split(b":", 1)[1].strip() for line in head.split(b"\r\n")
               if line.lower().startswith(b"sec-websocket-key:")][0]
        accept = base64.b64encode(hashlib.sha1(
            key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
        conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                     b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
                     b"\r\nSec-WebSocket-Protocol: obswebsocket.json\r\n\r\n")
        return conn

    @staticmethod
    def frame(payload, length=None):
        """A text frame from the server (unmasked), its length as said, or as it is."""
        n = len(payload) if length is None else length
        if n < 126:
            head = struct.pack("!BB", 0x81, n)
        elif n < 65536:
            head = struct.pack("!BBH", 0x81, 126, n)
        else:
            head = struct.pack("!BBQ", 0x81, 127, n)
        return head + payload

    def send(self, conn, message):
        conn.sendall(self.frame(json.dumps(message).encode()))

    @staticmethod
    def receive(conn):
        """The next text message from the client, unmasked; ping frames answered."""
        def exactly(n):
            data = b""
            while len(data) < n:
                more = conn.recv(n - len(data))
                if not more:
                    raise EOFError
                data += more
            return data
        while True:
            b0, b1 = exactly(2)
            n = b1 & 0x7f
            if n == 126:
                n = struct.unpack("!H", exactly(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", exactly(8))[0]
            mask = exactly(4) if b1 & 0x80 else b"\0\0\0\0"
            payload = bytes(c ^ mask[i % 4] for i, c in enumerate(exactly(n)))
            if b0 & 0x0f == 1:
                return json.loads(payload)
            if b0 & 0x0f == 9:  # ping: pong
                conn.sendall(struct.pack("!BB", 0x8a, len(payload)) + payload)
            if b0 & 0x0f == 8:
                raise EOFError

    def close(self):
        self.sock.close()


HELLO = {"op": 0, "d": {"obsWebSocketVersion": "5.1.0", "rpcVersion": 1}}


class Scripted(unittest.TestCase):
    """follow against a server that sends what OBS never does."""

    def setUp(self):
        from xdemo import start_xvfb, stop_xvfb
        self.xvfb, self.display = start_xvfb()
        self.addCleanup(stop_xvfb, self.xvfb)
        self.server = ScriptedServer()
        self.addCleanup(self.server.close)

    def identified(self, f, conn):
        """Hello without a password, Identify read, Identified, the scene asked for answered."""
        self.server.send(conn, HELLO)
        identify = self.server.receive(conn)
        self.assertEqual(identify["op"], 1)
        self.assertNotIn("authentication", identify["d"])
        self.server.send(conn, {"op": 2, "d": {"negotiatedRpcVersion": 1}})
        ask = self.server.receive(conn)
        self.assertEqual(ask["d"]["requestType"], "GetCurrentProgramScene")
        self.server.send(conn, {"op": 7, "d": {
            "requestType": "GetCurrentProgramScene", "requestId": ask["d"]["requestId"],
            "requestStatus": {"result": True, "code": 100},
            "responseData": {"currentProgramSceneName": "Live"}}})

    def test_what_no_streaming_software_sends_is_lived_through(self):
        f = Follower(self.display, self.server.url)
        self.addCleanup(lambda: f.proc.poll() is None and f.proc.kill())
        conn = self.server.accept()
        self.identified(f, conn)
        self.assertIn("following the streaming software at " + self.server.url,
                      f.until_line("following"))
        # An op code of a later version is passed over: the connection goes on.
        self.server.send(conn, {"op": 99, "d": {"anything": True}})
        self.server.send(conn, {"op": 5, "d": {"eventType": "CurrentProgramSceneChanged",
                                               "eventData": {"sceneName": "Ending"}}})
        deadline = time.monotonic() + 5
        while 'following %s: "Ending" on air' % self.server.url not in self.status() and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn('"Ending" on air', self.status())
        # A message cut short, then the end of the connection: lost, and connected again.
        conn.sendall(self.server.frame(b'{"op": 5, "d"', length=100))
        conn.close()
        self.assertIn("lost the streaming software", f.until_line("lost"))
        conn = self.server.accept()
        self.identified(f, conn)
        self.assertIn("again", f.until_line("again"))
        # A message past the limit is refused unread: lost, and connected again.
        seen = len(f.lines)
        conn.sendall(self.server.frame(b"x" * (256 * 1024 + 1)))
        self.assertIn("lost the streaming software", f.until_line("lost", after=seen))
        conn.close()
        conn = self.server.accept()
        self.identified(f, conn)
        self.assertIn("again", f.until_line("again", after=seen))
        self.assertEqual(f.stop(), (0, ""))
        conn.close()

    def status(self):
        return subprocess.run([REMOTE, "status"], capture_output=True, text=True, timeout=10,
                              env=dict(os.environ, DISPLAY=self.display)).stdout

    def test_a_wrong_call_is_the_usage_and_status_2(self):
        from e2e import USAGE
        env = dict(os.environ, DISPLAY=self.display)
        for args, first in ((["--password"], ""), (["ws://a", "ws://b"], ""),
                            (["--password-file"], ""), (["secret"], "follow \"secret\": not a "
                                                                     "WebSocket address "
                                                                     "(ws://HOST:PORT)\n")):
            with self.subTest(args=args):
                done = subprocess.run([REMOTE, "follow", *args], capture_output=True, text=True,
                                      timeout=10, env=env)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (2, "", ("demo-remote: " + first if first else "") + USAGE))

    def test_another_version_of_the_protocol_is_one_line_and_status_1(self):
        f = Follower(self.display, self.server.url, env={"OBS_WEBSOCKET_PASSWORD": "x"})
        self.addCleanup(lambda: f.proc.poll() is None and f.proc.kill())
        conn = self.server.accept()
        self.server.send(conn, {"op": 0, "d": {"obsWebSocketVersion": "4.9.1",
                                               "rpcVersion": 1}})
        f.proc.wait(10)
        self.assertEqual((f.proc.returncode, f.proc.stderr.read()),
                         (1, "demo-remote: follow %s: it speaks obs-websocket 4.9.1, not "
                             "version 5\n" % self.server.url))
        conn.close()


if __name__ == "__main__":
    require_tools("follow_test")
    own_network()
    unittest.main()
