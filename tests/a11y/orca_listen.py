"""What the Orca screen reader says, step by step, for the real client: the
harness's session (Xvfb, private buses, the loopback simulator with the
known node of atspi_harness.fixtures()) with Orca running on its buses,
speech taken from Orca's debug log (no sound is made). A tool for listening,
not a test: Orca is not among CI's packages.

usage: orca_listen.py --bin-dir DIR STEP...
  a step is keys for xdotool ("Tab", "ctrl+4", "Down"), "press:NAME" or
  "focus:NAME" (the accessibility action of the object named NAME, or the
  focus given to it), "wait:SECONDS", or "mark:TEXT" (printed as it is).
Each step prints what Orca's log holds after it, once the log has been still
for a moment. Orca writes its log in bursts, so what a step made it say often
shows with the next step: end with "wait:1". Example, the Work Item's gauges
by Tab:
  orca_listen.py --bin-dir build/bin "focus:Next GPU" Tab Tab Tab Tab Tab Tab
"""

import argparse
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402

# Orca's echo of the keys pressed.
KEY_ECHO = {"tab", "shift", "control", "left control", "alt", "down", "up", "left", "right", "space", "home", "end"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("steps", nargs="*")
    args = ap.parse_args()
    if not shutil.which("orca"):
        print("SKIP: no orca")
        return h.SKIP
    with h.Session(args.bin_dir, fixtures=h.fixtures()) as s:
        log = os.path.join(s.work, "orca-debug.log")
        home = os.path.join(s.work, "orca-home")
        os.makedirs(os.path.join(home, "prefs"))
        s._spawn(["orca", "-u", os.path.join(home, "prefs"), "--debug-file", log, "-d", "braille", "-d",
                  "main-window", "-d", "splash-window"],
                 env={**s.env, "HOME": home, "GSETTINGS_BACKEND": "memory"}, name="orca")

        def read():
            try:
                with open(log, errors="replace") as f:
                    return f.read()
            except OSError:
                return ""

        def settle(still=1.5, limit=10):
            start = last = time.monotonic()
            size = len(read())
            while time.monotonic() - last < still and time.monotonic() - start < limit:
                time.sleep(0.1)
                if len(read()) != size:
                    size, last = len(read()), time.monotonic()

        h.wait_until(lambda: "activated" in read(), "Orca listening", timeout=30)
        settle()
        pos = len(read())
        for step in args.steps:
            if step.startswith("mark:"):
                print("==", step[5:], flush=True)
                continue
            if step.startswith("wait:"):
                time.sleep(float(step[5:]))
            elif step.startswith(("press:", "focus:")):
                kind, name = step.split(":", 1)
                node = s.find_one(name, lambda n, name=name: " ".join(n.name.split()) == name)
                (s.press if kind == "press" else s.focus)(node)
            else:
                s.key(*step.split())
            settle()
            text = read()
            said = [x for x in re.findall(r"SPEECH OUTPUT: '(.*?)'", text[pos:])
                    if x.strip() and x.strip().lower() not in KEY_ECHO]
            pos = len(text)
            print(f"[{step}]", " | ".join(said), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
