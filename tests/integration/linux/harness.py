"""Test bench of the Linux integration tests.

One TestBench per test: an Xvfb display of its own with openbox on it, a
local HTTPS site on loopback (certificate authority and certificate made
with openssl for this run only), a fake xdg-open first on PATH that records
every hand-off, and a fresh HOME with its XDG folders for every run of a
program.
"""

import ctypes
import ctypes.util
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SITE_PORT = 47443
SITE_ADDRESS = f"https://localhost:{SITE_PORT}"
PAGE_COLOUR = (0x2A, 0x6F, 0x97)  # background of the test pages

DEFAULT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body style="background:#2a6f97;color:white;font:32px sans-serif;height:100vh;margin:0">
<h1>Tavrino test site</h1>
<script>fetch('/ran?script=' + (window.__probe_script_ran === true));</script>
</body></html>
"""


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_until(what, predicate, timeout=30.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out waiting for {what}")
        time.sleep(interval)


class Site:
    """HTTPS site on 127.0.0.1: serves `pages`, logs every request."""

    def __init__(self, cert_file, key_file):
        self.pages = {"/": ("text/html; charset=utf-8", DEFAULT_PAGE)}
        self.redirects = {}
        self.requests = []  # (method, path, body text)
        self.lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _record(self, body):
                with site.lock:
                    site.requests.append((self.command, self.path, body))

            def _answer(self):
                path = self.path.split("?", 1)[0]
                if path in site.redirects:
                    self.send_response(302)
                    self.send_header("Location", site.redirects[path])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                page = site.pages.get(path)
                if page is None:
                    content_type, text = "text/plain", "ok"
                else:
                    content_type, text = page
                data = text.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                self._record("")
                self._answer()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length).decode("utf-8", "replace")
                self._record(body)
                self._answer()

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_file, key_file)
        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", SITE_PORT), Handler)
        self.server.daemon_threads = True
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def paths(self):
        with self.lock:
            return [path for _, path, _ in self.requests]

    def bodies(self, path_prefix):
        with self.lock:
            return [body for _, path, body in self.requests if path.startswith(path_prefix)]

    def wait_for(self, path_prefix, timeout=30.0):
        return wait_until(f"a request for {path_prefix}",
                          lambda: [p for p in self.paths() if p.startswith(path_prefix)], timeout)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class Run:
    """One started program with its own HOME."""

    def __init__(self, bench, name, command, home, env):
        self.bench = bench
        self.name = name
        self.home = home
        self.env = env
        self.stdout_path = bench.output / f"{name}.stdout"
        self.stderr_path = bench.output / f"{name}.stderr"
        self._stdout = open(self.stdout_path, "wb")
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self._stdout, stderr=self._stderr,
                                        cwd=str(home))

    def wait(self, timeout=60.0):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise TestFailure(f"{self.name} did not end within {timeout} s")
        finally:
            self._stdout.close()
            self._stderr.close()
        return status

    def stdout(self):
        return self.stdout_path.read_text("utf-8", "replace")

    def stderr(self):
        return self.stderr_path.read_text("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    @property
    def data_home(self):
        return Path(self.env["XDG_DATA_HOME"])

    @property
    def config_home(self):
        return Path(self.env["XDG_CONFIG_HOME"])


class TestBench:
    def __init__(self, programs, trust_module, output):
        self.programs = programs
        self.trust_module = trust_module
        self.output = Path(output)
        shutil.rmtree(self.output, ignore_errors=True)
        self.output.mkdir(parents=True)
        self.work = Path(tempfile.mkdtemp(prefix="tavrino-it-"))
        self._children = []
        self.runs = []
        self._make_certificates()
        self._make_fake_xdg_open()
        self._start_display()
        self.site = Site(str(self.work / "site.pem"), str(self.work / "site.key"))
        self._xlib = None

    # -- set-up ---------------------------------------------------------------

    def _openssl(self, *args):
        subprocess.run(["openssl", *args], cwd=self.work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _make_certificates(self):
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        self._openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                      "-subj", "/CN=Tavrino integration test authority",
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        self._openssl("req", *ec, "-keyout", "site.key", "-out", "site.csr", "-subj", "/CN=localhost")
        (self.work / "site.ext").write_text(
            "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
            "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        self._openssl("x509", "-req", "-in", "site.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-CAcreateserial", "-out", "site.pem", "-days", "2", "-extfile", "site.ext")

    def _make_fake_xdg_open(self):
        self.fake_bin = self.work / "bin"
        self.fake_bin.mkdir()
        self.xdg_open_log = self.work / "xdg-open.log"
        script = self.fake_bin / "xdg-open"
        script.write_text(
            f"#!{sys.executable}\n"
            "import json, os, sys\n"
            "with open(os.environ['TAVRINO_TEST_XDG_OPEN_LOG'], 'a', encoding='utf-8') as log:\n"
            "    log.write(json.dumps(sys.argv[1:]) + '\\n')\n")
        script.chmod(0o755)

    def _start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1920x1200x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=open(self.output / "xvfb.log", "wb"))
        os.close(write_end)
        self._children.append(xvfb)
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    raise TestFailure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self._x_env(),
                                   stdout=subprocess.DEVNULL,
                                   stderr=open(self.output / "openbox.log", "wb"))
        self._children.append(openbox)
        # The window manager is up once it owns the screen's selection.
        wait_until("openbox", lambda: self._x_tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
                   .find("window id") >= 0, timeout=15)

    def _x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def _x_tool(self, command):
        result = subprocess.run(command, env=self._x_env(), capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else ""

    # -- programs -------------------------------------------------------------

    def program(self, name):
        return self.programs[name]

    def start(self, name, program, args=(), env_changes=None, session=None, wrapper=()):
        """Starts `program` with a HOME of its own, or with the HOME and
        runtime folder of the earlier Run `session`; env_changes may add,
        change or (with None) remove variables; `wrapper` is a command line
        that runs the program (strace, for instance)."""
        home = session.home if session else self.work / f"home-{name}"
        runtime = Path(session.env["XDG_RUNTIME_DIR"]) if session else self.work / f"runtime-{name}"
        if not session:
            home.mkdir()
            runtime.mkdir(mode=0o700)
        env = {
            "PATH": f"{self.fake_bin}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local/share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_RUNTIME_DIR": str(runtime),
            "DISPLAY": self.display,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "LD_PRELOAD": self.trust_module,
            "TAVRINO_TEST_CA_FILE": str(self.work / "ca.pem"),
            "TAVRINO_TEST_XDG_OPEN_LOG": str(self.xdg_open_log),
        }
        for key, value in (env_changes or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        run = Run(self, name, [*wrapper, self.program(program), *args], home, env)
        self.runs.append(run)
        return run

    def xdg_open_calls(self):
        if not self.xdg_open_log.exists():
            return []
        return [json.loads(line) for line in self.xdg_open_log.read_text("utf-8").splitlines()]

    # -- the X server ---------------------------------------------------------

    def find_window(self, name_part, timeout=30.0):
        """The visible top-level client window whose name contains name_part."""
        def search():
            found = self._x_tool(["xdotool", "search", "--onlyvisible", "--name", name_part])
            ids = [int(line) for line in found.split()]
            return ids[0] if ids else None
        return wait_until(f"a window named {name_part!r}", search, timeout)

    def window_title(self, window):
        text = self._x_tool(["xprop", "-id", str(window), "-notype", "_NET_WM_NAME"])
        # _NET_WM_NAME = "Tavrino · KUV Dorvane"
        start, end = text.find('"'), text.rfind('"')
        return text[start + 1:end] if 0 <= start < end else None

    def client_size(self, window):
        info = self._x_tool(["xwininfo", "-id", str(window)])
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def normal_hints(self, window):
        return self._x_tool(["xprop", "-id", str(window), "WM_NORMAL_HINTS"])

    def minimum_size(self, window):
        for line in self.normal_hints(window).splitlines():
            line = line.strip()
            if line.startswith("program specified minimum size:"):
                width, _, height = line.split(":", 1)[1].strip().partition(" by ")
                return int(width), int(height)
        return None

    def named_windows(self):
        """Every visible client window that has a title."""
        found = self._x_tool(["xdotool", "search", "--onlyvisible", "--name", "."]).split()
        return [int(w) for w in found if self.window_title(int(w))]

    def wait_active(self, window, timeout=10.0):
        wait_until(f"window {window} to be the active one",
                   lambda: self.active_window() == window, timeout)

    def active_window(self):
        text = self._x_tool(["xdotool", "getactivewindow"]).strip()
        return int(text) if text else None

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self._x_env(), check=True)

    def close_window(self, window):
        """Asks the window to close as the window manager's close button does:
        a WM_DELETE_WINDOW message."""
        if self._xlib is None:
            self._xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
            self._xlib.XOpenDisplay.restype = ctypes.c_void_p
            self._xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            self._xlib.XInternAtom.restype = ctypes.c_ulong
            self._xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            self._xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_long, ctypes.c_void_p]
            self._xlib.XFlush.argtypes = [ctypes.c_void_p]
            self._xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x = self._xlib
        display = x.XOpenDisplay(self.display.encode())
        check(display, "cannot open the test display")
        try:
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            x.XFlush(display)
        finally:
            x.XCloseDisplay(display)

    def maximize_window(self, window):
        """Asks the window manager to maximise the window, as its title bar's
        button does: a _NET_WM_STATE message to the root window."""
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x.XOpenDisplay(self.display.encode())
        check(display, "cannot open the test display")
        try:
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = x.XInternAtom(display, b"_NET_WM_STATE", 0)
            event.xclient.format = 32
            event.xclient.data[0] = 1  # add
            event.xclient.data[1] = x.XInternAtom(display, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
            event.xclient.data[2] = x.XInternAtom(display, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
            event.xclient.data[3] = 1  # from an application
            redirect_and_notify = (1 << 20) | (1 << 19)
            x.XSendEvent(display, x.XDefaultRootWindow(display), 0, redirect_and_notify,
                         ctypes.byref(event))
            x.XFlush(display)
        finally:
            x.XCloseDisplay(display)

    def window_states(self, window):
        """The window's _NET_WM_STATE atoms."""
        return self._x_tool(["xprop", "-id", str(window), "_NET_WM_STATE"])

    def pixel(self, image, x, y):
        """(r, g, b) of one pixel of a PNG file."""
        text = subprocess.run(["convert", str(image), "-crop", f"1x1+{x}+{y}", "txt:-"],
                              capture_output=True, text=True, check=True).stdout
        colour = text.strip().splitlines()[-1].split("#", 1)[1][:6]
        return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))

    def window_origin(self, window):
        info = self._x_tool(["xwininfo", "-id", str(window)])
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])

    def screenshot_showing(self, name, window, colour, timeout=30.0):
        """Screenshots until the middle of the window's client area shows
        `colour` (the page has been drawn); returns the file."""
        width, height = self.client_size(window)
        left, top = self.window_origin(window)
        def shown():
            path = self.screenshot(name)
            return path if self.pixel(path, left + width // 2, top + height // 2) == colour else None
        return wait_until(f"the window to show the page ({name})", shown, timeout, interval=0.5)

    def screenshot(self, name):
        path = self.output / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self._x_env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    # -- end ------------------------------------------------------------------

    def close(self):
        for run in self.runs:
            run.stop()
        self.site.close()
        for child in reversed(self._children):
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        shutil.rmtree(self.work, ignore_errors=True)
