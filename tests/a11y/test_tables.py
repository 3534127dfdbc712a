"""The paged tables as a screen reader meets them: each one table with its
column headers and the page's rows and cells, every cell at its row and
column with the text drawn in it, the next page read after paging, and an
empty table that says so."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_harness as h  # noqa: E402

PAGE = 10


def gib(n):
    return str(int(n / 2**30 + 0.5))


def task_rows(s):
    worker = s.node_data("get/worker/info")["worker_acc"]
    rows = s.console_data("client/taskreward", {"worker_acc": worker})["data"]
    return [[r["time"], r["id"], r["type"], r["base_model"], str(r["workload"]), str(r["income"]), r["profit_acc"]]
            for r in rows]


def gpu_rows(s):
    return [[g["model"], gib(g["mem_total"]) + "G", g["status"]] for g in s.node_data("list/gpu/info")]


def income_rows(s):
    account = s.node_data("list/benefit/acc")[0]
    rows = s.console_data("client/incomerecord", {"profit_acc": account})["data"]
    return [[r["time"], r["type"], str(r["income"])] for r in rows]


# Screen, the keys or controls that lead there, the column titles, and the
# rows as drawn (None: the rows are not checked one by one).
TABLES = [
    ("Task Benefit Statistics", ["ctrl+2", "Link Task Benefit Record"],
     ["Time", "Task ID", "Type", "Base Model", "Workload", "Income", "Profit Account"], task_rows),
    ("Workload Statistics", ["ctrl+2", "Workload Statistics"],
     ["Date", "Run Time", "Global Workload", "Global Tasks", "My Workload", "My Tasks"], None),
    ("All GPU Information", ["ctrl+4", "View All GPU Information"], ["GPU", "GPU RAM", ""], gpu_rows),
    ("Account Detail", ["ctrl+3", "Account Details Profit Accounts 1"], ["Time", "Type", "Amount"], income_rows),
]


def open_screen(s, steps):
    for step in steps:
        if step.startswith("ctrl+"):
            s.key(step)
        else:
            s.activate_by_keyboard(s.control(step))


def the_table(s):
    return h.wait_until(lambda: [n for n in s.showing() if n.role == "table"], "a table")[0]


def check_page(s, table, titles, expected):
    """The table shows `expected` (rows of texts; None: only their count is
    known, `len` of the list given) under `titles`."""
    t = table.acc.get_table_iface()
    if t.get_n_columns() != len(titles):
        raise AssertionError(f"{t.get_n_columns()} columns, not {len(titles)}")
    # (Qt's bridge finds a column's header through the cell in its first
    # row: a table without rows names its headers among its children only.)
    if expected:
        headers = [t.get_column_header(c) for c in range(len(titles))]
    else:
        headers = [n.acc for n in s.tree(table.acc)[1:] if n.role == "table column header"]
    if [hd.get_name() if hd else None for hd in headers] != titles:
        raise AssertionError(f"column headers {[hd.get_name() if hd else None for hd in headers]}")
    if t.get_n_rows() != len(expected):
        raise AssertionError(f"{t.get_n_rows()} rows, not {len(expected)}")
    te = table.extents
    for r, row in enumerate(expected):
        for c in range(len(titles)):
            cell = t.get_accessible_at(r, c)
            if cell is None:
                raise AssertionError(f"no cell at row {r}, column {c}")
            i = cell.get_index_in_parent()
            where = (cell.get_role_name(), t.get_row_at_index(i), t.get_column_at_index(i), t.get_index_at(r, c))
            if where != ("table cell", r, c, i):
                raise AssertionError(f"the cell at ({r}, {c}) says {where}")
            if row is not None and cell.get_name() != row[c]:
                raise AssertionError(f"the cell at ({r}, {c}) reads {cell.get_name()!r}, not {row[c]!r}")
            e = cell.get_component_iface().get_extents(h.Atspi.CoordType.SCREEN)
            he = headers[c].get_component_iface().get_extents(h.Atspi.CoordType.SCREEN)
            if not (e.width > 0 and e.x == he.x and te[0] <= e.x and e.y + e.height <= te[1] + te[3] + 1):
                raise AssertionError(f"the cell at ({r}, {c}) lies at {(e.x, e.y, e.width, e.height)}, "
                                     f"its header at {he.x}, the table at {te}")


# Keys pressed in turn in a table of 7 columns showing 10 rows, and the cell
# under the keyboard after each.
CELL_WALK = [("Down", 1, 0), ("Right", 1, 1), ("End", 1, 6), ("Right", 1, 6), ("ctrl+End", 9, 6), ("Down", 9, 6),
             ("Up", 8, 6), ("Home", 8, 0), ("Left", 8, 0), ("ctrl+Home", 0, 0), ("Up", 0, 0)]


def cell_walk(s, rows):
    """The table takes the focus and the arrow keys move it from cell to
    cell: the screen reader is told which cell has it (a focus event from
    the cell, which knows its row and column) and reads its text."""
    s.press(s.control("Page 1"))
    h.wait_until(lambda: the_table(s).acc.get_table_iface().get_n_rows() == PAGE, "page 1 again")
    table = the_table(s)
    events = h.Events("object:state-changed:focused")
    s.focus(table)
    t = table.acc.get_table_iface()

    def focused_cell():
        cells = [n for n in s.tree(table.acc)[1:] if n.role == "table cell" and "focused" in n.states]
        if len(cells) != 1:
            return None
        i = cells[0].acc.get_index_in_parent()
        return (t.get_row_at_index(i), t.get_column_at_index(i), cells[0].name)

    def told():
        got = [e for e in events.take() if e[4] == 1]
        return got[-1][1:3] if got else None

    h.wait_until(lambda: focused_cell() == (0, 0, rows[0][0]), "the first cell under the keyboard")
    h.wait_until(lambda: told() == ("table cell", rows[0][0]), "a focus event from the first cell")
    for key, row, column in CELL_WALK:
        s.key(key)
        want = (row, column, rows[row][column])
        h.wait_until(lambda: focused_cell() == want, f"{key}: the cell {want} under the keyboard, not "
                     f"{focused_cell()}", timeout=5)
        last = told()
        if last is not None and last != ("table cell", rows[row][column]):
            raise AssertionError(f"{key}: the focus event came from {last}")
    s.key("Tab")
    h.wait_until(lambda: focused_cell() is None, "Tab to leave the table")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("--empty", action="store_true", help="only the table without rows")
    ap.add_argument("--sizes", action="store_true", help="only the page-size choice of a long table")
    args = ap.parse_args()
    if args.empty:
        return empty_table(args.bin_dir)
    if args.sizes:
        return page_sizes(args.bin_dir)
    c = h.Checks()
    with h.Session(args.bin_dir) as s:
        for screen, steps, titles, rows_of in TABLES:
            def first_page():
                open_screen(s, steps)
                table = the_table(s)
                rows = rows_of(s) if rows_of else None
                count = len(rows) if rows is not None else table.acc.get_table_iface().get_n_rows()
                if not 0 < count:
                    raise AssertionError("no rows to read")
                page = rows[:PAGE] if rows is not None else [None] * min(PAGE, count)
                h.wait_until(lambda: check_page(s, the_table(s), titles, page) is None, "the first page",
                             timeout=10)
                if rows is not None and len(rows) > PAGE:
                    s.activate_by_keyboard(s.control("Next Page"))
                    h.wait_until(lambda: check_page(s, the_table(s), titles, rows[PAGE:2 * PAGE]) is None,
                                 "the second page", timeout=10)

            c.attempt(f"{screen}: one table, its headers, rows and cells", first_page)
            if screen == TABLES[0][0]:
                c.attempt(f"{screen}: the keyboard moves from cell to cell", lambda: cell_walk(s, rows_of(s)))
    # The accessibility bus of this process stays the first one's: another
    # session runs in a process of its own.
    c.check(subprocess.run([sys.executable, "-B", os.path.abspath(__file__), "--bin-dir", args.bin_dir,
                            "--empty"]).returncode == 0, "the table without rows")
    c.check(subprocess.run([sys.executable, "-B", os.path.abspath(__file__), "--bin-dir", args.bin_dir,
                            "--sizes"]).returncode == 0, "the page-size choice")
    return c.finish()


def empty_table(bin_dir):
    """A table without rows: its headers, no cell, and the text drawn."""
    c = h.Checks()
    with h.Session(bin_dir, sim_args=["--fault", "client/taskreward=code500"]) as s:
        screen, steps, titles, _ = TABLES[0]

        def empty():
            open_screen(s, steps)
            table = the_table(s)
            check_page(s, table, titles, [])
            h.wait_until(lambda: [n.name for n in s.tree(table.acc)[1:] if n.role == "label"] == ["No data"],
                         "the text No data in the table")

        c.attempt(f"{screen} without rows", empty)
    return c.finish()



def page_sizes(bin_dir):
    """Above 50 rows the page size is a choice, worked from the keyboard."""
    rows = [{"time": f"2027-01-01 10:{i:02d}:00", "id": f"t{i}", "type": "Inference", "base_model": "m",
             "workload": i, "income": 0.5, "profit_acc": "0xabc"} for i in range(60)]
    c = h.Checks()
    with h.Session(bin_dir, fixtures={"client/taskreward": {"total": len(rows), "data": rows}}) as s:
        screen, steps, titles, rows_of = TABLES[0]

        def choose():
            open_screen(s, steps)
            h.wait_until(lambda: the_table(s).acc.get_table_iface().get_n_rows() == PAGE, "a page of 10 rows")
            choice = s.find_one("the page-size choice", lambda n: n.role == "combo box")
            if choice.name != "Page Size 10 / page":
                raise AssertionError(f"the choice is named {choice.name!r}")
            s.focus(choice)
            s.key("Down")
            expected = rows_of(s)[:20]
            h.wait_until(lambda: check_page(s, the_table(s), titles, expected) is None, "a page of 20 rows")

        c.attempt(f"{screen}: 20 rows a page, chosen from the keyboard", choose)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
