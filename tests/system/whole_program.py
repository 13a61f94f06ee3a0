#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole program as a person meets it: the real talvane binary under a real X server (Xvfb),
driven with real mouse and keyboard events (xdotool), the file checked with SQLite afterwards.

Usage: whole_program.py <path to talvane>
"""

import glob
import os
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display as xdisplay, protocol

TALVANE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "talvane"
PDF_DIR = os.environ.get("TALVANE_PDF_DIR", "/var/spool/talvane-pdf")


def tw(twips):
    """Twips to pixels, as the program lays out its windows."""
    return (twips + 7) // 15


class Screen:
    def __init__(self, size="1024x768", scale=1.0):
        """A screen of `size` pixels; the program scales its windows by `scale`."""
        self.scale = scale
        # The window places the program keeps go to a folder of this run, not the user's.
        self.config = tempfile.mkdtemp(prefix="talvane-config-")
        # On a busy machine a new server may refuse its first connections or fail to start (a
        # display number freed by a killed server): wait until it answers, else start another.
        self.x = None
        for _ in range(5):
            self.start(size)
            deadline = time.time() + 60
            while self.x is None and self.xvfb.poll() is None and time.time() < deadline:
                try:
                    self.x = xdisplay.Display(self.name)
                except Exception:
                    time.sleep(0.1)
            if self.x is not None:
                break
            self.xvfb.kill()
            self.xvfb.wait()
        if self.x is None:
            raise RuntimeError("Xvfb does not answer")
        self.env = dict(os.environ, DISPLAY=self.name, XDG_CONFIG_HOME=self.config)
        self.env.pop("QT_QPA_PLATFORM", None)
        if scale != 1.0:
            self.env["QT_SCALE_FACTOR"] = str(scale)

    def start(self, size):
        # Xvfb chooses a free display number itself and tells it through a pipe.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()

    def close(self):
        self.x.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.config, ignore_errors=True)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                              text=True).stdout

    def find(self, title, pid, timeout=15, besides=()):
        """The visible window with this exact title belonging to the program, other than the
        windows `besides`."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            # xdotool matches names without regard to case: compare exactly here.
            for wid in self.xdo("search", "--all", "--onlyvisible", "--pid", pid, "--name", f"^{title}$").split():
                if int(wid) not in besides and self.xdo("getwindowname", wid).rstrip("\n") == title:
                    return int(wid)
            time.sleep(0.1)
        raise AssertionError(f"no window {title!r}")

    def gone(self, wid, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if str(wid) not in self.xdo("search", "--onlyvisible", "--name", ".").split():
                return True
            time.sleep(0.1)
        return False

    def geometry(self, wid):
        g = self.x.create_resource_object("window", wid).get_geometry()
        root = self.x.create_resource_object("window", wid).translate_coords(self.x.screen().root, 0, 0)
        return -root.x, -root.y, g.width, g.height

    def click(self, wid, x, y):
        """A click at a place of the window's layout (device-independent pixels)."""
        left, top, _, _ = self.geometry(wid)
        self.xdo("mousemove", "--sync", left + round(x * self.scale), top + round(y * self.scale))
        self.xdo("click", 1)
        time.sleep(0.25)

    def type(self, text):
        self.xdo("type", "--delay", 20, text)
        time.sleep(0.1)

    def key(self, wid, name):
        """A key pressed in a window: it gets the keyboard focus first (there is no window
        manager to give it)."""
        self.xdo("windowfocus", "--sync", wid)
        self.xdo("key", name)
        time.sleep(0.3)

    def close_window(self, wid):
        """What the title bar's close box does: WM_DELETE_WINDOW."""
        window = self.x.create_resource_object("window", wid)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()
        time.sleep(0.5)

    def settle(self, wid):
        """Waits until the program has handled everything sent to it so far. It answers
        _NET_WM_PING from its event loop, in turn with the events that came before; the second
        answer comes after the events of the first round have reached the widgets."""
        root = self.x.screen().root
        root.change_attributes(event_mask=X.StructureNotifyMask)  # where the answers go
        window = self.x.create_resource_object("window", wid)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        ping = self.x.intern_atom("_NET_WM_PING")
        for token in (1, 2):
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [ping, X.CurrentTime, wid, token, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            self.x.flush()
            deadline = time.time() + 15
            while True:
                while self.x.pending_events():
                    answer = self.x.next_event()
                    if (answer.type == X.ClientMessage and answer.client_type == protocols
                            and list(answer.data[1][:4:3]) == [ping, token]):
                        break
                else:
                    remaining = deadline - time.time()
                    if remaining <= 0:
                        raise AssertionError("the program does not answer")
                    select.select([self.x.fileno()], [], [], remaining)
                    continue
                break

    def pixels(self, wid, x, y, width, height):
        """RGB triples of a rectangle of a window, read from the screen."""
        left, top, _, _ = self.geometry(wid)
        out = subprocess.run(["import", "-window", "root", "-crop",
                              f"{width}x{height}+{left + x}+{top + y}", "-depth", "8", "txt:-"],
                             env=self.env, capture_output=True, text=True).stdout
        result = []
        for line in out.splitlines()[1:]:
            colour = line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
            result.append(tuple(int(float(c)) for c in colour))
        return result


def has_default_printer():
    out = subprocess.run(["lpstat", "-d"], capture_output=True, text=True).stdout
    return "system default destination:" in out


def count(pixels, rgb, tolerance=60):
    return sum(1 for p in pixels if all(abs(a - b) <= tolerance for a, b in zip(p, rgb)))


class Program:
    """One run of talvane in a folder."""

    def __init__(self, screen, folder, prefix=(), stderr=subprocess.DEVNULL):
        self.screen = screen
        self.process = subprocess.Popen([*prefix, TALVANE], cwd=folder, env=screen.env,
                                        stdout=subprocess.DEVNULL, stderr=stderr)

    @property
    def pid(self):
        return self.process.pid

    def window(self, title, besides=()):
        return self.screen.find(title, self.pid, besides=besides)

    def ended(self, timeout=15):
        try:
            return self.process.wait(timeout) == 0
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# Positions in the windows, from their layouts (twips, relative to the window's client area).
LOGIN_FRAME = (240, 240)


def in_login_frame(left, top, width, height):
    return tw(LOGIN_FRAME[0] + left + width // 2), tw(LOGIN_FRAME[1] + top + height // 2)


class WholeProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screen = Screen()
        cls.folder = tempfile.mkdtemp(prefix="talvane-system-")

    @classmethod
    def tearDownClass(cls):
        cls.screen.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def db(self):
        return sqlite3.connect(os.path.join(self.folder, "blood.mdb"))

    def login(self, program, password, login_id):
        s = program.screen
        login = program.window("Talvane")
        s.click(login, *in_login_frame(120, 2040, 4815, 615))   # 確認
        s.click(login, *in_login_frame(1800, 1200, 2655, 270))  # password
        s.type(password)
        s.click(login, *in_login_frame(1800, 1680, 2655, 270))  # ID
        s.type(login_id)
        s.click(login, *in_login_frame(1800, 2160, 1575, 375))  # Enter
        self.assertTrue(s.gone(login), "the login window closes after Enter")
        main = program.window("Talvane")
        _, _, _, height = s.geometry(main)
        return main, height - tw(8130)  # menu bar height: the rest is the client area

    def toolbar(self, main, menu, button):
        # Centres of the toolbar buttons, left to right, as the toolbar lays them out (eight
        # buttons of 900 twips with the separators between them).
        xs = {1: 33, 2: 94, 4: 162, 6: 230, 8: 298, 12: 380, 13: 441, 15: 509}
        self.screen.click(main, xs[button], menu + 27)

    def value_box(self, menu, number):
        """Centre of value box TextN in the first column of the values group."""
        return tw(120 + 1080 + 667), menu + tw(2040 + 360 + 240 * (number - 2) + 135)

    def test_1_first_start_registers(self):
        s = self.screen
        program = Program(s, self.folder)
        try:
            login = program.window("Talvane")
            s.click(login, *in_login_frame(120, 2040, 4815, 615))   # 確認
            s.click(login, *in_login_frame(120, 2160, 1455, 375))   # Pass,IDを作る
            form = program.window("Password ID")
            s.click(form, tw(7095 // 2), tw(1920 + 1815 // 2))       # the instruction
            for top, text in ((1920, "123456"), (2400, "42"), (2880, "Taro"), (3360, "M"), (3840, "40")):
                s.click(form, tw(2040 + 1327), tw(top + 135))
                s.type(text)
            s.click(form, tw(2160 + 727), tw(4920 + 187))           # 登録
            self.assertTrue(program.ended(), "registering ends the program")
        finally:
            program.kill()
        with self.db() as db:
            password, login_id, name = db.execute("select password, id, name from pass").fetchone()
        self.assertTrue(password.startswith("$argon2id$"))
        self.assertEqual((login_id, name), ("42", "Taro"))

    def test_2_typical_record(self):
        s = self.screen
        program = Program(s, self.folder)
        try:
            main, menu = self.login(program, "123456", "42")
            self.toolbar(main, menu, 1)                              # 追加
            s.click(main, tw(120 + 2880 + 427), menu + tw(1440 + 240 + 127))  # Deta
            dates = program.window("Date")
            s.click(dates, tw(1440 + 847), tw(1200 + 127))          # Input
            for number, text in ((2, "90"), (3, "400"), (4, "13.0")):
                s.click(main, *self.value_box(menu, number))
                s.type(text)
            self.toolbar(main, menu, 2)                              # 保存
            with self.db() as db:
                row = db.execute("select date, wbc, rbc, hb from Blood").fetchall()
            self.assertEqual(row, [("2001/01/01", "90", "400", "13.0")])

            self.toolbar(main, menu, 12)                             # 異常変色
            x, y = self.value_box(menu, 2)
            self.assertGreater(count(s.pixels(main, x - 40, y - 5, 80, 10), (255, 0, 0)), 5)
            x, y = self.value_box(menu, 3)
            self.assertGreater(count(s.pixels(main, x - 40, y - 5, 80, 10), (0, 0, 250)), 5)

            self.toolbar(main, menu, 15)                             # ﾌﾟﾚﾋﾞｭｰ
            panel = program.window("print")
            before = set(os.listdir(PDF_DIR)) if os.path.isdir(PDF_DIR) else set()
            s.click(panel, tw(120 + 1087), tw(2400 + 307))           # 異常変色表示
            s.click(panel, tw(120 + 1087), tw(4560 + 307))           # 印刷
            s.key(program.window("確認"), "Return")                 # OK to the question
            if os.environ.get("TALVANE_REQUIRE_PRINTER") or has_default_printer():
                deadline = time.time() + 60
                while time.time() < deadline and not (set(os.listdir(PDF_DIR)) - before):
                    time.sleep(0.2)
                self.assertTrue(set(os.listdir(PDF_DIR)) - before, "the page reached the printer")
            else:
                s.key(program.window("印刷"), "Escape")  # without a printer: decline the PDF

            s.close_window(main)
            s.key(program.window("EXIT MENU"), "Return")             # 閉じる, the default
            self.assertTrue(program.ended(), "閉じる ends the program")
        finally:
            program.kill()
        with self.db() as db:
            self.assertEqual(db.execute("select count(*) from Blood").fetchone()[0], 1)

    def test_3_restart_shows_record_then_delete(self):
        s = self.screen
        program = Program(s, self.folder)
        try:
            main, menu = self.login(program, "123456", "42")
            x, y = self.value_box(menu, 2)
            self.assertGreater(count(s.pixels(main, x - 40, y - 5, 80, 10), (0, 0, 0), 80), 5,
                               "the stored record is shown")
            self.toolbar(main, menu, 4)                              # 削除
            s.key(program.window("削除 の確認"), "Return")            # OK
            with self.db() as db:
                self.assertEqual(db.execute("select count(*) from Blood").fetchone()[0], 0)
            s.close_window(main)
            s.key(program.window("EXIT MENU"), "Return")
            self.assertTrue(program.ended())
        finally:
            program.kill()

    def test_4_read_only_folder_is_browsed(self):
        """A database in a folder the user may not write: the records are shown, one message
        says that changes cannot be saved, typing changes nothing, and nothing is written."""
        s = self.screen
        folder = tempfile.mkdtemp(prefix="talvane-read-only-")
        try:
            shutil.copy(os.path.join(self.folder, "blood.mdb"), folder)
            path = os.path.join(folder, "blood.mdb")
            with sqlite3.connect(path) as db:
                db.execute("insert into Blood (date, wbc) values ('2001/02/03', '61')")
            db.close()
            with open(path, "rb") as f:
                before = f.read()
            prefix = ()
            if os.geteuid() == 0:  # root writes anywhere: run as a user the folder refuses
                os.chmod(path, 0o644)
                prefix = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--")
            os.chmod(folder, 0o555)
            program = Program(s, folder, prefix)
            try:
                main, menu = self.login(program, "123456", "42")
                message = program.window("Talvane", besides=(main,))
                s.key(message, "Return")
                self.assertTrue(s.gone(message))
                x, y = self.value_box(menu, 2)
                self.assertGreater(count(s.pixels(main, x - 40, y - 5, 80, 10), (0, 0, 0), 80), 5,
                                   "the stored record is shown")
                s.click(main, x, y)
                s.type("999")
                s.close_window(main)
                s.key(program.window("EXIT MENU"), "Return")
                self.assertTrue(program.ended(), "closing ends the program: there is no edit to keep")
            finally:
                program.kill()
            os.chmod(folder, 0o755)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), before, "nothing was written")
            self.assertEqual(os.listdir(folder), ["blood.mdb"], "no -wal or -shm files are left")
        finally:
            os.chmod(folder, 0o755)
            shutil.rmtree(folder, ignore_errors=True)

    def test_5_trend_chart_from_a_label(self):
        """Double-clicking an analyte's label opens the trend chart, a value above its range
        drawn red."""
        s = self.screen
        with self.db() as db:
            db.execute("insert into Blood (date, wbc) values ('2001/01/01', '60'), ('2001/02/01', '95')")
        db.close()
        program = Program(s, self.folder)
        try:
            main, menu = self.login(program, "123456", "42")
            x, y = self.value_box(menu, 2)
            left, top, _, _ = s.geometry(main)
            s.xdo("mousemove", "--sync", left + tw(120 + 500), top + y)
            s.xdo("click", "--repeat", 2, "--delay", 60, 1)
            trend = program.window("推移グラフ")
            time.sleep(1)
            _, _, width, height = s.geometry(trend)
            self.assertGreater(count(s.pixels(trend, 0, 0, width, height // 2), (255, 0, 0), 40), 10,
                               "the value above the range is drawn red")
            s.close_window(trend)
            s.close_window(main)
            s.key(program.window("EXIT MENU"), "Return")
            self.assertTrue(program.ended())
        finally:
            program.kill()

    def typed_and_unsaved(self, screen, folder, stderr):
        """Starts the program in `folder` on `screen`, logs in and types "77" into WBC of the
        shown record without saving it; returns the program and its main window."""
        program = Program(screen, folder, stderr=stderr)
        main, menu = self.login(program, "123456", "42")
        screen.click(main, *self.value_box(menu, 2))
        screen.type("77")
        screen.settle(main)
        return program, main, menu

    def session_folder(self):
        """A folder with the registered user and one record whose WBC is empty."""
        folder = tempfile.mkdtemp(prefix="talvane-session-")
        shutil.copy(os.path.join(self.folder, "blood.mdb"), folder)
        with sqlite3.connect(os.path.join(folder, "blood.mdb")) as db:
            db.execute("delete from Blood")
            db.execute("insert into Blood (date) values ('2001/03/04')")
        db.close()
        return folder

    def assert_kept(self, folder, log):
        """The typed value is stored, and an automatic backup holds it too."""
        with open(log, encoding="utf-8", errors="replace") as f:
            errors = f.read()
        with sqlite3.connect(os.path.join(folder, "blood.mdb")) as db:
            self.assertEqual(db.execute("select date, wbc from Blood").fetchall(),
                             [("2001/03/04", "77")], errors)
        db.close()
        backups = glob.glob(os.path.join(folder, "backup", "blood-*-auto.mdb"))
        self.assertEqual(len(backups), 1, errors)
        with sqlite3.connect(backups[0]) as db:
            self.assertEqual(db.execute("select wbc from Blood").fetchall(), [("77",)])
        db.close()

    def test_6_signals_end_like_closing(self):
        """A logout, a closed terminal or Ctrl+C: the value typed and not yet saved is stored,
        and the automatic backup of a normal end is made. A second signal while that goes on
        changes nothing, and an open question is answered as closed (no record deleted)."""
        s = self.screen
        cases = (("SIGTERM", [signal.SIGTERM], None),
                 ("SIGHUP", [signal.SIGHUP], None),
                 ("SIGINT", [signal.SIGINT], None),
                 ("a logout's burst", [signal.SIGHUP, signal.SIGTERM, signal.SIGTERM], None),
                 ("while the delete question is open", [signal.SIGTERM], 4))
        for name, signals, button in cases:
            with self.subTest(name):
                folder = self.session_folder()
                log = os.path.join(folder, "stderr.txt")
                try:
                    with open(log, "w") as stderr:
                        program, main, menu = self.typed_and_unsaved(s, folder, stderr)
                        try:
                            if button:
                                self.toolbar(main, menu, button)
                                s.settle(program.window("削除 の確認"))
                            for number in signals:
                                os.kill(program.pid, number)
                            try:
                                status = program.process.wait(60)
                            except subprocess.TimeoutExpired:
                                status = None
                            # Signals sent back to back may be taken by different threads of
                            # the program in either order: it ends by one of them.
                            self.assertIn(status, [-number for number in signals],
                                          "ended by the signal")
                        finally:
                            program.kill()
                    self.assert_kept(folder, log)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    def test_8_windows_fit_a_small_scaled_screen(self):
        """On a 1366 x 768 screen at 150 %, the login and the main window open inside the screen:
        the main window's records scroll instead of being cut off at the bottom."""
        screen = Screen("1366x768", 1.5)
        program = Program(screen, self.folder)
        try:
            login = program.window("Talvane")
            left, top, width, height = screen.geometry(login)
            self.assertTrue(left >= 0 and top >= 0 and left + width <= 1366 and top + height <= 768,
                            f"login at {left},{top} {width}x{height}")
            main, _ = self.login(program, "123456", "42")
            screen.settle(main)
            left, top, width, height = screen.geometry(main)
            self.assertTrue(left >= 0 and top >= 0 and left + width <= 1366 and top + height <= 768,
                            f"main window at {left},{top} {width}x{height}")
            self.assertLess(height, tw(8130) * 1.5, "the records scroll inside a smaller window")
            if os.environ.get("TALVANE_SCREENSHOT"):
                subprocess.run(["import", "-window", "root", os.environ["TALVANE_SCREENSHOT"]],
                               env=screen.env)
        finally:
            program.kill()
            screen.close()

    def test_7_x_server_going_away(self):
        """The X server goes away under the program (a closed remote session): Qt ends the
        process, and the value typed and not yet saved is stored first, with the backup."""
        screen = Screen()
        folder = self.session_folder()
        log = os.path.join(folder, "stderr.txt")
        try:
            with open(log, "w") as stderr:
                program, _, _ = self.typed_and_unsaved(screen, folder, stderr)
                try:
                    screen.xvfb.kill()
                    screen.xvfb.wait()
                    try:
                        status = program.process.wait(60)
                    except subprocess.TimeoutExpired:
                        status = None
                    self.assertIsNotNone(status, "the program ends with its X server")
                finally:
                    program.kill()
            self.assert_kept(folder, log)
        finally:
            try:
                screen.x.close()
            except Exception:
                pass
            shutil.rmtree(folder, ignore_errors=True)

    def test_8_record_by_keyboard_only(self):
        """A whole record entered without the mouse: the login, "追加", the date window,
        45 values each ended by Enter, and "保存"; the row arrives in blood.mdb."""
        s = self.screen
        folder = self.session_folder()
        values = [f"{n}.{n % 7}" for n in range(1, 46)]
        program = Program(s, folder)
        try:
            login = program.window("Talvane")
            s.key(login, "space")                   # 確認, where the focus starts
            s.type("123456")                        # into the password box, which has it now
            s.key(login, "Tab")
            s.type("42")
            s.key(login, "Return")
            self.assertTrue(s.gone(login), "Return in the ID box logs in")
            main = program.window("Talvane")
            s.key(main, "ctrl+n")                   # 追加
            s.key(main, "ctrl+d")                   # the date window
            dates = program.window("Date")
            s.key(dates, "ctrl+a")                  # the year box has the focus
            s.type("2024\t03\t15\t ")               # Tab selects each box's text; Space: Input
            self.assertTrue(s.gone(dates), "Input closes the date window")
            s.xdo("windowfocus", "--sync", main)    # back in the main window, in the WBC box
            for value in values:                    # each value ended by Enter
                s.xdo("type", "--delay", 20, value)
                s.xdo("key", "Return")
            s.key(main, "ctrl+s")                   # 保存
            s.settle(main)
            with sqlite3.connect(os.path.join(folder, "blood.mdb")) as db:
                rows = db.execute("select * from Blood where date = '2024/03/15'").fetchall()
            db.close()
            self.assertEqual(len(rows), 1, "one record stored")
            self.assertEqual(list(rows[0][1:46]), values)
            self.assertEqual(set(rows[0][46:]), {None}, "the boxes after the 45th stay empty")
            s.close_window(main)
            s.key(program.window("EXIT MENU"), "Return")
            self.assertTrue(program.ended())
        finally:
            program.kill()
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
