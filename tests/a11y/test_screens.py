"""Every screen as a screen reader meets it, through AT-SPI.

--part read: every text drawn is in the tree as drawn, in reading order, and
nothing undrawn is; gauges and bars give their values; inert controls are
unavailable; the work-mode tabs say which one is highlighted; names stand
alone; every Tab stop is inside the window when it has the focus.
--part press: the accessibility action of every control has the effect of a
click: a request at the simulator, a screen opened, a page shown.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402
from atspi_harness import ACCOUNTS, GPU_MODEL, WORKER, masked  # noqa: E402

FIX = h.fixtures()
GPUS = FIX["list/gpu/info"]
HW = FIX["get/hardware/info"]
REWARD = FIX["client/totalreward"]
TASKS = FIX["client/taskreward"]["data"]


class Ci(str):
    """A text compared without regard to case (gauge captions, which the
    gauge's name says in words)."""


class Re:
    def __init__(self, pattern):
        self.pattern = pattern

    def __repr__(self):
        return f"/{self.pattern}/"


def norm(s):
    return " ".join(s.split())


def find_in(hay, needle):
    """Where `needle` stands in `hay` as whole words, or -1."""
    hay = norm(hay)
    if isinstance(needle, Re):
        m = re.search(needle.pattern, hay)
        return m.start() if m else -1
    n = norm(needle)
    if isinstance(needle, Ci):
        hay, n = hay.lower(), n.lower()
    start = 0
    while True:
        i = hay.find(n, start)
        if i < 0:
            return -1
        before = hay[i - 1] if i > 0 else " "
        after = hay[i + len(n)] if i + len(n) < len(hay) else " "
        if not (before.isalnum() and n[0].isalnum()) and not (after.isalnum() and n[-1].isalnum()):
            return i
        start = i + 1


def gib(n):
    return str(int(n / 1024**3 + 0.5))


def fmt(v):
    """A number as the client writes one received: the shortest text that
    reads back as the same number."""
    return str(int(v)) if float(v).is_integer() else repr(float(v))


# Steps from the Work Item screen to a screen: keys, or ("link", name) for a
# control worked from the keyboard (focus, then Space).
SCREENS = {
    "WorkItem": {
        "open": ["ctrl+1"],
        "heading": "WORK ITEM",
        "texts": ["WORK ITEM", "Running State", "151.9 TP/ s", "Running Time", Re(r"\b01:02:(0[5-9]|[1-5]\d)\b"),
                  "Completed Tasks", "3290", "Network Lag", "29ms", "Singapore", "Stop",
                  "Gpu Situation", "4 GPUs Working", GPU_MODEL,
                  Ci("GPU TEMPERATURE"), Ci("GPU OCCUPANCY"), Ci("GPU CONSUMPTION"), Ci("CPU OCCUPANCY"),
                  Ci("RAM OCCUPANCY"), Ci("HARD DISK CONSUMPTION"), "1", "2", "3",
                  "Current Profit Accounts", "Account Balance", f"{fmt(REWARD['total'])} ZUV", masked(ACCOUNTS[0]),
                  "Switch Accounts", "Version 0.0.1", "Release Date 2024.05.09"],
        "gauges": [("GPU temperature", GPUS[0]["temp"], "℃"), ("GPU occupancy", GPUS[0]["usage"], "%"),
                   ("GPU consumption", GPUS[0]["power_rating"], "W"), ("CPU occupancy", HW["cpu_usage"], "%"),
                   ("RAM occupancy", HW["ram_usage"], "%"), ("Hard disk consumption", HW["disk_usage"], "%")],
        "tabs": ["Work Mode 1", "Work Mode 2", "Work Mode 3"],
        "alone": [(lambda n: n.role == "label" and find_in(n.name, GPU_MODEL) >= 0, [f"GPU 1 of 4, {GPU_MODEL}"])],
    },
    "Dashboard": {
        "open": ["ctrl+2"],
        "heading": "DASHBOARD",
        "texts": ["DASHBOARD", "Global Data", "Global Completion Of Workload", "40,060,909,220",
                  "Global Completion Of Tasks", "21725005", "Global Work Nodes", "2436",
                  "My Total Workload", "73,757,268", "Completed Workloads", "48,453", "Tasks Have Been Completed",
                  "Workload Statistics", "Revenue Information", f"{fmt(REWARD['total'])} ZVU",
                  "Total Revenue Obtained", "Link Task Benefit Record"],
        # Three rows fit the panel; the fourth account's is not drawn.
        "counts": [("Total Revenue Obtained", 3)],
        "alone": [(lambda n: find_in(n.shown_text, "Total Revenue Obtained") >= 0,
                   [masked(a) for a in ACCOUNTS[:3]])],
    },
    "AccountManage": {
        "open": ["ctrl+3"],
        "heading": "ACCOUNTS MANAGEMENT",
        "texts": ["ACCOUNTS MANAGEMENT"] + [t for i in range(4) for t in (
            f"Profit Accounts {i + 1}", "Account Balance", f"{fmt(REWARD['unclaimed'])} ZUV", masked(ACCOUNTS[i]),
            "Total Account Revenue", f"{fmt(REWARD['total'])} ZVU", "Withdraw", f"{fmt(REWARD['claimed'])} ZVU",
            "Withdraw")] + ["Add A Profit Account"],
        "inert": ["Withdraw"],
        "alone": [(lambda n: n.role == "push button" and n.name.startswith("Withdraw"),
                   [masked(a) for a in ACCOUNTS])],
    },
    "HardwareInformation": {
        "open": ["ctrl+4"],
        "heading": "HARDWARE INFORMATION",
        "texts": ["HARDWARE INFORMATION", "Hardware Information", "Node ID", WORKER, "CPU", HW["cpu_name"],
                  "RAM", f"{gib(HW['ram_size'])} GB", "Hard Disk", f"{gib(HW['disk_size'])}G", "GPU",
                  GPU_MODEL, GPU_MODEL, GPU_MODEL, GPU_MODEL, "View All GPU Information",
                  "Gpu Situation", "4 GPUs", GPU_MODEL, Ci("GPU TEMPERATURE"), Ci("GPU OCCUPANCY"),
                  Ci("GPU CONSUMPTION"),
                  "CPU Situation", "Speed", HW["cpu_frequency"], "Occupancy Rate", f"{fmt(HW['cpu_usage'])}%",
                  "Consumption", "3.5W", "Temperature", "3.5℃",
                  "Disk And Ram", "Disk Occupancy Rate", f"{fmt(HW['disk_usage'])}%",
                  "Ram Occupancy Rate", f"{fmt(HW['ram_usage'])}%"],
        "gauges": [("GPU temperature", GPUS[0]["temp"], "℃"), ("GPU occupancy", GPUS[0]["usage"], "%"),
                   ("GPU consumption", GPUS[0]["power_rating"], "W")],
        # The bars are drawn half full whatever the figure above them says.
        "bars": [("Disk Occupancy Rate", 50), ("Ram Occupancy Rate", 50)],
        "alone": [(lambda n: n.role == "label" and norm(n.name).endswith(GPU_MODEL),
                   [f"GPU {i} of 4, {GPU_MODEL}" for i in (1, 2, 3, 4)] + [f"GPU 1 of 4, {GPU_MODEL}"])],
    },
    "SystemSettings": {
        "open": ["ctrl+5"],
        "heading": "SYSTEM SETTING",
        "texts": ["SYSTEM SETTING", "Version 1.01.1 beta", "There is a new version available", "Update",
                  "Node URL", "Data URL", "Reset", "Done"],
        "inert": ["Update"],
    },
    "TaskBenefitStatistics": {
        "open": ["ctrl+2", ("link", "Link Task Benefit Record")],
        "heading": "DASHBOARD / TASK BENEFIT STATISTICS",
        "texts": ["DASHBOARD / TASK BENEFIT STATISTICS", "Back", "Time", "Task ID", "Type", "Base Model", "Workload",
                  "Income", "Profit Account", TASKS[0]["time"], TASKS[0]["id"], TASKS[0]["profit_acc"]],
    },
    "AllGPUInformation": {
        "open": ["ctrl+4", ("link", "View All GPU Information")],
        "heading": "HARDWARE INFORMATION / ALL GPU INFORMATION",
        "texts": ["HARDWARE INFORMATION / ALL GPU INFORMATION", "Back", "GPU", "GPU RAM", GPU_MODEL, "12G",
                  "Working"],
    },
}


def open_screen(s, key):
    for step in SCREENS[key]["open"]:
        if isinstance(step, tuple):
            s.activate_by_keyboard(s.control(step[1]))
        else:
            s.key(step)
    heading = SCREENS[key]["heading"]
    # The heading is in the tree as drawn only once that is fixed: wait on
    # its words, whatever their case.
    s.find_one(f"the heading of {key}", lambda n: n.role == "heading" and norm(n.name).lower() == heading.lower())
    # Every reply applied: each text expected is there (the checks below say
    # which are missing if some never come).
    def loaded():
        nodes = s.tree()
        return all(any(find_in(n.shown_text, t) >= 0 for n in nodes) for t in SCREENS[key]["texts"])

    try:
        h.wait_until(loaded, f"every text of {key}", timeout=10)
    except AssertionError:
        pass


def read_checks(s, c, key):
    expected = SCREENS[key]
    win = s.window.get_component_iface().get_extents(h.Atspi.CoordType.SCREEN)
    nodes = s.tree()
    # In the tree and placed: also what lies below the window, where the page
    # scrolls to.
    shown = [n for n in nodes if n.extents and n.extents[2] > 0 and n.extents[3] > 0]
    # Texts, as drawn and in reading order.
    pos = (-1, -1)
    for t in expected.get("texts", []):
        hits = [(n.index, find_in(n.shown_text, t)) for n in shown]
        hits = [(i, p) for i, p in hits if p >= 0]
        if not c.check(hits, f"{key}: {t!r} is in the tree"):
            continue
        later = [hp for hp in hits if hp[0] > pos[0] or (hp[0] == pos[0])]
        if c.check(later, f"{key}: {t!r} comes after the text before it in reading order"):
            pos = later[0]
    # Only what is drawn.
    for text, count in expected.get("counts", []):
        got = [n for n in shown if "showing" in n.states and find_in(n.shown_text, text) >= 0]
        c.check(len(got) == count, f"{key}: {count} objects read {text!r} (the rows drawn), not {len(got)}")
    # Labels that take the focus carry their text.
    for n in shown:
        if n.role in ("label", "static") and "focusable" in n.states:
            c.check(n.text is not None and norm(n.text) == norm(n.name),
                    f"{key}: focusable label {n.name!r} has its text in the text interface (got {n.text!r})")
    # Gauges and bars: progress bars with the value interface.
    for name, value, unit in expected.get("gauges", []):
        g = [n for n in shown if norm(n.name) == name]
        if not c.check(g, f"{key}: a gauge named {name!r}"):
            continue
        g = g[0]
        # A chart, not a progress bar: a screen reader reads a progress bar as
        # a percentage of its bounds, "71 percent" for 71 ℃.
        c.check(g.role == "chart", f"{key}: gauge {name!r} is a chart, not {g.role!r}")
        want = (value, min(0, value), max(100, value))
        got = g.value[:3] if g.value else None
        c.check(got == want, f"{key}: gauge {name!r} has value, minimum, maximum {want}, not {got}")
        vtext = (g.value[3] if g.value and g.value[3] else "") or g.description
        c.check(norm(vtext) == f"{fmt(value)} {unit}",
                f"{key}: gauge {name!r} has the value text {fmt(value)} {unit!r}, not {vtext!r}")
    for name, value in expected.get("bars", []):
        b = [n for n in shown if norm(n.name) == name and n.role in ("progress bar", "level bar")]
        if c.check(b, f"{key}: a progress bar named {name!r}"):
            got = b[0].value[:3] if b[0].value else None
            c.check(got == (value, 0, 100), f"{key}: bar {name!r} has value {value} of 0..100, not {got}")
    # Inert controls: unavailable and never focused.
    for name in expected.get("inert", []):
        inert = [n for n in shown if n.role == "push button" and n.name.startswith(name)]
        if c.check(inert, f"{key}: the inert {name!r} is in the tree"):
            for n in inert:
                c.check("enabled" not in n.states and "sensitive" not in n.states,
                        f"{key}: {n.name!r} is unavailable (states {sorted(n.states)})")
                c.check("focusable" not in n.states, f"{key}: {n.name!r} takes no focus")
    # The work-mode tabs: one tab list, tab 1 selected as drawn.
    if expected.get("tabs"):
        tabs = [n for n in shown if n.name in expected["tabs"]]
        c.check([n.role for n in tabs] == ["page tab"] * 3, f"{key}: the work modes are page tabs, not "
                f"{[n.role for n in tabs]}")
        c.check(all(n.parent and n.parent.role == "page tab list" for n in tabs),
                f"{key}: the work-mode tabs are in one page tab list")
        c.check([("selected" in n.states) for n in tabs] == [True, False, False],
                f"{key}: only the highlighted tab 1 is selected ({[sorted(n.states & {'selected'}) for n in tabs]})")
    # Names that stand alone.
    for pred, wanted in expected.get("alone", []):
        got = [n.shown_text for n in shown if "showing" in n.states or key == "AccountManage" if pred(n)]
        for i, w in enumerate(wanted):
            c.check(i < len(got) and find_in(got[i], w) >= 0, f"{key}: object {i + 1} names {w!r} "
                    f"(got {got[i] if i < len(got) else None!r})")
    # Every Tab stop lies inside the window when it has the focus.
    tab_checks(s, c, key, win, [g[0] for g in expected.get("gauges", [])])


def focused(s):
    f = [n for n in s.tree() if "focused" in n.states]
    return f[0] if f else None


def tab_checks(s, c, key, win, gauges):
    seen = []
    first = None
    for _ in range(80):
        s.key("Tab")
        n = h.wait_until(lambda: focused(s), "an object with the focus after Tab", timeout=5)
        ident = (n.role, n.name)
        if first is None:
            first = ident
        elif ident == first:
            break
        seen.append(n.name)
        x, y, w, hgt = n.extents
        inside = x >= win.x and y >= win.y and x + w <= win.x + win.width and y + hgt <= win.y + win.height
        c.check(inside, f"{key}: Tab stop {n.role} {n.name!r} at {n.extents} lies inside the window "
                f"({win.x},{win.y} {win.width}x{win.height})")
    for g in gauges:
        c.check(any(norm(name) == g for name in seen), f"{key}: the gauge {g!r} is reached by Tab")


def quiet_opening(c, key, events):
    """Nothing the focus is not on speaks up while a screen opens: a screen
    reader reads out each value change of a progress bar anywhere in the
    window (as a percentage), so readings that arrive must not be ones."""
    loud = sorted({(role, name) for kind, role, name, focused, _ in events
                   if kind.endswith("accessible-value") and role == "progress bar" and not focused})
    c.check(not loud, f"{key}: no progress bar without the focus changes its value on opening, not {loud}")


def focused_gauge_checks(s, c, events):
    """A gauge under the focus tells its changed reading: its value and its
    value text (the description) change with events."""
    def one():
        gauge = s.find_one("the gauge GPU temperature", lambda n: norm(n.name) == "GPU temperature")
        s.focus(gauge)
        events.take()
        s.press(s.control("Next GPU"))
        want = f"{fmt(GPUS[1]['temp'])} ℃"
        h.wait_until(lambda: norm(gauge.acc.get_description() or "") == want, f"the value text {want!r}")
        got = events.take()
        told = {kind.rsplit("-", 1)[-1] for kind, role, name, focused, _ in got
                if name == "GPU temperature" and focused}
        if told != {"value", "description"}:
            raise AssertionError(f"the focused gauge told {sorted(told)} ({got})")
        s.press(s.control("Previous GPU"))

    c.attempt("WorkItem: the focused gauge tells its new reading", one)


def revenue_by_keyboard(s):
    """Tab reaches the revenue rows, and Down goes from account to account,
    also to those the panel has no room for, each brought into sight."""
    win = s.window.get_component_iface().get_extents(h.Atspi.CoordType.SCREEN)
    for _ in range(30):
        s.key("Tab")
        n = h.wait_until(lambda: focused(s), "an object with the focus after Tab", timeout=5)
        if "Total Revenue Obtained" in n.name:
            break
    else:
        raise AssertionError("Tab never reaches a revenue row")
    # In sight: above the link row under the panel's rows.
    link = s.control("Link Task Benefit Record").extents
    for i, account in enumerate(ACCOUNTS):
        if i:
            s.key("Down")
        def reached():
            f = focused(s)
            if not f or find_in(f.name, masked(account)) < 0:
                return None
            x, y, w, hgt = f.extents
            # (The list may glide there.)
            return f if "showing" in f.states and y >= win.y and y + hgt <= link[1] and w > 0 else None

        n = h.wait_until(reached, f"the row of account {i + 1} under the keyboard and in sight, not {focused(s)}",
                         timeout=5)
        if n.text is None or norm(n.text) != norm(n.name):
            raise AssertionError(f"the row of account {i + 1} has not its text in its text interface: {n.text!r}")


# -- press ---------------------------------------------------------------
def req(op, body=None):
    """A request to the operation `op` whose body holds `body`."""
    def pred(r):
        if r["path"].rstrip("/").split("/api/v1/power/")[-1].split("/public/api/")[-1] != op:
            return False
        if body is None:
            return True
        got = json.loads(r["body"]) if r["body"] else {}
        return all(got.get(k) == v for k, v in body.items())
    pred.what = f"a request {op} {body or ''}"
    return pred


PRESSES = [
    # screen, control, the request it sends (or None), what the tree shows after
    ("WorkItem", "Stop", req("update/recv/status", {"is_recv": False}), ("push button", "Start")),
    ("WorkItem", "Work Mode 3", req("switch/mode", {"type": 3}), None),
    ("WorkItem", "Switch Accounts", req("join/benefit/acc", {"address": ACCOUNTS[1]}), None),
    ("WorkItem", "Next GPU", None, ("progress bar|unknown", f"GPU temperature", GPUS[1]["temp"])),
    ("WorkItem", "Previous GPU", None, ("progress bar|unknown", f"GPU temperature", GPUS[0]["temp"])),
    ("WorkItem", "Dashboard", req("client/globalstatistics"), ("heading", "DASHBOARD")),
    ("Dashboard", "Workload Statistics", req("client/tasksperday"), ("heading", "DASHBOARD / WORKLOAD STATISTICS")),
    ("Dashboard", "Link Task Benefit Record", req("client/taskreward"),
     ("heading", "DASHBOARD / TASK BENEFIT STATISTICS")),
    ("TaskBenefitStatistics", "Back", req("client/globalstatistics"), ("heading", "DASHBOARD")),
    ("TaskBenefitStatistics", "Page 2", None, ("*", TASKS[10]["id"])),
    ("WorkItem", "Account Management", req("list/benefit/acc"), ("heading", "ACCOUNTS MANAGEMENT")),
    ("AccountManage", "Add A Profit Account", None, ("heading", "ADD A PROFIT ACCOUNTS")),
    ("AccountManage", "Account Details Profit Accounts 2", req("client/incomerecord", {"profit_acc": ACCOUNTS[1]}),
     ("heading", "ACCOUNTS MANAGEMENT / PROFIT ACCOUNT 1")),
    ("WorkItem", "Hardware Information", req("get/hardware/info"), ("heading", "HARDWARE INFORMATION")),
    ("HardwareInformation", "View All GPU Information", req("list/gpu/info"),
     ("heading", "HARDWARE INFORMATION / ALL GPU INFORMATION")),
    ("AllGPUInformation", "Back", req("get/hardware/info"), ("heading", "HARDWARE INFORMATION")),
    ("WorkItem", "System Settings", None, ("heading", "SYSTEM SETTING")),
    ("SystemSettings", "Done", "env.json", None),
    ("SystemSettings", "Work Item", req("get/running/state"), ("heading", "WORK ITEM")),
]


def press_checks(s, c):
    current = None
    for key, name, request, after in PRESSES:
        def one():
            nonlocal current
            if current != key:
                open_screen(s, key)
                current = key
            control = s.control(name)
            env_file = os.path.join(s.work, "home", "ovrin", "env.json")
            if request == "env.json":
                os.remove(env_file)
            before = len(s.requests())
            if not s.press(control):
                raise AssertionError("do_action returned false")
            current = None  # the press may have moved on
            if request == "env.json":
                h.wait_until(lambda: os.path.exists(env_file), "env.json written again", timeout=5)
                with open(env_file) as f:
                    saved = json.load(f)
                if saved["local_api"]["target"] != s.node:
                    raise AssertionError(f"env.json holds {saved}")
            elif request:
                s.wait_request(before, request, request.what, timeout=5)
            if after:
                roles, *rest = after
                if roles == "*":
                    s.find_one(f"{rest[0]!r} shown", lambda n: find_in(n.shown_text, rest[0]) >= 0, timeout=5)
                elif len(rest) == 1:
                    s.find_one(f"{roles} {rest[0]!r}", lambda n: n.role in roles.split("|")
                               and norm(n.name).lower() == rest[0].lower(), timeout=5)
                else:
                    s.find_one(f"{rest[0]} at {rest[1]}", lambda n: n.role in roles.split("|")
                               and norm(n.name).startswith(rest[0]) and find_in(n.name + " " + n.description,
                                                                                 fmt(rest[1])) >= 0
                               or (n.value and n.value[0] == rest[1] and norm(n.name) == rest[0]), timeout=5)

        c.attempt(f"Press on {name!r} ({key})", one)
    # A press on an inert control sends nothing and opens nothing.
    for key, name in [("AccountManage", "Withdraw"), ("SystemSettings", "Update")]:
        def inert():
            open_screen(s, key)
            control = s.find_one(name, lambda n: n.role == "push button" and n.name.startswith(name))
            before = len(s.requests())
            # Unavailable: it offers nothing to press, or pressing does nothing.
            if control.actions:
                s.press(control)
            # Something that does take effect, pressed after it, comes first.
            s.press(s.control("Work Item"))
            s.wait_request(before, req("get/running/state"), "the next screen's request", timeout=5)
            sent = [r["path"] for r in s.requests()[before:]]
            if any(not p.endswith(("get/running/state", "get/running/tp", "get/recv/status", "list/gpu/info",
                                   "get/hardware/info", "get/current/benefit", "list/benefit/acc",
                                   "client/totalreward")) for p in sent):
                raise AssertionError(f"requests after the inert press: {sent}")

        c.attempt(f"Press on the inert {name!r} does nothing", inert)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("--part", choices=["read", "press"], required=True)
    ap.add_argument("--screen", action="append", help="only these screens (read)")
    args = ap.parse_args()
    c = h.Checks()
    with h.Session(args.bin_dir, fixtures=FIX) as s:
        if args.part == "read":
            events = h.Events("object:property-change:accessible-value", "object:property-change:accessible-description")
            for key in args.screen or SCREENS:
                print(f"-- {key}", flush=True)
                events.take()
                if c.attempt(f"{key} opens", lambda: open_screen(s, key)):
                    quiet_opening(c, key, events.take())
                    read_checks(s, c, key)
                    if key == "WorkItem":
                        focused_gauge_checks(s, c, events)
                    if key == "Dashboard":
                        c.attempt("Dashboard: the keyboard reaches every account's revenue",
                                  lambda: revenue_by_keyboard(s))
        else:
            press_checks(s, c)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
