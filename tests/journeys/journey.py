"""The journeys' harness: the real program under Xvfb and openbox, driven as a user drives it.

A journey starts the program with folders of its own in the build tree, finds controls by their
accessible name and role (AT-SPI on a private session bus), presses them with real input events
(xdotool), waits for what a user would see, keeps a screenshot after every step and stops the
program at the end. Usage:

    with Journey("nj_bootstrap", program, out_dir) as j:
        j.start(fasta)
        j.press(j.find("Phylogeny", "push button"))
        ...

Each journey script runs itself under dbus-run-session (see `main`), so that the program, the
accessibility bus and the harness share a bus of their own.
"""

import atexit
import faulthandler
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

_BUS_MARK = "ORVA_JOURNEY_BUS"
_RUNTIME_MARK = "ORVA_JOURNEY_RUNTIME"


def main(run):
    """Runs Run(program, out_dir, source_dir) on a private session bus; exits 0 on success."""
    if os.environ.get(_BUS_MARK) != "1":
        # A runtime folder of its own: the accessibility bus puts its socket there (else in
        # ~/.cache/at-spi, where journeys run side by side take each other's bus).
        runtime = tempfile.mkdtemp(prefix="orva-journey-")
        env = dict(os.environ, **{_BUS_MARK: "1", _RUNTIME_MARK: runtime, "XDG_RUNTIME_DIR": runtime})
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)
    if os.environ.get(_RUNTIME_MARK):
        atexit.register(shutil.rmtree, os.environ[_RUNTIME_MARK], True)
    if len(sys.argv) < 4:
        sys.exit("usage: %s PROGRAM OUT_DIR SOURCE_DIR" % sys.argv[0])
    program, out_dir, source_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    # where a journey that hangs is stuck: `kill -USR1 PID` prints its stack
    faulthandler.register(signal.SIGUSR1)
    # a journey ended from outside (ctest's timeout) still stops the program and the X server
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("journey stopped from outside"))
    try:
        run(program, out_dir, source_dir)
    except JourneyFailure as e:
        print("JOURNEY FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
    print("journey passed")


class JourneyFailure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise JourneyFailure(what)


class Journey:
    SCREEN = (1280, 1024)

    def __init__(self, name, program, out_dir):
        self.name = name
        self.program = program
        self.dir = os.path.join(out_dir, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        self.home = os.path.join(self.dir, "home")
        self.shots = os.path.join(self.dir, "shots")
        for d in (self.home, self.shots, os.path.join(self.home, "config"), os.path.join(self.home, "cache")):
            os.makedirs(d, exist_ok=True)
        self.step = 0
        self.procs = []
        self.proc = None
        self.display = None
        self.log_path = os.path.join(self.dir, "program.log")
        self._pyatspi = None
        self._focus_listener = None
        self._focused = []

    # ---- start and stop ----

    def __enter__(self):
        self._start_display()
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            try:
                self.shot("failure")
            except Exception:
                pass
            self._dump_log()
        self.stop()
        return False

    def _start_display(self):
        r, w = os.pipe()
        w_, h_ = self.SCREEN
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (w_, h_), "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display")
        self.procs.append(xvfb)
        self.display = ":" + number
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_DOCUMENTS_DIR": self.home,
            # accessibility on, whatever the desktop's settings say
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
            "LC_ALL": "C.UTF-8",
        })
        for k in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
            self.env.pop(k, None)
        os.environ["DISPLAY"] = self.display  # pyatspi and the tools below
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        # A compositing manager keeps every window's own pixels apart from what covers it: a
        # window's grab then shows the window alone, and a compare with the screen tells whether
        # something is drawn over it.
        comp = subprocess.Popen(["xcompmgr", "-n"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(comp)
        self.wait(lambda: "window id" in (self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], ok_codes=(0, 1)) or ""),
                  "the window manager", 15)

    def start(self, *args, title=r"ORVA", timeout=120):
        """Starts the program with Args and waits for its main window."""
        log = open(self.log_path, "w")
        self.proc = subprocess.Popen([self.program] + list(args), env=self.env, cwd=self.home,
                                     stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.main_window = self.wait_window(title, timeout)
        self.main_title = re.compile(re.escape(self.window_title(self.main_window)))
        self.wait(lambda: self.app() is not None, "the program on the accessibility bus", 60)
        self.shot("started")
        return self.main_window

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        self.procs = []

    def _dump_log(self):
        try:
            with open(self.log_path) as f:
                tail = f.read()[-4000:]
            print("---- program output (tail) ----\n" + tail, file=sys.stderr)
        except OSError:
            pass

    # ---- waiting ----

    def wait(self, predicate, what, timeout=30, interval=0.2):
        """Waits until Predicate gives a true value and returns it; fails after Timeout seconds."""
        end = time.monotonic() + timeout
        while True:
            try:
                value = predicate()
            except Exception:
                value = None
            if value:
                return value
            if self.proc is not None and self.proc.poll() is not None:
                raise JourneyFailure("the program ended (status %s) while waiting for %s" % (self.proc.returncode, what))
            if time.monotonic() > end:
                raise JourneyFailure("timed out after %ds waiting for %s" % (timeout, what))
            time.sleep(interval)

    def _run(self, cmd, ok_codes=(0,)):
        try:
            r = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise JourneyFailure("%s did not answer within a minute" % " ".join(cmd))
        if r.returncode not in ok_codes:
            raise JourneyFailure("%s failed: %s" % (" ".join(cmd), r.stderr.strip()))
        return r.stdout if r.returncode == 0 else None

    # ---- windows (X) ----

    def windows(self, title):
        """Visible top-level windows whose title matches the regular expression Title."""
        out = self._run(["xdotool", "search", "--onlyvisible", "--name", title], ok_codes=(0, 1))
        return [int(w) for w in (out or "").split()]

    def wait_window(self, title, timeout=60):
        return self.wait(lambda: (self.windows(title) or [None])[-1], "a window titled /%s/" % title, timeout)

    def wait_no_window(self, title, timeout=30):
        self.wait(lambda: not self.windows(title), "no window titled /%s/" % title, timeout)

    def window_title(self, wid):
        return (self._run(["xdotool", "getwindowname", str(wid)], ok_codes=(0, 1)) or "").strip()

    def geometry(self, wid):
        """(x, y, width, height) of a window on the screen."""
        out = self._run(["xwininfo", "-id", str(wid)])
        val = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (val("Absolute upper-left X"), val("Absolute upper-left Y"), val("Width"), val("Height"))

    def activate(self, wid):
        self._run(["xdotool", "windowactivate", "--sync", str(wid)], ok_codes=(0, 1))

    # ---- accessibility ----

    @property
    def atspi(self):
        if self._pyatspi is None:
            import pyatspi  # noqa: imported late: it needs the bus and the display set above
            self._pyatspi = pyatspi
        return self._pyatspi

    def app(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == self.proc.pid:
                    return a
            except Exception:
                continue
        return None

    @staticmethod
    def _states(acc):
        try:
            return acc.getState()
        except Exception:
            return None

    def showing(self, acc):
        s = self._states(acc)
        return s is not None and s.contains(self.atspi.STATE_SHOWING)

    def enabled(self, acc):
        s = self._states(acc)
        return s is not None and s.contains(self.atspi.STATE_ENABLED)

    def find_all(self, name=None, role=None, root=None, showing=True, limit=20000):
        """Accessible objects below Root (the program) with this name (text or compiled regular
        expression) and role name ("push button", "menu item", "popup menu", "dialog", ...)."""
        root = root or self.app()
        if root is None:
            return []
        found, stack, seen = [], [root], 0
        while stack and seen < limit:
            acc = stack.pop()
            seen += 1
            try:
                n = acc.childCount
            except Exception:
                continue
            for i in range(n - 1, -1, -1):
                try:
                    c = acc.getChildAtIndex(i)
                except Exception:
                    continue
                if c is None:
                    continue
                if showing and not self.showing(c):
                    continue
                if self._matches(c, name, role):
                    found.append(c)
                stack.append(c)
        return found

    def _matches(self, acc, name, role):
        try:
            if role is not None and acc.getRoleName() != role:
                return False
            if name is None:
                return True
            text = acc.name or ""
            return bool(name.fullmatch(text)) if hasattr(name, "fullmatch") else text == name
        except Exception:
            return False

    def find(self, name=None, role=None, root=None, timeout=30, showing=True):
        what = "%s %r" % (role or "control", getattr(name, "pattern", name))
        return self.wait(lambda: (self.find_all(name, role, root, showing) or [None])[0], what, timeout)

    def top_windows(self):
        """The program's shown top-level windows (frames, dialogs, alerts), as accessibility sees them."""
        app = self.app()
        out = []
        for i in range(app.childCount if app else 0):
            w = app.getChildAtIndex(i)
            if w is not None and self.showing(w):
                out.append(w)
        return out

    def window_named(self, title, timeout=30):
        """The shown top-level window whose accessible name matches the regular expression Title."""
        pattern = re.compile(title)
        return self.wait(lambda: next((w for w in self.top_windows() if pattern.fullmatch(w.name or "")), None),
                         "a window named /%s/" % title, timeout)

    def answer(self, button, title=r".*", timeout=60):
        """Presses the push button named Button in a shown window other than the main window."""
        def find():
            for w in self.top_windows():
                if self.main_title.fullmatch(w.name or "") or not re.fullmatch(title, w.name or ""):
                    continue
                found = self.find_all(button, "push button", root=w)
                if found:
                    return found[0]
            return None
        b = self.wait(find, "a button %r in a window /%s/" % (button, title), timeout)
        self.press(b)

    def track_focus(self):
        """From now on, keeps what takes the keyboard focus (see `focused`). An open cell editor is
        no child of its table to accessibility; its focus event is how a screen reader meets it."""
        if self._focus_listener is None:
            self.atspi  # loads Atspi on the bus and display set above
            from gi.repository import Atspi  # noqa: pyatspi has loaded it

            def on_focus(event):
                if event.detail1:
                    self._focused.append(event.source)
            self._focus_listener = Atspi.EventListener.new(on_focus)
            self._focus_listener.register("object:state-changed:focused")

    def focused(self):
        """The control that took the focus last (None before any), once the waiting events are in."""
        from gi.repository import GLib
        while GLib.MainContext.default().iteration(False):
            pass
        return self._focused[-1] if self._focused else None

    def extents(self, acc):
        e = acc.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def do_action(self, acc, action=None):
        """Presses through accessibility (the action interface), not through the mouse."""
        act = acc.queryAction()
        names = [act.getName(i) for i in range(act.nActions)]
        check(names, "%r offers no action" % acc.name)
        index = names.index(action) if action else 0
        act.doAction(index)

    # ---- input ----

    def click_at(self, x, y, button=1):
        self.move_to(x, y)
        self._run(["xdotool", "click", str(button)])

    def move_to(self, x, y):
        # not "mousemove --sync": it waits for ever when the pointer is there already
        x, y = int(x), int(y)
        self._run(["xdotool", "mousemove", str(x), str(y)])
        self.wait(lambda: self._run(["xdotool", "getmouselocation", "--shell"]).startswith("X=%d\nY=%d\n" % (x, y)),
                  "the pointer at %d,%d" % (x, y), 5, 0.02)
        time.sleep(0.05)  # the program's own motion handling (hover pictures, sub-menus)

    def press(self, acc, button=1):
        """Moves the mouse to the middle of Acc and clicks there (real input events)."""
        # a window that has just appeared may still be placed or laid out: wait until it stays put
        last = [None]

        def settled():
            now = self.extents(acc)
            same, last[0] = now == last[0], now
            return now if same and now[2] > 0 and now[3] > 0 else None
        x, y, w, h = self.wait(settled, "%r to settle on the screen" % acc.name, 10, 0.25)
        self.click_at(x + w // 2, y + h // 2, button)

    def hover(self, acc):
        x, y, w, h = self.extents(acc)
        self.move_to(x + w // 2, y + h // 2)

    def key(self, *keys):
        self._run(["xdotool", "key", "--delay", "60"] + list(keys))

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "15", text])

    # ---- screenshots ----

    def shot(self, label, window=None):
        """Keeps a screenshot of the screen (or of one window) as NN-label.png and returns its path."""
        self.step += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.step, re.sub(r"[^A-Za-z0-9_.-]+", "_", label)))
        self._run(["import", "-window", str(window) if window else "root", path])
        return path

    def grab(self, path, window=None, crop=None):
        """A screenshot to Path, of the screen cropped to (x, y, w, h), or of one window."""
        cmd = ["import", "-window", str(window) if window else "root"]
        if crop:
            cmd += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
        self._run(cmd + [path])
        return path

    def image_difference(self, a, b):
        """The share of pixels that differ between two images of one size (ImageMagick's AE metric)."""
        r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "8%", a, b, "null:"],
                           capture_output=True, text=True)
        count = float(r.stderr.strip().split()[0])
        size = subprocess.run(["identify", "-format", "%w %h", a], capture_output=True, text=True).stdout.split()
        return count / (int(size[0]) * int(size[1]))
