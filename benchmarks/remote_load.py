#!/usr/bin/python3
"""demo's frame rate while demo-remote serve answers a crowd: the frames a second demo shows at
--fps 60 in an X server with no server beside it, and then with a hundred clients polling
/api/status at once (each as fast as its answers come, 20 a second at most), three holding a
request half-sent and one dropping in the middle of its body; with the answers' count and
their slowest time, and the share of one core the server takes.

remote_load.py <demo> <demo-remote> <first_flip.so> <folder with the sample assets> [seconds]

Nothing is timed against a limit: the figures are printed.
"""
import http.client
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from real_pacing import cpu_seconds  # noqa: E402
from xdemo import Demo, require_tools, sample_folder, start_xvfb, stop_xvfb  # noqa: E402


def flips_of(demo, into):
    """Reads demo's marks of every 100th frame as they come: (frame, time)."""
    for line in iter(demo.proc.stderr.readline, b""):
        parts = line.decode().split()
        if len(parts) == 3 and parts[0] == "flip":
            into.append((int(parts[1]), float(parts[2])))


def rate(flips, since, until):
    inside = [f for f in flips if since <= f[1] <= until]
    if len(inside) < 2:
        return float("nan")
    return (inside[-1][0] - inside[0][0]) / (inside[-1][1] - inside[0][1])


def crowd(port, token, seconds, clients=100):
    """The hundred pollers, the three slow clients and the one that drops: (answers, slowest
    seconds, failures)."""
    held = []
    for data in (b"GET /api/status HTTP/1.1\r\n",
                 b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port,
                 b"PUT /api/caption/2/text HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: "
                 b"Bearer %s\r\nContent-Length: 100\r\n\r\nhalf" % (port, token.encode())):
        c = socket.create_connection(("127.0.0.1", port))
        c.sendall(data)
        held.append(c)
    drop = socket.create_connection(("127.0.0.1", port))
    drop.sendall(b"PUT /api/caption/3/text HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: "
                 b"100\r\n\r\nhalf" % port)
    drop.close()
    answers, slowest, failures = [0], [0.0], []
    stop = time.monotonic() + seconds
    lock = threading.Lock()

    # From twenty addresses of 127/8, five each: the server holds only a few connections an
    # address, as it would twenty phones' and stream decks' on a home network.
    def poll(n):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10,
                                       source_address=("127.0.0.%d" % (2 + n % 20), 0))
        try:
            while time.monotonic() < stop:
                started = time.monotonic()
                c.request("GET", "/api/status", headers={"Authorization": "Bearer " + token})
                c.getresponse().read()
                took = time.monotonic() - started
                with lock:
                    answers[0] += 1
                    slowest[0] = max(slowest[0], took)
                time.sleep(max(0.0, 0.05 - took))
        except Exception as e:  # noqa: BLE001 - counted, not raised
            failures.append(repr(e))
        finally:
            c.close()
    threads = [threading.Thread(target=poll, args=(n,)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for c in held:
        c.close()
    return answers[0], slowest[0], failures


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    demo_path, remote, shim, assets = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) == 6 else 10
    os.environ["DEMO_ASSETS"] = os.path.abspath(assets)
    require_tools("remote_load")
    xvfb, display = start_xvfb(640, 480)
    demo = Demo(os.path.abspath(demo_path), sample_folder(), display=display,
                env={"LD_PRELOAD": os.path.abspath(shim)}, args=["--fps", "60"])
    flips = []
    reader = threading.Thread(target=flips_of, args=(demo, flips), daemon=True)
    reader.start()
    server = None
    try:
        demo.find_window()
        time.sleep(2)
        quiet_from = time.monotonic()
        time.sleep(seconds)
        quiet = rate(flips, quiet_from, time.monotonic())
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        server = subprocess.Popen([remote, "serve", str(port)], env=demo.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        token = server.stdout.readline().decode().strip().split("#token=")[1]
        busy_from, cpu0 = time.monotonic(), cpu_seconds(server.pid)
        answers, slowest, failures = crowd(port, token, seconds)
        busy_to, cpu1 = time.monotonic(), cpu_seconds(server.pid)
        busy = rate(flips, busy_from, busy_to)
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        demo.close()
        stop_xvfb(xvfb)
    print("demo at --fps 60, alone: %.2f frames a second" % quiet)
    print("demo at --fps 60, with 100 clients polling demo-remote serve: %.2f frames a second"
          % busy)
    print("the server: %d answers in %.0f s (%.0f a second), the slowest %.0f ms, %d failed; "
          "%.0f %% of one core" % (answers, busy_to - busy_from, answers / (busy_to - busy_from),
                                   slowest * 1000, len(failures),
                                   100 * (cpu1 - cpu0) / (busy_to - busy_from)))


if __name__ == "__main__":
    main()
