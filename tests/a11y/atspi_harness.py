"""Black-box accessibility harness: the real client under Xvfb, read through
the real AT-SPI bus as a screen reader reads it.

A Session starts, each private to the run: Xvfb, a D-Bus session bus, the
accessibility bus launcher, the loopback simulator and the client itself with
a temporary HOME whose ovrin/env.json points at the simulator. Tests walk the
client's tree (`tree()`), invoke actions (`press()`) and look at what reached
the simulator (`requests()`).

Without the packages the harness skips (exit code 77), unless
OVRIN_REQUIRE_ATSPI=1 is set (CI): then a missing piece is a failure.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
REQUIRED = os.environ.get("OVRIN_REQUIRE_ATSPI") == "1"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
LOOPBACK = re.compile(r"^http://127\.0\.0\.1:[0-9]+$")

Atspi = None  # imported once the private session bus is up


def skip_or_fail(why):
    if REQUIRED:
        print(f"FAIL: {why} (OVRIN_REQUIRE_ATSPI=1: a missing dependency is a failure)")
        sys.exit(1)
    print(f"SKIP: {why}")
    sys.exit(SKIP)


def check_dependencies():
    missing = [p for p in ("Xvfb", "dbus-daemon") if not shutil.which(p)]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        missing.append(BUS_LAUNCHER)
    try:
        import gi  # noqa: F401

        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError) as e:
        missing.append(f"gi Atspi 2.0 ({e})")
    if missing:
        skip_or_fail("missing " + ", ".join(missing))


def wait_until(predicate, what, timeout=15.0, interval=0.05):
    """Polls `predicate` until it gives a true value, which it returns; fails
    the test with `what` when `timeout` seconds pass first."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as e:  # the tree changes under us while a screen opens
            last_error = e
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            raise AssertionError(f"timed out waiting for {what}{extra}")
        time.sleep(interval)


class Node:
    """One accessible object, read once: role, name, description, states,
    extents, text, value, actions, and its place in the depth-first walk."""

    __slots__ = ("acc", "role", "name", "description", "states", "extents", "text", "value", "actions", "depth",
                 "index", "parent")

    def __init__(self, acc, depth, index, parent):
        self.acc = acc
        self.depth = depth
        self.index = index
        self.parent = parent
        self.role = acc.get_role_name()
        self.name = acc.get_name() or ""
        self.description = acc.get_description() or ""
        ss = acc.get_state_set()
        self.states = {s.value_nick for s in Atspi.StateType.__enum_values__.values() if ss.contains(s)}
        self.extents = None
        comp = acc.get_component_iface()
        if comp is not None:
            e = comp.get_extents(Atspi.CoordType.SCREEN)
            self.extents = (e.x, e.y, e.width, e.height)
        self.text = None
        ti = acc.get_text_iface()
        if ti is not None:
            self.text = ti.get_text(0, ti.get_character_count())
        self.value = None
        vi = acc.get_value_iface()
        if vi is not None:
            try:
                vtext = vi.get_text()
            except Exception:
                vtext = None
            self.value = (vi.get_current_value(), vi.get_minimum_value(), vi.get_maximum_value(), vtext)
        self.actions = []
        ai = acc.get_action_iface()
        if ai is not None:
            self.actions = [ai.get_action_name(i) for i in range(ai.get_n_actions())]

    @property
    def shown_text(self):
        """What a screen reader reads for the object: its name, or its text."""
        return self.name or (self.text or "")

    def ancestors(self):
        p = self.parent
        while p is not None:
            yield p
            p = p.parent

    def __repr__(self):
        return (f"<{self.role} {self.name!r}" + (f" text={self.text!r}" if self.text else "") +
                (f" value={self.value}" if self.value else "") + (f" actions={self.actions}" if self.actions else "") +
                f" states={sorted(self.states & {'focusable', 'enabled', 'selected', 'showing', 'visible'})}" +
                f" at={self.extents}>")


class Events:
    """AT-SPI events of the given kinds ("object:property-change:accessible-
    value") as a screen reader receives them: (kind, role, name, focused,
    detail) of each, the source read when the events are taken."""

    def __init__(self, *kinds):
        self.seen = []
        self.listener = Atspi.EventListener.new(self._on)
        for kind in kinds:
            self.listener.register(kind)

    def _on(self, ev):
        try:
            src = ev.source
            self.seen.append((ev.type, src.get_role_name(), src.get_name() or "",
                              src.get_state_set().contains(Atspi.StateType.FOCUSED), ev.detail1))
        except Exception:  # the source went while the event travelled
            pass

    def take(self):
        """Every event delivered so far, and forgets them."""
        from gi.repository import GLib

        ctx = GLib.MainContext.default()
        while ctx.iteration(False):
            pass
        out, self.seen = self.seen, []
        return out


class Session:
    """The whole set-up, torn down on exit. `width` x `height` is the Xvfb
    screen; the client window takes what the window manager gives it."""

    def __init__(self, bin_dir, seed=7, width=1600, height=1000, sim_args=(), wm=True, fixtures=None):
        check_dependencies()
        # Replies the simulator gives instead of its own, by operation
        # ("list/gpu/info", "client/totalreward"): the figures a test expects.
        self.fixtures = dict(fixtures or {})
        self.bin_dir = os.path.abspath(bin_dir)
        self.seed = seed
        self.width, self.height = width, height
        self.sim_args = list(sim_args)
        self.wm = wm
        self.procs = []
        self.work = tempfile.mkdtemp(prefix="ovrin-atspi-")
        self.client = None
        self.app = None

    # -- set-up ---------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _spawn(self, argv, env=None, name=None, stdout=None, stdin=None, pass_fds=()):
        log = open(os.path.join(self.work, (name or os.path.basename(argv[0])) + ".log"), "wb")
        p = subprocess.Popen(argv, env=env, stdout=stdout or log, stderr=log, stdin=stdin or subprocess.DEVNULL,
                             start_new_session=True, pass_fds=pass_fds)
        self.procs.append(p)
        return p

    def _read_line(self, fd, what):
        buf = b""
        deadline = time.monotonic() + 15
        while not buf.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} did not start")
            import select

            r, _, _ = select.select([fd], [], [], 1.0)
            if r:
                chunk = os.read(fd, 1)
                if not chunk:
                    raise AssertionError(f"{what} ended before it started")
                buf += chunk
        return buf.decode().strip()

    def _start(self):
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": runtime,
        }
        # A sanitizer build keeps its settings.
        for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                self.env[k] = os.environ[k]
        # X server on a display number it picks itself.
        r, w = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten",
                     "tcp", "-noreset"], name="xvfb", pass_fds=(w,))
        os.close(w)
        display = self._read_line(r, "Xvfb")
        os.close(r)
        self.env["DISPLAY"] = ":" + display
        # A private session bus, then the accessibility bus on it.
        r, w = os.pipe()
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={w}"],
                    env=self.env, name="dbus", pass_fds=(w,))
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(r, "dbus-daemon")
        os.close(r)
        self._spawn([BUS_LAUNCHER, "--launch-immediately"], env=self.env, name="at-spi-bus")
        self.wm = self.wm and shutil.which("openbox") is not None
        if self.wm:
            # The window maximizes only if the window manager runs before it
            # maps: wait for the manager's check window.
            self._spawn(["openbox", "--sm-disable"], env={**self.env, "HOME": self.work}, name="openbox")
            wait_until(lambda: subprocess.run(["xdotool", "search", "--classname", "openbox"], env=self.env,
                                              capture_output=True).returncode == 0, "the window manager")
        # This process reads the tree through the same buses.
        os.environ.update(self.env)
        global Atspi
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as _Atspi

        Atspi = _Atspi
        # The simulator on loopback; it prints its two origins.
        sim = self._spawn([os.path.join(self.bin_dir, "ovrin-sim"), "--node-port", "0", "--console-port", "0",
                           "--seed", str(self.seed), "--exit-on-eof", *self.sim_args], name="sim",
                          stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        self.sim = sim
        origins = {}
        while len(origins) < 2:
            line = self._read_line(sim.stdout.fileno(), "the simulator")
            kind, origin = line.split()
            origins[kind] = origin
        self.node, self.console = origins["node"], origins["console"]
        for o in (self.node, self.console):
            if not LOOPBACK.match(o):
                raise AssertionError(f"the simulator is not on loopback: {o}")
        for operation, data in self.fixtures.items():
            self._http(self.node if "/" in operation and not operation.startswith("client/") else self.console,
                       "/__sim/data", {"operation": operation, "data": data})
        # HOME with env.json pointing at the simulator: nothing else is reached.
        home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(home, "ovrin"))
        with open(os.path.join(home, "ovrin", "env.json"), "w") as f:
            json.dump({"console_api": {"target": self.console, "path": "/public/api/"},
                       "local_api": {"target": self.node, "path": "/api/v1/power/"},
                       "chain_api": {"target": "", "path": ""}}, f, separators=(",", ":"))
        self.start_client(home)

    def start_client(self, home):
        env = {**self.env, "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_DATA_HOME": os.path.join(home, ".local/share"), "QT_QPA_PLATFORM": "xcb",
               "QT_QUICK_BACKEND": "software", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
               "QT_ACCESSIBILITY": "1"}
        self.client = self._spawn([os.path.join(self.bin_dir, "ovrin-node-client")], env=env, name="client")
        self.app = wait_until(self._find_app, "the client on the accessibility bus", timeout=30)
        self.window = wait_until(lambda: self._window(), "the client's window")
        if self.wm:
            # Maximized: as wide as the screen.
            wait_until(lambda: self.window.get_component_iface().get_extents(Atspi.CoordType.SCREEN).width
                       == self.width, "the client's window maximized")

    def _find_app(self):
        if self.client.poll() is not None:
            raise AssertionError(f"the client ended with {self.client.returncode}: {self.client_log()}")
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            if a is not None and a.get_process_id() == self.client.pid:
                return a
        return None

    def _window(self):
        for i in range(self.app.get_child_count()):
            w = self.app.get_child_at_index(i)
            if w is not None and w.get_role_name() in ("frame", "window"):
                ss = w.get_state_set()
                if ss.contains(Atspi.StateType.SHOWING) or w.get_child_count():
                    return w
        return None

    def client_log(self):
        try:
            with open(os.path.join(self.work, "client.log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        self.procs = []
        if os.environ.get("OVRIN_ATSPI_KEEP") != "1":
            shutil.rmtree(self.work, ignore_errors=True)

    # -- the tree -------------------------------------------------------
    def tree(self, root=None):
        """Every object under the window, depth first (children in the
        order the tree gives them: the reading order)."""
        root = root or self.window
        out = []

        def walk(acc, depth, parent):
            try:
                acc.clear_cache()
            except Exception:
                pass
            n = Node(acc, depth, len(out), parent)
            out.append(n)
            for i in range(acc.get_child_count()):
                c = acc.get_child_at_index(i)
                if c is not None:
                    walk(c, depth + 1, n)

        walk(root, 0, None)
        return out

    def showing(self, nodes=None):
        """The objects a sighted user could see: showing and with an area."""
        nodes = nodes if nodes is not None else self.tree()
        return [n for n in nodes if "showing" in n.states and n.extents and n.extents[2] > 0 and n.extents[3] > 0]

    def find(self, pred, nodes=None):
        return [n for n in (nodes if nodes is not None else self.tree()) if pred(n)]

    def find_one(self, what, pred, timeout=10.0):
        def look():
            hits = self.find(pred, self.showing())
            return hits[0] if hits else None

        return wait_until(look, what, timeout=timeout)

    def control(self, name, roles=("push button", "link", "page tab", "toggle button", "menu item")):
        def look():
            hits = [n for n in self.tree() if ("visible" in n.states or n.extents) and n.name == name
                    and n.role in roles]
            return hits[0] if hits else None

        return wait_until(look, f"a control named {name!r}", timeout=10)

    def press(self, node, action="Press"):
        ai = node.acc.get_action_iface()
        if ai is None:
            raise AssertionError(f"{node} offers no action")
        names = [ai.get_action_name(i) for i in range(ai.get_n_actions())]
        if action not in names:
            raise AssertionError(f"{node} offers no {action!r} action, only {names}")
        return ai.do_action(names.index(action))

    def key(self, *keys):
        """Types keys (xdotool names: "ctrl+2", "space", "Tab") into the
        client's window, as a keyboard user would."""
        wid = wait_until(lambda: subprocess.run(["xdotool", "search", "--pid", str(self.client.pid), "--name",
                                                 "ovrin-node-client"], env=self.env, capture_output=True,
                                                text=True).stdout.split(), "the client's X window")[-1]
        subprocess.run(["xdotool", "windowactivate", "--sync", wid], env=self.env, capture_output=True)
        subprocess.run(["xdotool", "key", "--window", wid, "--clearmodifiers", *keys], env=self.env, check=True)

    def focus(self, node):
        ai = node.acc.get_action_iface()
        names = [ai.get_action_name(i) for i in range(ai.get_n_actions())] if ai else []
        if "SetFocus" in names:
            ai.do_action(names.index("SetFocus"))
        else:
            node.acc.get_component_iface().grab_focus()
        wait_until(lambda: node.acc.get_state_set().contains(Atspi.StateType.FOCUSED), f"focus on {node.name!r}")

    def activate_by_keyboard(self, node):
        """Focuses a control and presses Space on it: how a keyboard user
        works it, independent of its accessibility action."""
        self.focus(node)
        self.key("space")

    def dump(self, nodes=None, file=sys.stdout):
        for n in nodes if nodes is not None else self.tree():
            print("  " * n.depth + repr(n), file=file)

    # -- the simulator --------------------------------------------------
    def _http(self, origin, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(origin + path, data=data, method="GET" if body is None else "POST",
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read().decode())

    def node_data(self, path):
        """The `data` of a node-service reply, read straight from the
        simulator (the requests this makes are not the client's)."""
        return self._http(self.node, "/api/v1/power/" + path)["data"]

    def console_data(self, path, body):
        return self._http(self.console, "/public/api/" + path, body)["data"]

    def requests(self):
        """Every request the simulator has seen, oldest first."""
        return self._http(self.node, "/__sim/requests")["data"]["requests"]

    def sim_state(self):
        return self._http(self.node, "/__sim/state")["data"]

    def wait_request(self, before, pred, what, timeout=10.0):
        """Waits for a request after the first `before` ones that `pred`
        accepts, and returns it."""

        def look():
            for r in self.requests()[before:]:
                if pred(r):
                    return r
            return None

        return wait_until(look, what, timeout=timeout)


class Checks:
    """Collects failed checks so that one run reports every one of them."""

    def __init__(self):
        self.failed = []
        self.passed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed.append(what)
            print(f"  FAILED: {what}", flush=True)
        return ok

    def attempt(self, what, fn):
        try:
            fn()
            self.passed += 1
            return True
        except AssertionError as e:
            self.failed.append(f"{what}: {e}")
            print(f"  FAILED: {what}: {e}", flush=True)
            return False

    def finish(self):
        print(f"{self.passed} checks passed, {len(self.failed)} failed")
        for f in self.failed:
            print(f"  - {f}")
        return 1 if self.failed else 0


# -- a node the tests know figure by figure --------------------------------
ACCOUNTS = ["0xaabdf85e21c9817b69096c13a2809862085147ef", "0x5009f0289d2109bede98e7203a7559799316d702",
            "0xc52b1b4dd8448f4f15e996241fa97429cd5f67b7", "0x77e1f0289d2109bede98e7203a7559799316d9a1"]
WORKER = "0x3d6f5325d6a9ff18b1a30bc3985b121e60da716b"
GPU_MODEL = "RTX 4070 Ti 12G"
# Running for 1 h 2 min 5 s when the client asks.
RUNNING_FOR = 3725


def fixtures():
    """Replies of a node with four GPUs of one model and four profit
    accounts, and of its console: every figure a screen shows is known."""
    return {
        "get/running/state": {"running_time": int(time.time()) - RUNNING_FOR, "completed_task_count": 3290,
                              "nm_ip_addr": "203.0.113.24", "nm_location": "Singapore", "nm_delay_time": "29ms"},
        "get/running/tp": 151.9,
        "get/recv/status": True,
        "list/gpu/info": [{"seq": i, "model": GPU_MODEL, "temp": 71 - 3 * i, "usage": 88.5 - i,
                           "power_rating": 270 + i, "mem_total": 12884901888, "status": "Working"} for i in range(4)],
        "get/hardware/info": {"cpu_name": "x86-64 32-Core Processor", "cpu_frequency": "2.45GHz", "cpu_usage": 43.6,
                              "ram_usage": 50.5, "disk_usage": 67.9, "ram_size": 274877906944,
                              "disk_size": 3840755982336},
        "get/current/benefit": ACCOUNTS[0],
        "list/benefit/acc": ACCOUNTS,
        "get/worker/info": {"worker_acc": WORKER},
        "client/totalreward": {"total": 5221.3229, "unclaimed": 3968.2055, "claimed": 1253.1174},
        "client/globalstatistics": {"total_workload": 40060909220, "total_task": 21725005, "node_nums": 2436},
        "client/statistics": {"total_workload": 73757268, "total_task": 48453},
        "client/taskreward": {"total": 12, "data": [
            {"time": f"2027-01-03 1{i // 6}:{10 + i:02d}:41", "id": f"task{i:02d}f51d7fdf67", "type": "Inference",
             "base_model": "text-gen-7b", "workload": 700 + i, "income": round(0.5 + i / 100, 4),
             "profit_acc": ACCOUNTS[i % 4]} for i in range(12)]},
    }


def masked(address):
    return address[:6] + "*" * 24 + address[-4:]
