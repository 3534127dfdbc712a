"""The menu bar, worked as a screen reader, a keyboard user and a mouse user
work it: every menu opens by its accessibility action, by F10 or Alt and the
arrow keys, and by a click on its title; its commands are listed with their
shortcuts and run; "Quit" quits. The log at start holds no QML warning."""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402

APP = "ovrin-node-client"
# Each menu in the bar's order, with its commands and their shortcuts.
MENUS = [
    (APP, [(f"Quit {APP}", "Ctrl+Q")]),
    ("File", [("Close Window", "Ctrl+W")]),
    ("Edit", [("Undo", "Ctrl+Z"), ("Redo", "Ctrl+Shift+Z"), ("Cut", "Ctrl+X"), ("Copy", "Ctrl+C"),
              ("Paste", "Ctrl+V"), ("Select All", "Ctrl+A")]),
    ("View", [("Toggle Full Screen", "F11")]),
    ("Window", [("Minimize", "Ctrl+M"), ("Zoom", ""), ("Close", "")]),
]
TITLES = [title for title, _ in MENUS]
# Keys pressed in turn, and the menu open after each (None: none is), with
# the command under the keyboard.
KEY_WALK = [
    ("F10", APP, f"Quit {APP}"),
    ("Right", "File", "Close Window"),
    ("Right", "Edit", "Undo"),
    ("Down", "Edit", "Redo"),
    ("Down", "Edit", "Cut"),  # past the separator
    ("Left", "File", "Close Window"),
    ("Left", APP, f"Quit {APP}"),
    ("Left", "Window", "Minimize"),  # round to the last
    ("Escape", None, None),
    ("alt", APP, f"Quit {APP}"),
    ("Right", "File", "Close Window"),
    ("alt", None, None),
    ("F10", APP, f"Quit {APP}"),
    ("F10", None, None),
]


def open_menus(s):
    """The menus that are open: title -> [(command, shortcut)]."""
    out = {}
    for n in s.showing():
        if n.role == "popup menu":
            out[n.name] = [(c.name, c.description) for c in s.tree(n.acc)[1:] if c.role == "menu item"]
    return out


def focused_command(s):
    hits = [n for n in s.showing() if n.role == "menu item" and "focused" in n.states]
    return hits[0].name if hits else None


def expect_open(s, title, command=None):
    def ok():
        menus = open_menus(s)
        if title is None:
            return not menus
        return list(menus) == [title] and (command is None or focused_command(s) == command)

    h.wait_until(ok, f"menu {title!r} open alone" + (f" with {command!r} under the keyboard" if command else ""),
                 timeout=5)


def titles(s):
    bars = s.find(lambda n: n.role == "menu bar", s.showing())
    if len(bars) != 1:
        raise AssertionError(f"{len(bars)} menu bars")
    return {n.name: n for n in s.tree(bars[0].acc)[1:] if n.role == "menu item"}


def click(s, node):
    x, y, w, hgt = node.extents
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + hgt // 2), "click", "1"], env=s.env,
                   check=True)


def hover(s, node):
    x, y, w, hgt = node.extents
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + hgt // 2)], env=s.env, check=True)


def command(s, name):
    return s.find_one(f"the command {name!r}", lambda n: n.role == "menu item" and n.name == name)


def window_size(s):
    e = s.window.get_component_iface().get_extents(h.Atspi.CoordType.SCREEN)
    return (e.width, e.height)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    args = ap.parse_args()
    c = h.Checks()
    with h.Session(args.bin_dir) as s:
        log = s.client_log()
        c.check(not re.search(r"^(qrc:|file:).*|QML |Cannot instantiate", log, re.M),
                f"a clean log at start, not {[l for l in log.splitlines() if 'qrc:' in l or 'QML' in l]}")
        c.check(list(titles(s)) == TITLES, f"the bar's titles {list(titles(s))}")

        # The accessibility action opens each menu, which lists its
        # commands with their shortcuts; the action again closes it.
        for title, commands in MENUS:
            def by_action():
                s.press(titles(s)[title])
                expect_open(s, title)
                got = open_menus(s)[title]
                if got != commands:
                    raise AssertionError(f"{title!r} lists {got}")
                s.press(titles(s)[title])
                expect_open(s, None)

            c.attempt(f"Press opens and closes {title!r}", by_action)

        # The keyboard: F10 or Alt, then the arrows, Escape.
        s.key("Escape")
        for keys, title, under in KEY_WALK:
            if not c.attempt(f"{keys} shows {title!r} with {under!r}",
                             lambda: (s.key(keys), expect_open(s, title, under))):
                s.key("Escape")

        # The mouse: a click on a title opens its menu, the pointer on the
        # next title moves the open menu there, a click on the open title
        # closes it; a click on a command runs it.
        def by_mouse():
            click(s, titles(s)["File"])
            expect_open(s, "File")
            hover(s, titles(s)["Edit"])
            expect_open(s, "Edit")
            click(s, titles(s)["Edit"])
            expect_open(s, None)

        c.attempt("the mouse opens, moves and closes the menus", by_mouse)

        def zoom_by_mouse():
            before = window_size(s)
            click(s, titles(s)["Window"])
            expect_open(s, "Window")
            click(s, command(s, "Zoom"))
            expect_open(s, None)
            h.wait_until(lambda: window_size(s) != before, f"the window to leave {before} on Zoom")

        c.attempt("Window > Zoom by mouse changes the window", zoom_by_mouse)

        # An Edit command works on the field that had the focus before the
        # menu took it.
        def select_all_by_keyboard():
            s.key("ctrl+5")
            field = s.find_one("the Node URL field", lambda n: n.role in ("text", "entry") and bool(n.text))
            s.focus(field)
            s.key("alt", "Right", "Right")
            expect_open(s, "Edit", "Undo")
            for _ in range(5):
                s.key("Down")
            expect_open(s, "Edit", "Select All")
            s.key("Return")
            expect_open(s, None)
            ti = field.acc.get_text_iface()

            def selected():
                if ti.get_n_selections() != 1:
                    return False
                r = ti.get_selection(0)
                return (r.start_offset, r.end_offset) == (0, ti.get_character_count())

            h.wait_until(selected, "the whole field selected")

        c.attempt("Edit > Select All by keyboard selects the focused field", select_all_by_keyboard)

        log = s.client_log()
        c.check(not re.search(r"^(qrc:|file:).*|QML |Cannot instantiate", log, re.M),
                f"no QML warning after all that, not {[l for l in log.splitlines() if 'qrc:' in l or 'QML' in l]}")

        # Quit, through the accessibility action.
        def quit_by_action():
            s.press(titles(s)[APP])
            expect_open(s, APP)
            s.press(command(s, f"Quit {APP}"))
            h.wait_until(lambda: s.client.poll() is not None, "the client to end")
            if s.client.returncode != 0:
                raise AssertionError(f"the client ended with {s.client.returncode}")

        c.attempt(f"Quit {APP} quits", quit_by_action)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
