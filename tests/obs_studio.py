"""OBS Studio in the tests: its own files in a home of its own, started under Xvfb with
software rendering, its WebSocket server with a password, and a client that speaks to it as a
stream deck does; and a network of the test's own to shut it in. follow_test.py and
record_test.py use it.
"""
import base64
import contextlib
import ctypes
import fcntl
import hashlib
import json
import os
import signal
import socket
import struct
import subprocess
import tempfile
import time

from xdemo import tool

PASSWORD = "a stream's own pass"
SCENES = ["Starting Soon", "Be Right Back", "Live", "Ending", "休憩中", "Break  Time"]


def own_network():
    """Shuts this process, and all it starts, in a network of its own with loopback alone, so
    that OBS reaches nothing outside and nothing outside reaches its server."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(0x40000000) != 0:  # CLONE_NEWNET; only where this user may
        return False
    # Its loopback up, as ip link set lo up does: SIOCGIFFLAGS, then SIOCSIFFLAGS with IFF_UP.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = struct.unpack("16sh", fcntl.ioctl(s, 0x8913, struct.pack("16sh", b"lo", 0)))[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sh", b"lo", flags | 1))
    return True


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def b64sha(text):
    return base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


class Obs:
    """OBS Studio with its WebSocket server on port, password PASSWORD, the scenes SCENES
    switched by a Cut, on the display; start() again after kill() is a restart of the same."""

    def __init__(self, display, first_scene, canvas=(320, 180), sources=(), items=None):
        """sources: more sources, as OBS writes them in a scene collection; items: for a scene
        by name, the names of the sources it shows, bottom first, each at the canvas's corner."""
        self.display, self.port = display, free_port()
        self.home = tempfile.mkdtemp(prefix="demo-obs-")
        cfg = os.path.join(self.home, ".config", "obs-studio")
        for sub in ("basic/scenes", "basic/profiles/P", "plugin_config/obs-websocket"):
            os.makedirs(os.path.join(cfg, sub))
        # OBS 31 and later keep the user's settings in user.ini, earlier releases in global.ini.
        for name in ("global.ini", "user.ini"):
            with open(os.path.join(cfg, name), "w") as f:
                f.write("[General]\nFirstRun=true\n[Basic]\nSceneCollection=C\n"
                        "SceneCollectionFile=C\nProfile=P\nProfileDir=P\n[OBSWebSocket]\n"
                        "FirstLoad=false\nServerEnabled=true\nServerPort=%d\n"
                        "AlertsEnabled=false\nAuthRequired=true\n"
                        "ServerPassword=%s\n" % (self.port, PASSWORD))
        # Where later releases read the server's settings.
        with open(os.path.join(cfg, "plugin_config/obs-websocket/config.json"), "w") as f:
            json.dump({"alerts_enabled": False, "auth_required": True, "first_load": False,
                       "server_enabled": True, "server_password": PASSWORD,
                       "server_port": self.port}, f)
        with open(os.path.join(cfg, "basic/profiles/P/basic.ini"), "w") as f:
            f.write("[General]\nName=P\n[Video]\nBaseCX=%d\nBaseCY=%d\nOutputCX=%d\n"
                    "OutputCY=%d\nFPSType=0\nFPSCommon=30\n" % (canvas * 2))
        items = items or {}
        names = SCENES + [n for n in items if n not in SCENES]

        def scene(name):
            shown = [{"name": n, "id": i + 1, "visible": True, "locked": False,
                      "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}, "rot": 0.0,
                      "align": 5, "bounds_type": 0}
                     for i, n in enumerate(items.get(name, ()))]
            return {"id": "scene", "versioned_id": "scene", "name": name,
                    "settings": {"items": shown, "id_counter": len(shown)}}
        with open(os.path.join(cfg, "basic/scenes/C.json"), "w") as f:
            json.dump({"name": "C", "current_scene": first_scene,
                       "current_program_scene": first_scene,
                       "scene_order": [{"name": s} for s in names],
                       "sources": [scene(s) for s in names] + list(sources),
                       "current_transition": "Cut", "transition_duration": 300}, f)
        self.first_scene = first_scene
        self.proc = None

    def start(self):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1", QT_QPA_PLATFORM="xcb")
        self.log = open(os.path.join(self.home, "obs.log"), "ab")
        self.proc = subprocess.Popen(
            [tool("obs"), "--multi", "--disable-updater", "--collection", "C", "--profile", "P",
             "--scene", self.first_scene], env=env, cwd=self.home, stdout=self.log,
            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        # Up once it answers; early requests may find it not ready (207).
        deadline = time.monotonic() + 60
        while True:
            try:
                with contextlib.closing(self.client()) as c:
                    if c.request("GetCurrentProgramScene")["requestStatus"]["result"]:
                        return
            except (OSError, KeyError, ValueError):
                pass
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise AssertionError("OBS did not start its WebSocket server")
            time.sleep(0.3)

    def client(self, events=0):
        return ObsClient(self.port, events)

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(30)
        self.log.close()

    def quit(self):
        """SIGINT, OBS's clean quit."""
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(30)
        self.log.close()


class ObsClient:
    """A stream deck's connection: identified with the password, the events asked for."""

    def __init__(self, port, events=0):
        import websocket
        self.ws = websocket.create_connection("ws://127.0.0.1:%d" % port, timeout=5,
                                              subprotocols=["obswebsocket.json"])
        hello = json.loads(self.ws.recv())
        auth = hello["d"]["authentication"]
        self.ws.send(json.dumps({"op": 1, "d": {
            "rpcVersion": 1, "eventSubscriptions": events,
            "authentication": b64sha(b64sha(PASSWORD + auth["salt"]) + auth["challenge"])}}))
        if json.loads(self.ws.recv())["op"] != 2:
            raise ValueError("not identified")
        self.ids = 0
        self.events = []

    def request(self, kind, **data):
        self.ids += 1
        rid = str(self.ids)
        self.ws.send(json.dumps({"op": 6, "d": {"requestType": kind, "requestId": rid,
                                                "requestData": data}}))
        while True:
            m = json.loads(self.ws.recv())
            if m["op"] == 7 and m["d"]["requestId"] == rid:
                return m["d"]
            if m["op"] == 5:
                self.events.append((time.monotonic(), m["d"]))

    def next_event(self, kind, seconds):
        """The time and data of the next event of that kind, or None."""
        deadline = time.monotonic() + seconds
        for at, e in self.events:
            if e["eventType"] == kind:
                self.events.remove((at, e))
                return at, e["eventData"]
        while time.monotonic() < deadline:
            self.ws.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                m = json.loads(self.ws.recv())
            except Exception:
                return None
            if m["op"] == 5 and m["d"]["eventType"] == kind:
                return time.monotonic(), m["d"]["eventData"]
        return None

    def close(self):
        self.ws.close()
