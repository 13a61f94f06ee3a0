#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the user waits for, measured on the real program: the talvane binary on a real X server
(Xvfb), driven with synthetic input (XTest), every time taken from the input (or from exec) to the
first pixels the program paints afterwards (XDamage on the root window, which reports the drawing
of every window). Floors are measured the same way in the same run, interleaved with the
measurements they are compared with.

Usage: user_bench.py <talvane> <bare window program> <generator> <data folder> <results file>
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import damage, xtest

TALVANE, BARE, GENERATOR, DATA, RESULTS = (os.path.abspath(a) for a in sys.argv[1:6])
SIZES = [int(n) for n in os.environ.get("TALVANE_BENCH_SIZES", "0 1000 10000 100000 1000000").split()]
RUNS = int(os.environ.get("TALVANE_BENCH_RUNS", "11"))  # start-up runs per program (medians)
REPEATS = 21       # moves and saves per session (medians)
SAVES_FOR_MEMORY = 1000
# Which parts to measure (all by default): "startup sessions transfer added-export import trend
# backup ending analytes extras sheets".
PARTS = os.environ.get("TALVANE_BENCH_PARTS", "startup sessions transfer added-export import trend "
                       "backup ending analytes extras sheets").split()
EXTRAS = 20        # added analytes of the "extras" part
TREND_ROUNDS = 5   # rounds of the trend part (each: saves without and with the chart open)
ANALYTES_ROUNDS = 5  # rounds of the analytes part (each: the window on both files)
ANALYTES_ADDED = 500  # added analytes of the measured file: the most the program allows
PASSWORD, LOGIN_ID = "123456", "74"  # what the generator registers
SHEETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "sheets")
SHEET_ROUNDS = 5   # rounds of the sheets part (each: every sheet read, then its floor)


def tw(twips):
    """Twips to pixels, as the program lays out its windows."""
    return (twips + 7) // 15


class Server:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "2560x1600x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.d = xdisplay.Display(self.name)
        self.d.damage_query_version()
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.damage = self.root.damage_create(damage.DamageReportRawRectangles)
        self.d.sync()
        self.drain()

    def close(self):
        self.d.close()
        self.xvfb.terminate()
        self.xvfb.wait()

    def drain(self):
        while self.d.pending_events():
            self.d.next_event()

    def wait(self, accept, timeout=60):
        """Events until accept(event) returns something; returns (value, time of the event)."""
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            if not self.d.pending_events():
                time.sleep(0.0002)
                continue
            event = self.d.next_event()
            now = time.perf_counter()
            value = accept(event)
            if value is not None:
                return value, now
        raise TimeoutError("no such event")

    def painted(self, area=None, min_size=4, timeout=60):
        """Time of the first drawing (of at least min_size pixels each way) inside area."""
        def accept(event):
            if event.type != self.d.extension_event.DamageNotify:
                return None
            r = event.area
            if r.width < min_size or r.height < min_size:
                return None  # a text cursor blinking
            if area:
                x, y, w, h = area
                if r.x + r.width <= x or r.x >= x + w or r.y + r.height <= y or r.y >= y + h:
                    return None
            return True
        return self.wait(accept, timeout)[1]

    def mapped(self, timeout=60):
        """The next top-level window mapped, with its time."""
        def accept(event):
            if event.type == X.MapNotify and not event.override:
                return event.window
            return None
        return self.wait(accept, timeout)

    def geometry(self, window):
        g = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, g.width, g.height

    # Input. Each returns the time just before the decisive event was sent.
    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()

    def click(self, x, y):
        self.move(x, y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        self.d.sync()
        time.sleep(0.01)
        self.drain()
        start = time.perf_counter()
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        return start

    def close_window(self, window):
        """What a title bar's close box does: WM_DELETE_WINDOW."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.d.sync()

    def double_click(self, x, y):
        """A double click; Qt acts on the second press, so the time is taken just before it."""
        self.move(x, y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        time.sleep(0.03)
        self.drain()
        start = time.perf_counter()
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        return start

    # Keys whose keysym is not named by the character itself.
    KEYSYM_NAMES = {".": "period", "-": "minus", "/": "slash", ",": "comma", " ": "space"}

    def key(self, name, modifiers=()):
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.d.keysym_to_keycode(XK.string_to_keysym(self.KEYSYM_NAMES.get(name, name)))
        if not code:
            raise ValueError(f"no key for {name!r}")
        for c in codes:
            xtest.fake_input(self.d, X.KeyPress, c)
        self.d.sync()
        self.drain()
        start = time.perf_counter()
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)
        self.d.sync()
        return start

    def type(self, text):
        for ch in text:
            self.key(ch)
        time.sleep(0.05)

    def settle(self, seconds=0.3):
        time.sleep(seconds)
        self.drain()


def start_program(server, argv, cwd):
    """Runs argv; returns (process, ms from exec to its first painted pixels, its window)."""
    server.drain()
    start = time.perf_counter()
    process = subprocess.Popen(argv, cwd=cwd, env=server.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    window, _ = server.mapped()
    painted = server.painted(server.geometry(window), min_size=16)
    return process, (painted - start) * 1000, window


def stop(process):
    process.kill()
    process.wait()


def peak_rss_mb(process, field="VmHWM"):
    with open(f"/proc/{process.pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def database(n, extras=0):
    """A fresh copy of the generated file of n records (measurements add rows to it), with
    `extras` added analytes holding a value in every record, as the program leaves it after its
    first open: a file generated by an earlier version gets what the program adds to such a file
    (the index by date, the tables of added analytes) here, not in the first measurement."""
    source = os.path.join(DATA, f"x{extras}-{n}" if extras else str(n))
    if not os.path.exists(os.path.join(source, "blood.mdb")):
        subprocess.run([GENERATOR, "generate", source, str(n), str(extras)], check=True,
                       stdout=subprocess.DEVNULL)
    folder = tempfile.mkdtemp(prefix=f"talvane-bench-{n}-")
    subprocess.run(["cp", "--reflink=auto", os.path.join(source, "blood.mdb"), folder], check=True)
    subprocess.run([GENERATOR, "open-database", folder], check=True, stdout=subprocess.DEVNULL)
    return folder


def log_in(server, login):
    """Logs in through the login window; returns the main window and ms from "Enter" to its
    first pixels."""
    lx, ly, lw, lh = server.geometry(login)
    frame = lambda left, top, width, height: (lx + tw(240 + left + width // 2), ly + tw(240 + top + height // 2))
    server.settle()
    server.click(*frame(120, 2040, 4815, 615))      # 確認
    server.settle()
    server.click(*frame(1800, 1200, 2655, 270))     # password
    server.type(PASSWORD)
    server.click(*frame(1800, 1680, 2655, 270))     # ID
    server.type(LOGIN_ID)
    server.settle()
    start = server.key("Return")
    main, _ = server.mapped()
    painted = server.painted(server.geometry(main), min_size=16)
    return main, (painted - start) * 1000


TOOLBAR = {1: 33, 2: 94, 6: 230}  # 追加, 保存, データ表示: x from the window's left


def record_area(main_area, menu):
    """The record's part of the main window (date, navigation bar, values) without the toolbar:
    where "追加" and "保存" show their result, never the toolbar button that was pressed."""
    mx, my, _, _ = main_area
    return mx + tw(120), my + menu + tw(1440), tw(8175), tw(2040 + 5655 - 1440)


def add_and_save(server, main_area, menu, value=None):
    """"追加" then "保存" of a new record (with a date and `value` typed into the first box, WBC,
    when given); returns the ms of each to the record's first pixels."""
    mx, my, mw, mh = main_area
    record = record_area(main_area, menu)
    start = server.click(mx + TOOLBAR[1], my + menu + 27)   # 追加
    add = (server.painted(record) - start) * 1000
    server.settle(0.02)
    if value is not None:
        # A date first, through the "Deta" button and the date window's "Input" (its own date,
        # 2001/01/01): a new record without one is left out of the chart, not drawn.
        server.click(mx + tw(120 + 2880 + 855 // 2), my + menu + tw(1440 + 240 + 255 // 2))
        dates, _ = server.mapped()
        server.painted(server.geometry(dates), min_size=16)
        dx, dy, _, _ = server.geometry(dates)
        server.click(dx + tw(1440 + 1695 // 2), dy + tw(1200 + 255 // 2))
        server.settle(0.2)
        server.click(mx + tw(120 + 1080 + 1335 // 2), my + menu + tw(2040 + 360 + 135))  # WBC box
        server.type(value)
        server.settle(0.05)
    start = server.click(mx + TOOLBAR[2], my + menu + 27)   # 保存
    save = (server.painted(record) - start) * 1000
    server.settle(0.02)
    return add, save


def analyte_label(main_area, menu, number):
    """Where the label of analyte `number` (2 and up) is."""
    mx, my, _, _ = main_area
    return mx + tw(120 + 500), my + menu + tw(2040 + 360 + 240 * (number - 2) + 135)


def session(server, n, memory_saves=0):
    """One user session on n records: log in, move, add and save, open the grid, jump."""
    folder = database(n)
    result = {}
    process, _, login = start_program(server, [TALVANE], folder)
    try:
        main, result["enter"] = log_in(server, login)
        server.settle(0.5)
        mx, my, mw, mh = server.geometry(main)
        menu = mh - tw(8130)
        # A move shows in the values group below the navigation bar (whose buttons repaint
        # first, on their release).
        values = (mx + tw(120), my + menu + tw(1560 + 525) + 1, tw(8175), tw(2040 + 5655 - 1560 - 525) - 1)

        if n > 0:
            moves = []
            for i in range(REPEATS):
                # The navigation bar's next and previous buttons, by turns.
                x = mx + tw(3960) + (21 * 3 + 38 if i % 2 == 0 else 21 + 10)
                start = server.click(x, my + menu + tw(1560) + tw(525) // 2)
                moves.append((server.painted(values) - start) * 1000)
                server.settle(0.05)
            result["move"] = statistics.median(moves)

        toolbar = TOOLBAR
        saves, adds = [], []
        cycles = max(REPEATS, memory_saves)
        for i in range(cycles):
            add, save = add_and_save(server, (mx, my, mw, mh), menu)
            adds.append(add)
            saves.append(save)
            if i == REPEATS - 1:
                result["rss_after_first_saves"] = peak_rss_mb(process, "VmRSS")
        result["add"] = statistics.median(adds[:REPEATS])
        result["save"] = statistics.median(saves[:REPEATS])
        if memory_saves:
            result["save_late"] = statistics.median(saves[-REPEATS:])
            result["rss_after_all_saves"] = peak_rss_mb(process, "VmRSS")

        if n > 0:
            # The trend chart: opened by double-clicking the WBC label, then switched to RBC by
            # double-clicking its label; each timed to the chart window's first pixels.
            def label(number):
                return analyte_label((mx, my, mw, mh), menu, number)
            start = server.double_click(*label(2))
            trend, _ = server.mapped()
            result["trend_open"] = (server.painted(server.geometry(trend), min_size=16) - start) * 1000
            server.settle(0.5)
            switches = []
            for number in (3, 2, 3, 2, 3):
                start = server.double_click(*label(number))
                switches.append((server.painted(server.geometry(trend), min_size=16) - start) * 1000)
                server.settle(0.3)
            result["trend_switch"] = statistics.median(switches)
            result["rss_with_trend"] = peak_rss_mb(process, "VmRSS")
            server.close_window(trend)  # the grid opens where it might lie (no window manager)
            server.settle()

            server.click(mx + tw(120 + 6840 + 150), my + menu + tw(960 + 240 + 90))  # 全登録表示
            server.settle()
            start = server.click(mx + toolbar[6], my + menu + 27)   # データ表示
            grid, _ = server.mapped()
            result["grid_open"] = (server.painted(server.geometry(grid), min_size=16) - start) * 1000
            server.settle(0.5)
            server.d.set_input_focus(grid, X.RevertToParent, X.CurrentTime)
            gx, gy, gw, gh = server.geometry(grid)
            server.click(gx + gw // 2, gy + gh // 2)  # a cell: the grid has the keyboard
            server.settle()
            start = server.key("End", modifiers=("Control_L",))
            result["grid_jump"] = (server.painted((gx, gy, gw, gh)) - start) * 1000
        result["peak_rss"] = peak_rss_mb(process)
    finally:
        stop(process)
        shutil.rmtree(folder, ignore_errors=True)
    return result


def timed(argv, **kwargs):
    """Wall-clock milliseconds of one process, from its start to its end."""
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=kwargs.pop("stdout", subprocess.DEVNULL), **kwargs)
    return (time.perf_counter() - start) * 1000


def startup_rows(server, row):
    """Start to the painted login window, against a window painting one line of Japanese text in
    the same font, interleaved."""
    folder = database(1000)
    login, floor = [], []
    for i in range(RUNS + 1):
        p, ms, _ = start_program(server, [BARE, "text", "stay"], folder)
        stop(p)
        if i:
            floor.append(ms)
        p, ms, _ = start_program(server, [TALVANE], folder)
        stop(p)
        if i:
            login.append(ms)
    shutil.rmtree(folder, ignore_errors=True)
    login_ms, floor_ms = statistics.median(login), statistics.median(floor)
    row("start to login window painted", login_ms, floor_ms, "ms", "<= 1.1x", login_ms <= 1.1 * floor_ms)


def transfer_rows(row, runs=3):
    """CSV export and import at the largest size against the sqlite3 shell's own CSV export and
    import of the same table, interleaved, each timed from process start to end. The program's
    side runs the code that the "データ" menu runs on its worker thread (the window adds only its
    progress dialog); each import goes into a fresh empty database made by the program."""
    n = max(SIZES)
    folder, empty = database(n), database(0)
    source = os.path.join(folder, "blood.mdb")
    ours_csv, shell_csv = os.path.join(folder, "ours.csv"), os.path.join(folder, "shell.csv")
    target = os.path.join(folder, "target.mdb")
    result = {"ours_export": [], "shell_export": [], "ours_import": [], "shell_import": []}
    try:
        for _ in range(runs):
            result["ours_export"].append(timed([GENERATOR, "export-csv", source, ours_csv]))
            with open(shell_csv, "w") as out:
                result["shell_export"].append(
                    timed(["sqlite3", "-csv", "-header", source, "SELECT * FROM Blood"], stdout=out))
            for side, csv in (("ours", ours_csv), ("shell", shell_csv)):
                for leftover in (target, target + "-wal", target + "-shm"):
                    if os.path.exists(leftover):
                        os.remove(leftover)
                shutil.copy(os.path.join(empty, "blood.mdb"), target)
                argv = ([GENERATOR, "import-csv", target, csv] if side == "ours" else
                        ["sqlite3", target, f".import --csv --skip 1 {csv} Blood"])
                result[f"{side}_import"].append(timed(argv))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(empty, ignore_errors=True)
    med = {key: statistics.median(values) for key, values in result.items()}
    row(f"CSV export (floor: sqlite3 shell .mode csv), N = {n}", med["ours_export"],
        med["shell_export"], "ms", "<= 2x", med["ours_export"] <= 2 * med["shell_export"])
    row(f"CSV import into an empty database (floor: sqlite3 shell .import), N = {n}",
        med["ours_import"], med["shell_import"], "ms", "<= 2x",
        med["ours_import"] <= 2 * med["shell_import"])


def added_export_rows(row, added=20):
    """CSV export of the largest database with `added` analytes added (each a column of "Blood"
    holding a value in every record), against the sqlite3 shell writing the same columns
    (`sqlite3 -csv -header`), interleaved, at least five rounds; minimum and median."""
    n, runs = max(SIZES), max(RUNS, 5)
    folder = database(n)
    source = os.path.join(folder, "blood.mdb")
    codes = [f"user-{i}" for i in range(1, added + 1)]
    setup = ["CREATE TABLE IF NOT EXISTS analytes (code TEXT PRIMARY KEY NOT NULL, caption TEXT "
             "NOT NULL, name TEXT NOT NULL DEFAULT '', unit TEXT NOT NULL DEFAULT '', decimals "
             "INTEGER NOT NULL DEFAULT 1, position INTEGER NOT NULL, hidden INTEGER NOT NULL "
             "DEFAULT 0)"]
    for i, code in enumerate(codes, 1):
        setup.append(f'ALTER TABLE Blood ADD COLUMN "{code}" TEXT')
        setup.append(f"INSERT INTO analytes (code, caption, position) VALUES ('{code}', "
                     f"'A{i}', {i})")
    setup.append("UPDATE Blood SET " + ", ".join(
        f'"{code}" = printf(\'%.1f\', (rowid % 97) / 10.0 + {i})' for i, code in enumerate(codes)))
    subprocess.run(["sqlite3", source, "BEGIN; " + "; ".join(setup) + "; COMMIT;"], check=True)
    ours_csv, shell_csv = os.path.join(folder, "ours.csv"), os.path.join(folder, "shell.csv")
    ours, shell = [], []
    try:
        for i in range(runs):
            for side in (("ours", "shell") if i % 2 == 0 else ("shell", "ours")):
                if side == "ours":
                    ours.append(timed([GENERATOR, "export-csv", source, ours_csv]))
                else:
                    with open(shell_csv, "w") as out:
                        shell.append(timed(["sqlite3", "-csv", "-header", source,
                                            "SELECT * FROM Blood"], stdout=out))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"added-export: ours min {min(ours):.0f} ms, shell min {min(shell):.0f} ms",
          file=sys.stderr)
    med_ours, med_shell = statistics.median(ours), statistics.median(shell)
    row(f"CSV export with {added} added analytes (floor: sqlite3 -csv -header), N = {n}",
        med_ours, med_shell, "ms", "<= 2x", med_ours <= 2 * med_shell)


def measured(argv):
    """Wall-clock milliseconds, peak resident memory (MB) and output of one process."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], check=True, capture_output=True,
                          text=True)
    ms = (time.perf_counter() - start) * 1000
    return ms, int(done.stderr.strip().splitlines()[-1]) / 1024, done.stdout


def import_rows(row):
    """CSV import into the database of the largest size, each side on a fresh copy of the same
    file, interleaved: 1,000 rows (the records of the 1,000-record database) against the sqlite3
    shell's .import of the same file; the time to the question about records stored already when
    the largest database's own export is imported again, and the peak memory of that and of
    importing the same file into an empty database, against the shell's .import of it. The
    program's side runs the code that the "データ" menu runs on its worker thread. The database
    both sides import into is the one the program has opened once, as the windows do before the
    menu can be used (database()). That first open of a file of an earlier version, which adds
    the index by date, is timed on a copy without it, against opening the file once more."""
    n, runs = max(SIZES), max(RUNS, 5)
    big, small, empty = database(n), database(1000), database(0)
    work = tempfile.mkdtemp(prefix="talvane-bench-import-")
    small_csv, big_csv = os.path.join(work, "small.csv"), os.path.join(work, "big.csv")
    target = os.path.join(work, "target", "blood.mdb")
    os.mkdir(os.path.dirname(target))
    prepared = os.path.join(work, "prepared.mdb")
    shell = lambda db, csv: ["sqlite3", db, f".import --csv --skip 1 {csv} Blood"]
    ours = lambda mode, db, csv: [GENERATOR, mode, db, csv]

    def fresh(db):
        for leftover in (target, target + "-wal", target + "-shm"):
            if os.path.exists(leftover):
                os.remove(leftover)
        subprocess.run(["cp", "--reflink=auto", db, target], check=True)
        return target

    r = {key: [] for key in ("upgrade", "reopen", "ours_small", "shell_small", "question",
                             "question_mb", "shell_big", "shell_big_mb", "ours_big_mb")}
    try:
        for db, csv in ((os.path.join(small, "blood.mdb"), small_csv),
                        (os.path.join(big, "blood.mdb"), big_csv)):
            subprocess.run(ours("export-csv", db, csv), check=True, stdout=subprocess.DEVNULL)
        opened = os.path.join(big, "blood.mdb")
        subprocess.run(["sqlite3", opened, "PRAGMA wal_checkpoint(TRUNCATE)"], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copy(opened, prepared)
        for i in range(runs):
            fresh(prepared)
            subprocess.run(["sqlite3", target, "DROP INDEX Blood_date"], check=True)
            folder = os.path.dirname(target)
            r["upgrade"].append(timed([GENERATOR, "open-database", folder]))
            r["reopen"].append(timed([GENERATOR, "open-database", folder]))
        for i in range(runs):
            for side in (("ours", "shell") if i % 2 == 0 else ("shell", "ours")):
                argv = (ours("import-csv", fresh(prepared), small_csv) if side == "ours" else
                        shell(fresh(prepared), small_csv))
                r[f"{side}_small"].append(timed(argv))
            _, mb, out = measured(ours("examine-csv", fresh(prepared), big_csv))
            r["question"].append(float(out.split()[2]))
            r["question_mb"].append(mb)
            ms, mb, _ = measured(shell(fresh(os.path.join(empty, "blood.mdb")), big_csv))
            r["shell_big"].append(ms)
            r["shell_big_mb"].append(mb)
            _, mb, _ = measured(ours("import-csv", fresh(os.path.join(empty, "blood.mdb")), big_csv))
            r["ours_big_mb"].append(mb)
    finally:
        for folder in (work, big, small, empty):
            shutil.rmtree(folder, ignore_errors=True)
    med = {key: statistics.median(values) for key, values in r.items()}
    low = {key: min(values) for key, values in r.items()}
    print(f"import: minimums {low}", flush=True)
    row(f"first open of a file without the index by date (floor: opening it again), N = {n}",
        med["upgrade"], med["reopen"], "ms", "-", None)
    row(f"CSV import of 1,000 rows into N = {n} (floor: sqlite3 shell .import)",
        med["ours_small"], med["shell_small"], "ms", "<= 2x",
        med["ours_small"] <= 2 * med["shell_small"])
    row(f"CSV import of the {n} records again, time to the question (floor: sqlite3 shell "
        f".import of the file into an empty database)", med["question"], med["shell_big"], "ms",
        "-", None)
    row(f"CSV import of the {n} records again, peak memory at the question (floor: sqlite3 "
        f"shell .import into an empty database)", med["question_mb"], med["shell_big_mb"], "MB",
        "-", None)
    row(f"CSV import of {n} records into an empty database, peak memory (floor: sqlite3 shell "
        f".import)", med["ours_big_mb"], med["shell_big_mb"], "MB", "-", None)


def ending(server, n, change):
    """One session on n records that ends through the exit question: with `change`, a new record
    is saved first, so the program makes its automatic backup at the end. Returns the ms from the
    moment its last window is unmapped to the end of the process."""
    folder = database(n)
    process, _, login = start_program(server, [TALVANE], folder)
    try:
        main, _ = log_in(server, login)
        server.settle(0.5)
        mx, my, mw, mh = server.geometry(main)
        menu = mh - tw(8130)
        if change:
            add_and_save(server, (mx, my, mw, mh), menu)
            server.settle(0.1)
        server.close_window(main)
        question, _ = server.mapped()
        server.painted(server.geometry(question), min_size=16)
        server.settle(0.3)
        server.d.set_input_focus(question, X.RevertToParent, X.CurrentTime)
        server.key("Return")  # 閉じる
        _, closed = server.wait(lambda event: True if event.type in (X.UnmapNotify, X.DestroyNotify)
                                and event.window == question else None)
        process.wait(timeout=300)
        return (time.perf_counter() - closed) * 1000
    finally:
        stop(process)
        shutil.rmtree(folder, ignore_errors=True)


def ending_rows(server, row, runs=max(5, RUNS)):
    """How long the program stays alive after its windows close, at the largest size: after a
    change (an automatic backup is due) against the same session without one, interleaved. The
    time runs to the end of the process, so it includes Qt's own teardown on both sides."""
    n = max(SIZES)
    result = {True: [], False: []}
    for _ in range(runs):
        for change in (False, True):
            result[change].append(ending(server, n, change))
    changed, unchanged = statistics.median(result[True]), statistics.median(result[False])
    row(f"alive after the windows close with an automatic backup due (floor: none due), N = {n}, "
        f"median of {runs}", changed, unchanged, "ms", "-", None)
    row(f"alive after the windows close, N = {n}, fastest of {runs}", min(result[True]),
        min(result[False]), "ms", "-", None)


def backup_rows(row, runs=max(5, RUNS)):
    """The checked backup at the largest size against the sqlite3 shell's ".backup" of the same
    file followed by one read of its copy (what a check by reading the copy back costs at least),
    interleaved, each timed from process start to end. The program's side runs the code that the
    "データ" menu's backup and the automatic backup at the end of the program run."""
    n = max(SIZES)
    folder = database(n)
    source = os.path.join(folder, "blood.mdb")
    ours, shell_copy = os.path.join(folder, "backup"), os.path.join(folder, "shell.mdb")
    result = {"ours": [], "inside": [], "floor": []}

    def floor():
        start = time.perf_counter()
        subprocess.run(["sqlite3", source, f'.backup "{shell_copy}"'], check=True)
        subprocess.run(["cat", shell_copy], check=True, stdout=subprocess.DEVNULL)
        return (time.perf_counter() - start) * 1000

    try:
        for _ in range(runs):
            shutil.rmtree(ours, ignore_errors=True)
            start = time.perf_counter()
            done = subprocess.run([GENERATOR, "backup", source, ours], check=True,
                                  capture_output=True, text=True)
            result["ours"].append((time.perf_counter() - start) * 1000)
            result["inside"].append(float(done.stdout.split()[0]))
            if os.path.exists(shell_copy):
                os.remove(shell_copy)
            result["floor"].append(floor())
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    ours_ms, floor_ms = statistics.median(result["ours"]), statistics.median(result["floor"])
    row(f"checked backup (floor: sqlite3 shell .backup, then the copy read once), N = {n}, "
        f"median of {runs}", ours_ms, floor_ms, "ms", "<= 1.5x", ours_ms <= 1.5 * floor_ms)
    row(f"checked backup, N = {n}, fastest of {runs}", min(result["ours"]), min(result["floor"]),
        "ms", "-", None)
    # What the user waits for in the program: the backup itself, without the start of the bench's
    # process (which loads every library of the program) that the floor's shell does not have.
    inside = statistics.median(result["inside"])
    row(f"checked backup without the bench process's start (floor: sqlite3 shell .backup, then "
        f"the copy read once), N = {n}, median of {runs}", inside, floor_ms, "ms", "-", None)


def session_rows(server, row):
    """Two sessions per size, interleaved, and the trend chart's floor."""
    # One session per size, twice, interleaved (small, large, small, large, ...).
    results = {n: [] for n in SIZES}
    for round_ in range(2):
        for n in SIZES:
            memory = SAVES_FOR_MEMORY if round_ == 0 and n in (1000, max(SIZES)) else 0
            results[n].append(session(server, n, memory))
    med = lambda n, key: statistics.median(r[key] for r in results[n] if key in r)

    for n in SIZES:
        row(f'"Enter" to main window painted, N = {n}', med(n, "enter"), med(0, "enter") if n else 0,
            "ms", "<= 1.2x" if n == 1000000 else "-",
            med(n, "enter") <= 1.2 * med(0, "enter") if n == 1000000 else None)
    for n in SIZES:
        row(f'"追加", N = {n}', med(n, "add"), 0, "ms", "-", None)
    for n in SIZES:
        floor_save = med(1000, "save") if n == max(SIZES) and n > 1000 and 1000 in SIZES else 0
        row(f'"保存" of a new record, N = {n}', med(n, "save"), floor_save, "ms",
            "<= 1.5x" if floor_save else "-",
            med(n, "save") <= 1.5 * floor_save if floor_save else None)
    for n in sorted({1000, max(SIZES)} & set(SIZES)):
        first = med(n, "rss_after_first_saves")
        last = med(n, "rss_after_all_saves")
        row(f"resident memory after {SAVES_FOR_MEMORY} saves (floor: after {REPEATS}), N = {n}",
            last, first, "MB", "flat (<= +2 MB)", last - first <= 2)
    for n in SIZES[1:]:
        row(f"move with its repaint, N = {n}", med(n, "move"), 0, "ms", "<= 16 ms", med(n, "move") <= 16)
    for n in SIZES[1:]:
        row(f"grid open to painted, N = {n}", med(n, "grid_open"), 0, "ms",
            "<= 100 ms" if n == 1000000 else "-", med(n, "grid_open") <= 100 if n == 1000000 else None)
    for n in SIZES[1:]:
        row(f"grid jump to the end, N = {n}", med(n, "grid_jump"), 0, "ms",
            "<= 50 ms" if n == 1000000 else "-", med(n, "grid_jump") <= 50 if n == 1000000 else None)
    for n in SIZES[1:]:
        # The floor: the sqlite3 shell reading the date and WBC of every row, from its start to
        # its end, its output thrown away.
        folder = database(n)
        floor = statistics.median(timed(["sqlite3", os.path.join(folder, "blood.mdb"),
                                         "select date, wbc from Blood"]) for _ in range(5))
        shutil.rmtree(folder, ignore_errors=True)
        big = n == max(SIZES) and n >= 1000000
        row(f"trend chart open to painted (floor: sqlite3 shell), N = {n}", med(n, "trend_open"),
            floor, "ms", "<= 1.3x" if big else "-", med(n, "trend_open") <= 1.3 * floor if big else None)
        row(f"trend chart analyte switch to painted (floor: sqlite3 shell), N = {n}",
            med(n, "trend_switch"), floor, "ms", "<= 1.3x" if big else "-",
            med(n, "trend_switch") <= 1.3 * floor if big else None)
    for n in SIZES[1:]:
        base = med(n, "rss_after_first_saves") if "rss_after_first_saves" in results[n][0] else 0
        big = n == max(SIZES) and base > 0
        row(f"resident memory with the trend chart open (floor: main window), N = {n}",
            med(n, "rss_with_trend"), base, "MB", "<= +40 MB" if big else "-",
            med(n, "rss_with_trend") - base <= 40 if big else None)
    for n in SIZES:
        row(f"peak memory, login included, N = {n}", med(n, "peak_rss"), med(0, "peak_rss") if n else 0,
            "MB", "-", None)


def trend_session(server, n):
    """One session on n records, in rounds: saves of a new record with a date and a WBC value ("65", high: a
    red point of the chart) with the main window alone, the trend chart
    opened, saves with it open, an analyte switch, the chart closed; the floor of its reading (the
    sqlite3 shell reading the date and WBC of every row) in each round; resident memory with the
    main window alone, with the chart open and after it was closed. The first round warms up."""
    folder = database(n)
    keys = ("save_alone", "save_with_chart", "open", "switch", "floor", "rss_alone", "rss_with",
            "rss_after")
    result = {key: [] for key in keys}
    process, _, login = start_program(server, [TALVANE], folder)
    try:
        main, _ = log_in(server, login)
        server.settle(0.5)
        area = server.geometry(main)
        menu = area[3] - tw(8130)
        for round_ in range(TREND_ROUNDS + 1):
            got = {}
            got["save_alone"] = [add_and_save(server, area, menu, "65")[1] for _ in range(REPEATS)]
            server.settle(1.0)
            got["rss_alone"] = peak_rss_mb(process, "VmRSS")
            got["floor"] = timed(["sqlite3", os.path.join(folder, "blood.mdb"),
                                  "select date, wbc from Blood"])
            server.settle(0.2)
            start = server.double_click(*analyte_label(area, menu, 2))
            trend, _ = server.mapped()
            got["open"] = (server.painted(server.geometry(trend), min_size=16) - start) * 1000
            server.settle(0.5)
            got["save_with_chart"] = [add_and_save(server, area, menu, "65")[1] for _ in range(REPEATS)]
            server.settle(0.3)
            start = server.double_click(*analyte_label(area, menu, 3))
            got["switch"] = (server.painted(server.geometry(trend), min_size=16) - start) * 1000
            server.settle(1.0)
            got["rss_with"] = peak_rss_mb(process, "VmRSS")
            server.close_window(trend)
            server.settle(1.0)
            got["rss_after"] = peak_rss_mb(process, "VmRSS")
            if round_:
                for key in keys:
                    result[key].append(got[key])
    finally:
        stop(process)
        shutil.rmtree(folder, ignore_errors=True)
    return result


def trend_rows(server, row):
    """The trend chart at each size: a save with it open against the same save without it, its
    open and analyte switch against the sqlite3 shell's read of the same data, its memory."""
    for n in SIZES[1:]:
        r = trend_session(server, n)
        big = n == max(SIZES) and n >= 1000000
        alone = [statistics.median(saves) for saves in r["save_alone"]]
        with_chart = [statistics.median(saves) for saves in r["save_with_chart"]]
        for name, pick in (("median", statistics.median), ("min", min)):
            ratio = pick(with_chart) / pick(alone)
            row(f'"保存" with the trend chart open (floor: without it), {name} of {TREND_ROUNDS} '
                f"rounds, N = {n}", pick(with_chart), pick(alone), "ms", "<= 1.5x" if big else "-",
                ratio <= 1.5 if big else None)
        for key, what in (("open", "open"), ("switch", "analyte switch")):
            for name, pick in (("median", statistics.median), ("min", min)):
                ratio = pick(r[key]) / pick(r["floor"])
                row(f"trend chart {what} to painted (floor: sqlite3 shell, select date, wbc), "
                    f"{name} of {TREND_ROUNDS} rounds, N = {n}", pick(r[key]), pick(r["floor"]),
                    "ms", "<= 1.3x" if big else "-", ratio <= 1.3 if big else None)
        base = statistics.median(r["rss_alone"])
        for key, what, limit in (("rss_with", "with the trend chart open", 40),
                                 ("rss_after", "after the trend chart closed", 5)):
            value = statistics.median(r[key])
            row(f"resident memory {what} (floor: main window alone), N = {n}", value, base, "MB",
                f"<= +{limit} MB" if big else "-", value - base <= limit if big else None)


def main_and_panel(server, login, extras):
    """Logs in; returns the main window and, with added analytes in every record, the panel of
    added analytes that opens by itself beside it (the narrower of the two windows mapped)."""
    first, _ = log_in(server, login)
    if not extras:
        return first, None
    second, _ = server.mapped(timeout=30)
    server.settle(1.0)
    windows = sorted((first, second), key=lambda w: server.geometry(w)[2])
    return windows[1], windows[0]


def extra_trend_rows(server, row):
    """The trend chart of an added analyte at the largest size, opened by a double click on its
    caption in the panel, timed to the chart's first pixels, against the floor: SQLite reading
    the date and the value of every row with the dates parsed (talvane_bench read-column, its
    own time), in rounds after a warm-up round (the first use of the chart library)."""
    n = max(SIZES)
    folder = database(n, EXTRAS)
    source = os.path.join(folder, "blood.mdb")
    opened, floor = [], []
    process, _, login = start_program(server, [TALVANE], folder)
    try:
        _, panel = main_and_panel(server, login, EXTRAS)
        px, py, _, _ = server.geometry(panel)
        for round_ in range(TREND_ROUNDS + 1):
            out = subprocess.run([GENERATOR, "read-column", source, "hba1c"], check=True,
                                 capture_output=True, text=True).stdout
            server.settle(0.3)
            start = server.double_click(px + 10, py + 16)   # the caption "HbA1c"
            trend, _ = server.mapped()
            ms = (server.painted(server.geometry(trend), min_size=16) - start) * 1000
            server.settle(1.0)
            server.close_window(trend)
            server.settle(1.0)
            if round_:
                opened.append(ms)
                floor.append(float(out.split()[0]))
    finally:
        stop(process)
        shutil.rmtree(folder, ignore_errors=True)
    for name, pick in (("median", statistics.median), ("min", min)):
        value, base = pick(opened), pick(floor)
        row(f"trend chart of an added analyte opened to painted (floor: SQLite reading date and "
            f"value with the dates parsed), {name} of {TREND_ROUNDS} rounds, N = {n}", value, base,
            "ms", "<= 1.5x", value <= 1.5 * base)


def extra_moves(server, n, extras):
    """Moves to the next record (PgDn) on n records with `extras` added analytes, ms to the first
    pixels of the panel of added analytes (or, without added analytes, of the record's part of
    the main window)."""
    folder = database(n, extras)
    process, _, login = start_program(server, [TALVANE], folder)
    moves = []
    try:
        main, panel = main_and_panel(server, login, extras)
        area = server.geometry(main)
        menu = area[3] - tw(8130)
        target = record_area(area, menu)
        if extras:
            target = server.geometry(panel)
        server.settle(1.0)
        for _ in range(REPEATS):
            start = server.key("Next")
            moves.append((server.painted(target) - start) * 1000)
            server.settle(0.05)
    finally:
        stop(process)
        shutil.rmtree(folder, ignore_errors=True)
    return moves


def extras_rows(server, row, runs=3):
    """Moving through the records of the largest size with the panel of added analytes shown (a
    median of at most 16 ms; beside it the same moves without added analytes). The CSV export
    with added analytes is the part "added-export"."""
    n = max(SIZES)
    with_extras, without = [], []
    for _ in range(runs):
        without += extra_moves(server, n, 0)
        with_extras += extra_moves(server, n, EXTRAS)
    value, floor = statistics.median(with_extras), statistics.median(without)
    row(f"move to the next record with {EXTRAS} added analytes shown (beside it: without added "
        f"analytes), median of {len(with_extras)}, N = {n}", value, floor, "ms", "<= 16 ms",
        value <= 16)


def analytes_openings(server, folder, times):
    """Opens the window "項目と基準範囲" `times` times in one program, by the keyboard from the
    menu bar (the first menu clicked, Right to "データ", Up to its last item, Return), closing it
    in between; returns the ms of each from Return to the window's first pixels."""
    result = []
    process, _, login = start_program(server, [TALVANE], folder)
    try:
        main, _ = log_in(server, login)
        server.settle(0.5)
        mx, my, _, _ = server.geometry(main)
        for _ in range(times):
            server.click(mx + 20, my + 10)  # "表示"
            server.settle(0.2)
            server.key("Right")
            server.settle(0.2)
            server.key("Up")
            server.settle(0.2)
            start = server.key("Return")
            window, _ = server.mapped()
            result.append((server.painted(server.geometry(window), min_size=16) - start) * 1000)
            server.settle(0.5)
            server.close_window(window)
            server.settle(0.5)
    finally:
        stop(process)
    return result


def analytes_rows(server, row):
    """The window "項目と基準範囲" on a file with the most added analytes against the same window on
    a file with none (the 62 only), opened the same way in the same rounds, interleaved."""
    plain = database(min(SIZES))
    full = database(min(SIZES))
    with_added_analytes(full, ANALYTES_ADDED)
    measured, floor = [], []
    try:
        for _ in range(ANALYTES_ROUNDS):
            floor.append(statistics.median(analytes_openings(server, plain, 3)))
            measured.append(statistics.median(analytes_openings(server, full, 3)))
    finally:
        shutil.rmtree(plain, ignore_errors=True)
        shutil.rmtree(full, ignore_errors=True)
    for name, pick in (("median", statistics.median), ("min", min)):
        row(f'"項目と基準範囲" open to painted with {ANALYTES_ADDED} added analytes (floor: the '
            f"window with none), {name} of {ANALYTES_ROUNDS} rounds", pick(measured), pick(floor),
            "ms", "-", None)


def sheet_rows(row):
    """Each test sheet (text PDF, 300-dpi scan, a scan inside a PDF, phone photo) read by the sheet
    reader, from the call to the reading done (talvane_bench read-sheets, as the import's worker
    thread runs it), against the tools it stands on doing their part alone: pdftotext -bbox for a
    text PDF, tesseract (jpn+eng) for a picture, interleaved, SHEET_ROUNDS rounds. Returns the
    scorer's table of what was read right, with the times, for the results file."""
    out = subprocess.run([GENERATOR, "read-sheets", os.path.abspath(SHEETS), str(SHEET_ROUNDS)],
                         check=True, capture_output=True, text=True).stdout
    table = [line for line in out.splitlines() if line.startswith("|")]
    header = [cell.strip() for cell in table[0].strip("|").split("|")]
    for line in table[2:]:
        cells = dict(zip(header, (cell.strip() for cell in line.strip("|").split("|"))))
        for name in ("median", "min"):
            row(f"read the sheet {cells['sheet']} (floor: {cells['floor']}), {name} of "
                f"{SHEET_ROUNDS} rounds", float(cells[f"read ms ({name})"]),
                float(cells[f"floor ms ({name})"]), "ms", "-", None)
    return table


def main():
    server = Server()
    lines = []
    def row(what, value, floor, unit, target, met):
        ratio = f"{value / floor:.2f}x" if floor else "-"
        floor_text = f"{floor:.2f} {unit}" if floor else "-"
        met_text = "-" if met is None else ("yes" if met else "no")
        line = f"| {what} | {value:.2f} {unit} | {floor_text} | {ratio} | {target} | {met_text} |"
        print(line, flush=True)
        lines.append(line)

    try:
        print()
        if "startup" in PARTS:
            startup_rows(server, row)
        if "sessions" in PARTS:
            session_rows(server, row)
        if "transfer" in PARTS:
            transfer_rows(row)
        if "added-export" in PARTS:
            added_export_rows(row)
        if "import" in PARTS:
            import_rows(row)
        if "trend" in PARTS:
            trend_rows(server, row)
        if "backup" in PARTS:
            backup_rows(row)
        if "ending" in PARTS:
            ending_rows(server, row)
        if "extras" in PARTS:
            extras_rows(server, row)
            extra_trend_rows(server, row)
        if "analytes" in PARTS:
            analytes_rows(server, row)
        if "sheets" in PARTS:
            scores = sheet_rows(row)
            print("\n" + "\n".join(scores), flush=True)
            lines.extend([""] + scores)
    finally:
        server.close()

    with open(RESULTS, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
