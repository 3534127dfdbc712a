"""The client on the accessibility bus: its window, the five side-menu
entries by name, and each main screen reached from the keyboard with its
heading in the tree."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402

# Side-menu entry, the keys that open its screen, the heading then shown.
ENTRIES = [
    ("Work Item", "ctrl+1", "WORK ITEM"),
    ("Dashboard", "ctrl+2", None),
    ("Account Management", "ctrl+3", "ACCOUNTS MANAGEMENT"),
    ("Hardware Information", "ctrl+4", None),
    ("System Settings", "ctrl+5", None),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    args = ap.parse_args()
    c = h.Checks()
    with h.Session(args.bin_dir) as s:
        c.check(s.window.get_name() == "ovrin-node-client", f"window named {s.window.get_name()!r}")
        for name, keys, heading in ENTRIES:
            c.attempt(f"side-menu entry {name!r}", lambda: s.control(name))
        # Backwards, so that every step changes the screen shown.
        for name, keys, heading in reversed(ENTRIES):
            def opened():
                s.key(keys)
                h.wait_until(lambda: s.find(lambda n: n.role == "heading", s.showing()), f"a heading after {keys}")
                if heading:
                    s.find_one(f"the heading {heading!r}", lambda n: n.role == "heading" and n.name == heading)

            c.attempt(f"{keys} opens {name}", opened)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
