#!/usr/bin/env python3
"""End-to-end check of the desktop shell under Xvfb.

Usage: e2e.py PROGRAM JUNIT_XML SCREENSHOT

Runs PROGRAM (the shell built with the fixture pages) twice against a private home folder, reads the
fixture page's report from the log file, checks the window from outside with xwininfo and xprop,
and takes a screenshot. Xvfb is started here and stopped afterwards; PulseAudio is the caller's.
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

STEP_TIMEOUT = 60
# What the test program emits as "e2e-native" (tests/shell/e2e_main.cpp), as the page must see it.
NATIVE_PAYLOAD = {"from": "native", "text": "\" \\ \u2028 \u00e9 \u2713 </script> ${x}",
                  "__proto__": {"kept": "as data"}, "bytes": [0, 79, 255]}


def unescape_page_record(text):
    """A page's log message as it was sent: the shell writes its control characters and backslashes
    as escapes, so that one record stays one line."""
    named = {"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}
    return re.sub(r"\\(\\|n|r|t|x[0-9a-f]{2})",
                  lambda m: named.get(m.group(1)) or chr(int(m.group(1)[1:], 16)), text)


class Run:
    def __init__(self, program, display, home, env_changes=None):
        self.home = home
        self.log_file = os.path.join(home, "data", "com.ostrelle.new", "logs", "Ostrelle.log")
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   # A private runtime folder: the single-instance socket of other runs is never found.
                   XDG_RUNTIME_DIR=runtime_dir(home),
                   # No URL handlers: a link the shell hands to the system browser opens nothing here.
                   XDG_DATA_DIRS=os.path.join(home, "no-handlers"))
        for name, value in (env_changes or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        # The log file is appended across runs: read only what this run writes.
        self.log_offset = os.path.getsize(self.log_file) if os.path.exists(self.log_file) else 0
        self.process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def wait_for_report(self):
        return self.wait_for_line(r"\[webview[^\]]*\]\[INFO\] E2E-RESULT (.*)$", "the fixture page's report",
                                  page_record=True)

    def wait_for_states(self):
        return self.wait_for_line(r"\[e2e\]\[INFO\] E2E-STATES (.*)$", "the shared states' report")

    def wait_for_line(self, pattern, what, page_record=False, as_json=True, consume=False):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the program ended early with status %s:\n%s" %
                                     (self.process.returncode, self.process.stdout.read().decode(errors="replace")))
            if os.path.exists(self.log_file):
                with open(self.log_file, encoding="utf-8", errors="replace") as log:
                    log.seek(self.log_offset)
                    while line := log.readline():
                        match = re.search(pattern, line)
                        if match:
                            if consume:  # the next wait starts after this line
                                self.log_offset = log.tell()
                            text = unescape_page_record(match.group(1)) if page_record else match.group(1)
                            return json.loads(text) if as_json else text
            time.sleep(0.1)
        raise AssertionError("no line with %s within %ss" % (what, STEP_TIMEOUT))

    def wait_for_page_line(self, text):
        """Waits for a page's log record, after the last one waited for, that starts with `text`; returns
        the rest of it."""
        return self.wait_for_line(r"\[webview[^\]]*\]\[INFO\] %s(.*)$" % re.escape(text), text,
                                  page_record=True, as_json=False, consume=True)

    def close_from_page(self, display, wid):
        """Presses Escape in the page, whose handler calls plugin:window|close; returns the exit status."""
        x_tool(display, "xdotool", "mousemove", "--window", wid, "600", "400")
        x_tool(display, "xdotool", "key", "Escape")
        return self.process.wait(STEP_TIMEOUT)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def runtime_dir(home):
    path = os.path.join(home, "runtime")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start (is the xvfb package installed?)")
    return xvfb, ":" + number


def start_window_manager(display):
    """openbox on the display, once it owns the screen: focus and the close request are its to give."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + STEP_TIMEOUT
    while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=dict(os.environ, DISPLAY=display),
            capture_output=True, text=True).stdout:
        if manager.poll() is not None or time.monotonic() > deadline:
            manager.kill()
            raise RuntimeError("openbox did not start on %s" % display)
        time.sleep(0.1)
    return manager


def windows_named(display, pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                           env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return found.stdout.split()


def wait_for_windows(display, pattern, present):
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        ids = windows_named(display, pattern)
        if bool(ids) == present:
            return ids
        time.sleep(0.1)
    raise AssertionError("a window named %s %s" % (pattern, "never appeared" if present else "stayed"))


def window_id(display):
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", "^Ostrelle$"], env=dict(os.environ, DISPLAY=display),
                               capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise AssertionError("no window named Ostrelle appeared")


def x_tool(display, *args):
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=STEP_TIMEOUT, check=True).stdout


class Cases:
    def __init__(self):
        self.results = []

    def check(self, name, test):
        started = time.monotonic()
        try:
            test()
            self.results.append((name, time.monotonic() - started, None))
            print("ok   ", name)
        except Exception as failure:  # every failure becomes a failed case with its message
            self.results.append((name, time.monotonic() - started, str(failure)))
            print("FAIL ", name, "\n     ", failure)

    def write(self, path):
        suite = ET.Element("testsuite", name="shell-e2e", tests=str(len(self.results)),
                           failures=str(sum(1 for r in self.results if r[2])))
        for name, seconds, failure in self.results:
            case = ET.SubElement(suite, "testcase", classname="shell.e2e", name=name, time="%.3f" % seconds)
            if failure:
                ET.SubElement(case, "failure", message=failure[:200]).text = failure
        root = ET.Element("testsuites")
        root.append(suite)
        ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
        return all(r[2] is None for r in self.results)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def check_first_run(cases, report):
    names = report["names"]
    cases.check("marker and bridge exist in the local page", lambda: expect(
        report["desktop"] and report["hasBridge"] and report["label"] == "main", report))
    cases.check("near-miss command names are not found", lambda: [expect(
        names[n] == {"ok": False, "error": "Command %s not found" % n}, (n, names[n]))
        for n in ("List_audio_devices", "list_audio_devices ", "no_such_command")])

    def devices():
        result = names["list_audio_devices"]
        expect(result["ok"], result)
        expect(result["value"][-1] == {"name": "System Audio", "id": "system:default", "is_input": False}, result)
        expect(any(d["name"] == "Test Microphone" and d["is_input"] for d in result["value"]), result)
    cases.check("list_audio_devices lists the PulseAudio microphones, then System Audio", devices)
    cases.check("a missing argument is rejected naming the argument and the command", lambda: expect(
        not report["missingEventName"]["ok"] and "`event`" in report["missingEventName"]["error"]
        and "`emit`" in report["missingEventName"]["error"], report["missingEventName"]))
    check_recording_commands(cases, report)
    plugins = report["plugins"]
    cases.check("refused plugin commands name their permission", lambda: [
        expect(not plugins["plugin:window|set_title"]["ok"] and
               "core:window:allow-set-title" in plugins["plugin:window|set_title"]["error"], plugins),
        expect(not plugins["plugin:process|exit"]["ok"] and
               "process:allow-exit" in plugins["plugin:process|exit"]["error"], plugins)])
    cases.check("allowed plugin commands answer", lambda: [
        expect(plugins["plugin:window|is_decorated"] == {"ok": True, "value": False}, plugins),
        expect(plugins["plugin:window|is_closable"] == {"ok": True, "value": True}, plugins),
        expect(plugins["plugin:window|inner_size"]["value"] == {"width": 1200, "height": 700}, plugins),
        expect(plugins["plugin:app|version"] == {"ok": True, "value": "1.0.5"}, plugins),
        expect(not plugins["plugin:menu|new"]["ok"] and "not available" in plugins["plugin:menu|new"]["error"],
               plugins)])
    cases.check("a page event reaches the page's listener as {event, id, payload}", lambda: expect(
        report["pageEvent"] == {"event": "e2e-page", "id": report["pageListenId"], "payload": {"n": 1}}
        and report["unlisten"]["ok"], report))
    cases.check("a native event reaches the page's listener", lambda: expect(
        isinstance(report["nativeEvent"], dict) and report["nativeEvent"]["event"] == "e2e-native"
        and report["nativeEvent"]["payload"] == NATIVE_PAYLOAD and report["nativeEventPrototypeKept"],
        report["nativeEvent"]))
    cases.check("a navigation to another origin is not followed", lambda: expect(
        report["stayedAfterNavigation"], report))
    cases.check("the page policy runs the page's hashed inline script and no injected or evaluated script",
                lambda: expect(report["policy"] == {"inlineWithHash": True, "evalRan": False, "injectedRan": False,
                                                    "handlerRan": False}, report["policy"]))


def check_recording_commands(cases, report):
    cases.check("start_recording rejects a missing or mistyped deviceId", lambda: [expect(
        not answer["ok"] and "deviceId" in answer["error"] and "start_recording" in answer["error"], answer)
        for answer in (report["missingDeviceId"], report["mistypedDeviceId"])])
    cases.check("stop_recording with nothing recording finds its states and answers null", lambda: expect(
        report["idleStop"] == {"ok": True, "value": None}, report["idleStop"]))


def session_processes(session):
    """The ids of every process whose session id is `session` (the program and the engine's processes)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                if int(stat.read().rsplit(")", 1)[1].split()[3]) == session:  # field 6: the session id
                    found.append(int(entry))
        except (OSError, ValueError, IndexError):
            continue  # not a process, or it ended meanwhile
    return found


# The switches the program sets for itself only while GTK or WebKit reads them.
OWN_SWITCHES = (b"GDK_GL", b"WEBKIT_DISABLE_DMABUF_RENDERER")


def check_no_toolkit_gl(cases, program_pid):
    """Drawn without compositing, the program's own process never brings up GLX, and the switches that
    keep GTK from it and WebKit from its DMA-BUF renderer reach none of the processes the program started."""
    with open("/proc/%d/maps" % program_pid) as maps:
        glx = sorted({line.split()[-1] for line in maps if "libGLX_" in line})
    cases.check("GTK brings up no GL for a view drawn without compositing", lambda: expect(not glx, glx))
    children = [pid for pid in session_processes(program_pid) if pid != program_pid]

    def switch_not_inherited():
        expect(children, "no engine process found beside the program")
        for pid in children:
            with open("/proc/%d/environ" % pid, "rb") as environ:
                names = [entry.split(b"=", 1)[0] for entry in environ.read().split(b"\0")]
            for switch in OWN_SWITCHES:
                expect(switch not in names, "process %d has %s in its environment" % (pid, switch.decode()))
    cases.check("the processes the program starts do not inherit GTK's GL switch or WebKit's renderer switch",
                switch_not_inherited)


def environment_value(pid, name):
    with open("/proc/%d/environ" % pid, "rb") as environ:
        for entry in environ.read().split(b"\0"):
            if entry.startswith(name.encode() + b"="):
                return entry.split(b"=", 1)[1].decode()
    return None


def check_user_switches(cases, program, display):
    """A switch the user set stays theirs: the engine's processes get the user's own value."""
    roads = [  # (environment changes, the switch, the value each engine process must have)
        ({"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}, "WEBKIT_DISABLE_DMABUF_RENDERER", "0"),
        ({"GDK_GL": "legacy"}, "GDK_GL", "legacy"),
    ]
    for changes, name, expected in roads:
        home = tempfile.mkdtemp(prefix="ostrelle-e2e-switch-")
        run = Run(program, display, home, changes)
        what = "the user's own %s=%s reaches the engine's processes" % (name, expected)
        try:
            run.wait_for_report()
            engine = [pid for pid in session_processes(run.process.pid) if pid != run.process.pid]

            def kept(engine=engine, name=name, expected=expected):
                expect(engine, "no engine process found beside the program")
                for pid in engine:
                    found = environment_value(pid, name)
                    expect(found == expected, "process %d: %r, expected %r" % (pid, found, expected))
            cases.check(what, kept)
        except Exception as failure:
            cases.check(what, lambda failure=failure: (_ for _ in ()).throw(failure))
        finally:
            run.stop()
            shutil.rmtree(home, ignore_errors=True)


NO_SESSION_BUS = "unix:path=/nonexistent/no-session-bus"


def check_session_bus(cases, program, display):
    """Where no session bus can be had, the engine's processes are told so at start (else each of them
    and the program fork to try dbus-launch); an address of the user's own, or the runtime folder's bus,
    is left as it is."""
    launcher = shutil.which("dbus-launch", path=os.environ.get("PATH"))
    roads = [  # (what, environment changes, a socket at the runtime folder's "bus", expected address)
        ("no session bus", {"DBUS_SESSION_BUS_ADDRESS": None}, False, None if launcher else NO_SESSION_BUS),
        ("the user's own address", {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user-bus"}, False,
         "unix:path=/run/user-bus"),
        ("the runtime folder's bus", {"DBUS_SESSION_BUS_ADDRESS": None}, True, None),
    ]
    for what, changes, runtime_bus, expected in roads:
        home = tempfile.mkdtemp(prefix="ostrelle-e2e-bus-")
        bus_socket = None
        if runtime_bus:
            bus_socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            bus_socket.bind(os.path.join(runtime_dir(home), "bus"))
        run = Run(program, display, home, changes)
        try:
            run.wait_for_report()
            engine = [pid for pid in session_processes(run.process.pid) if pid != run.process.pid]

            def told(engine=engine, expected=expected):
                expect(engine, "no engine process found beside the program")
                for pid in engine:
                    found = environment_value(pid, "DBUS_SESSION_BUS_ADDRESS")
                    expect(found == expected, "process %d: %r, expected %r" % (pid, found, expected))
            cases.check("the engine's session bus address with %s" % what, told)
        except Exception as failure:
            cases.check("the engine's session bus address with %s" % what, lambda: (_ for _ in ()).throw(failure))
        finally:
            run.stop()
            if bus_socket:
                bus_socket.close()
            shutil.rmtree(home, ignore_errors=True)


def check_window(cases, display, screenshot):
    wid = window_id(display)
    info = x_tool(display, "xwininfo", "-id", wid)
    size = (int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1)))
    cases.check("the window is 1200 x 700", lambda: expect(size == (1200, 700), info))
    hints = x_tool(display, "xprop", "-id", wid, "_MOTIF_WM_HINTS")
    # Motif hints: flags, functions, decorations, ...; decorations 0 means no frame.
    cases.check("the window has no decorations", lambda: expect(
        re.search(r"=\s*0x2, 0x[0-9a-f]+, 0x0", hints) is not None, hints))
    x_tool(display, "import", "-window", "root", screenshot)
    cases.check("a screenshot was taken", lambda: expect(os.path.getsize(screenshot) > 0, screenshot))
    return wid


PROMPT = "^Leave this page\\?$"
# Each way to close the window, what the guarded page's question is answered, and whether the program ends.
CLOSE_ROADS = [
    ("the title bar's close", "Escape", "alt+s", False),
    ("the window manager's close", "alt+F4", "alt+s", False),
    ("the window manager's close", "alt+F4", "alt+l", True),
]


def check_focus(cases, run, display, wid):
    other = subprocess.Popen(["xmessage", "-title", "other window", "another program"],
                             env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        other_wid = wait_for_windows(display, "^other window$", True)[0]

        def blur_then_focus():
            x_tool(display, "xdotool", "windowactivate", "--sync", other_wid)
            # Each event with what document.hasFocus() said in it.
            blurred = run.wait_for_page_line("E2E-FOCUS blur ")
            expect(blurred == "false", "document.hasFocus() in the blur: %s" % blurred)
            x_tool(display, "xdotool", "windowactivate", "--sync", wid)
            focused = run.wait_for_page_line("E2E-FOCUS focus ")
            expect(focused == "true", "document.hasFocus() in the focus: %s" % focused)
        cases.check("another window taking the focus blurs the page, and its return focuses it", blur_then_focus)
    finally:
        other.kill()
        other.wait()


def check_closing(cases, program, home, prompt_shot):
    """Closing a page that guards against leaving asks first, on every road; staying keeps the window."""
    if os.path.exists(prompt_shot):
        os.remove(prompt_shot)
    xvfb, display = start_xvfb()
    manager = start_window_manager(display)
    try:
        run = Run(program, display, home)
        try:
            run.wait_for_report()
            wid = window_id(display)
            check_focus(cases, run, display, wid)
            x_tool(display, "xdotool", "windowactivate", "--sync", wid, "key", "g")
            run.wait_for_page_line("E2E-GUARDED")
            pings = 0
            for road, key, answer, ends in CLOSE_ROADS:
                def asked_then_answered():
                    nonlocal pings
                    x_tool(display, "xdotool", "windowactivate", "--sync", wid, "key", key)
                    prompt = wait_for_windows(display, PROMPT, True)[0]
                    if not os.path.exists(prompt_shot):
                        x_tool(display, "import", "-window", "root", prompt_shot)
                    x_tool(display, "xdotool", "windowactivate", "--sync", prompt, "key", answer)
                    if ends:
                        status = run.process.wait(STEP_TIMEOUT)
                        expect(status == 0, status)
                        return
                    wait_for_windows(display, PROMPT, False)
                    # The page still answers in the same window: it was never left.
                    pings += 1
                    x_tool(display, "xdotool", "windowactivate", "--sync", wid, "key", "p")
                    run.wait_for_page_line("E2E-PING %d" % pings)
                    expect(run.process.poll() is None and window_id(display) == wid, "the window went")
                cases.check("%s on a guarded page asks; %s" % (road, "leaving ends the program" if ends else
                                                                 "staying keeps the window"), asked_then_answered)
        finally:
            run.stop()
        unguarded = Run(program, display, home)
        try:
            unguarded.wait_for_report()
            wid = window_id(display)

            def closes_at_once():
                x_tool(display, "xdotool", "windowactivate", "--sync", wid, "key", "alt+F4")
                status = unguarded.process.wait(STEP_TIMEOUT)
                expect(status == 0, status)
            cases.check("the window manager's close on a page without a guard ends the program at once",
                        closes_at_once)
        finally:
            unguarded.stop()
    finally:
        manager.kill()
        manager.wait()
        xvfb.terminate()
        xvfb.wait(10)


def main():
    program, junit, screenshot = sys.argv[1:4]
    cases = Cases()
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="ostrelle-e2e-")
    try:
        run = Run(program, display, home)
        try:
            states = run.wait_for_states()
            cases.check("the setup step registers the three states and starts the pipeline", lambda: expect(
                states == {"recording": True, "recorder": True, "transcribe": True, "pipelineRunning": True,
                           "serviceKeyLength": 7}, states))
            report = run.wait_for_report()
            check_first_run(cases, report)
            check_no_toolkit_gl(cases, run.process.pid)
            wid = check_window(cases, display, screenshot)
            status = run.close_from_page(display, wid)
            cases.check("plugin:window|close ends the program normally", lambda: expect(status == 0, status))
        except Exception as failure:
            cases.check("first run", lambda: (_ for _ in ()).throw(failure))
        finally:
            run.stop()
        second = Run(program, display, home)
        try:
            report = second.wait_for_report()
            cases.check("local storage survives a restart", lambda: expect(report["previousRuns"] == 1, report))
        except Exception as failure:
            cases.check("second run", lambda: (_ for _ in ()).throw(failure))
        finally:
            second.stop()
        check_closing(cases, program, home, os.path.join(os.path.dirname(screenshot), "shell-leave-prompt.png"))
        check_session_bus(cases, program, display)
        check_user_switches(cases, program, display)
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(home, ignore_errors=True)
    sys.exit(0 if cases.write(junit) else 1)


if __name__ == "__main__":
    main()
