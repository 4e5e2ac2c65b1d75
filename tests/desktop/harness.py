"""Drives the real desktop program under Xvfb through WebKit's own WebDriver server.

WebKitWebDriver starts the program with "--automation"; the program then lets the driver control its one
web view, so a test can run scripts in the page, click and type; screenshots are read from the X server,
exactly as a user's window shows them. Each Desktop gets a private home folder (website data, logs,
single-instance socket), which can be kept across runs to check what survives a restart.
"""
import collections
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

STEP_TIMEOUT = 60
# Stills the page for a capture (see settled_screenshot), then waits two frames.
STILL_PAGE = """
const style = document.createElement('style');
style.id = 'ostrelle-still-page';
style.textContent = '*, *::before, *::after { animation-play-state: paused !important; transition: none !important; ' +
  'caret-color: transparent !important; }';
document.head.append(style);
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
"""
# The router keeps the pages it leaves, hidden: of the elements matching a selector (and reading a
# text, when one is given), marks the one on screen (its centre is its own), so a click reaches the
# page the user sees.
MARK_SHOWN = """
for (const old of document.querySelectorAll('[data-shown]')) old.removeAttribute('data-shown');
const shown = [...document.querySelectorAll(arguments[0])].find((element) => {
  if (arguments[1] && element.textContent.trim() !== arguments[1]) return false;
  const box = element.getBoundingClientRect();
  const centre = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return box.width > 0 && element.contains(centre);
});
shown?.setAttribute('data-shown', '');
return !!shown;
"""

DRIVER = "/usr/bin/WebKitWebDriver"
# W3C WebDriver's key code points.
ENTER = "\ue007"
TAB = "\ue004"


class DriverError(AssertionError):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def read_display_number(fd):
    """The number Xvfb writes to its -displayfd, read up to its newline. Xvfb writes the number and the
    newline separately and stops when the second write fails, so the pipe stays open until both came."""
    said = b""
    while not said.endswith(b"\n"):
        more = os.read(fd, 16)
        if not more:
            break
        said += more
    return said.decode().strip()


def start_xvfb(size="1600x1000x24", attempts=3):
    """Starts an Xvfb server on a free display and returns it once it answers clients."""
    failure = "Xvfb did not start (is the xvfb package installed?)"
    for _ in range(attempts):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # Drained for as long as the server runs: a pipe nobody reads fills up, and a server blocked on
        # writing to it lets no program started later open the display. The last lines explain a failure.
        said = collections.deque(maxlen=40)
        reader = threading.Thread(target=said.extend, args=(iter(xvfb.stderr.readline, b""),), daemon=True)
        reader.start()
        os.close(write_end)
        number = read_display_number(read_end)
        os.close(read_end)
        # A server that named a display can still lose it to another one starting at the same moment.
        probe = subprocess.run(["xdpyinfo", "-display", ":" + number], capture_output=True,
                               timeout=STEP_TIMEOUT) if number else None
        if probe is not None and probe.returncode == 0 and xvfb.poll() is None:
            return xvfb, ":" + number
        xvfb.kill()
        xvfb.wait()
        reader.join(5)
        failure = "Xvfb on display :%s did not answer: %s" % (number, b"".join(said).decode(errors="replace")[-500:])
    raise RuntimeError(failure)


def x_tool(display, *args):
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=STEP_TIMEOUT, check=True).stdout


def pixel(png, x, y):
    """The (r, g, b) of one pixel of a PNG file, read with ImageMagick."""
    text = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                          capture_output=True, text=True, timeout=STEP_TIMEOUT, check=True).stdout
    found = re.search(r"\((\d+),(\d+),(\d+)", text.splitlines()[-1])
    assert found, text
    return tuple(int(v) for v in found.groups())


def region_pixels(png, x, y, width, height):
    """The (r, g, b) of every pixel in a rectangle of a PNG file, read with ImageMagick."""
    text = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", "-depth", "8",
                           "txt:-"], capture_output=True, text=True, timeout=STEP_TIMEOUT, check=True).stdout
    return [tuple(int(v) for v in found.groups()) for found in re.finditer(r"\((\d+),(\d+),(\d+)", text)]


def close_to(colour, expected, slack=6):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


class Home:
    """A private home folder; the program's data, logs and runtime folder live under it."""

    def __init__(self, prefix="ostrelle-desktop-"):
        self.path = tempfile.mkdtemp(prefix=prefix)
        self.runtime = os.path.join(self.path, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.bin = os.path.join(self.path, "bin")
        os.makedirs(self.bin)
        self.log_file = os.path.join(self.path, "data", "com.ostrelle.new", "logs", "Ostrelle.log")
        # The system's settings schemas without its URL handlers (GIO aborts when it finds no schemas).
        shared = os.path.join(self.path, "no-handlers", "glib-2.0")
        os.makedirs(shared)
        os.symlink("/usr/share/glib-2.0/schemas", os.path.join(shared, "schemas"))

    def env(self, display, extra=None):
        env = dict(os.environ, DISPLAY=display, HOME=self.path, XDG_DATA_HOME=os.path.join(self.path, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.path, "config"),
                   XDG_CACHE_HOME=os.path.join(self.path, "cache"), XDG_RUNTIME_DIR=self.runtime,
                   # No URL handlers: what the shell hands to the system opens nothing, unless a test
                   # puts its own recording handler first on PATH (see record_opener).
                   XDG_DATA_DIRS=os.path.join(self.path, "no-handlers"),
                   PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        env.update(extra or {})
        return env

    def record_opener(self):
        """Puts an xdg-open on PATH that appends each argument to a file; returns that file's path."""
        calls = os.path.join(self.path, "opened.txt")
        tool = os.path.join(self.bin, "xdg-open")
        with open(tool, "w") as script:
            script.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % calls)
        os.chmod(tool, 0o755)
        return calls

    def opened(self):
        """The addresses the recording xdg-open was handed so far, in order."""
        calls = os.path.join(self.path, "opened.txt")
        if not os.path.exists(calls):
            return []
        with open(calls) as lines:
            return lines.read().split()

    def wait_for_opened(self, count, timeout=STEP_TIMEOUT):
        """The opened addresses once there are at least `count` of them."""
        deadline = time.monotonic() + timeout
        while len(self.opened()) < count:
            assert time.monotonic() < deadline, "the system browser was never asked to open an address"
            time.sleep(0.2)
        return self.opened()

    def log_text(self, since=0):
        if not os.path.exists(self.log_file):
            return ""
        with open(self.log_file, encoding="utf-8", errors="replace") as log:
            log.seek(since)
            return log.read()

    def log_size(self):
        return os.path.getsize(self.log_file) if os.path.exists(self.log_file) else 0

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Desktop:
    """One run of the program, driven through a WebDriver session."""

    def __init__(self, program, display, home, extra_env=None, args=()):
        self.program = program
        self.home = home
        self.display = display
        self.log_offset = home.log_size()
        self.port = free_port()
        self.driver = subprocess.Popen([DRIVER, "--port=%d" % self.port, "--host=127.0.0.1"],
                                       env=home.env(display, extra_env), stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        # The driver's output carries the program's standard output and error. Drained into a file, so a
        # chatty program never blocks on a full pipe and tests can read what it printed.
        self.output_file = os.path.join(home.path, "output-%d.txt" % self.port)
        self._drain = threading.Thread(target=self._copy_output, daemon=True)
        self._drain.start()
        self.base = "http://127.0.0.1:%d" % self.port
        self.session = None
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": program, "args": ["--automation", *args]}}}}
        try:
            self._wait_for_driver()
            answer = self._call("POST", "/session", caps, timeout=STEP_TIMEOUT)
        except OSError as error:
            # The driver waits for the program's automation connection without a limit; what the program
            # printed and whether it is still there say why it never came.
            states = self.program_states()
            self.quit()  # a session that never started must not leave the driver or the program behind
            raise RuntimeError("the program's session did not start (%s); program processes %s; output:\n%s" % (
                error, states or "none", self.output_text()[-3000:])) from None
        except BaseException:
            self.quit()
            raise
        self.session = answer["sessionId"]

    def _copy_output(self):
        with open(self.output_file, "wb") as out:
            for line in iter(self.driver.stdout.readline, b""):
                out.write(line)
                out.flush()

    def output_text(self):
        """What the driver and the program have printed so far in this run."""
        with open(self.output_file, encoding="utf-8", errors="replace") as text:
            return text.read()

    def _wait_for_driver(self):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            if self.driver.poll() is not None:
                self._drain.join(5)
                raise RuntimeError("WebKitWebDriver ended: %s" % self.output_text())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("WebKitWebDriver did not listen within %ss" % STEP_TIMEOUT)

    def _call(self, method, path, body=None, timeout=STEP_TIMEOUT):
        data = json.dumps(body if body is not None else {}).encode() if method == "POST" else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            detail = json.loads(error.read() or b"{}").get("value", {})
            raise DriverError("%s %s: %s: %s" % (method, path, detail.get("error"), detail.get("message"))) from None

    def _session(self, method, path, body=None, timeout=STEP_TIMEOUT):
        return self._call(method, "/session/%s%s" % (self.session, path), body, timeout)

    # Page access.
    def run(self, script, *args, timeout=STEP_TIMEOUT):
        """Runs a function body in the page and returns its result (promises are awaited)."""
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)}, timeout=timeout)

    def run_async(self, script, *args, timeout=STEP_TIMEOUT):
        """Runs an async function body; its returned value (or a thrown error's message) comes back."""
        wrapped = ("const done = arguments[arguments.length - 1];"
                   "(async () => { %s })(...Array.from(arguments).slice(0, -1))"
                   ".then((v) => done({ok: true, value: v}), (e) => done({ok: false, error: String(e && e.message || e)}));"
                   % script)
        self._session("POST", "/timeouts", {"script": int(timeout * 1000)})
        answer = self._session("POST", "/execute/async", {"script": wrapped, "args": list(args)},
                               timeout=timeout + 10)
        if not answer.get("ok"):
            raise DriverError("page script failed: %s" % answer.get("error"))
        return answer.get("value")

    def wait_for(self, script, what, *args, timeout=STEP_TIMEOUT):
        """Polls a page expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.run(script, *args, timeout=10)
            # A navigation in progress answers with an error, or (a script caught by a reload) not at all.
            except (DriverError, OSError) as error:
                last = str(error)
            else:
                if last:
                    return last
            time.sleep(0.2)
        raise AssertionError("timed out waiting for %s (last answer: %r)" % (what, last))

    def url(self):
        return self._session("GET", "/url")

    def find(self, css):
        found = self._session("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def wait_for_element(self, css, timeout=STEP_TIMEOUT):
        # A re-render can take the element away between the page's query and the driver's lookup;
        # a lookup that misses waits for the element again, within the same time.
        deadline = time.monotonic() + timeout
        while True:
            self.wait_for("return !!document.querySelector(arguments[0]);", "element %s" % css, css,
                          timeout=max(1.0, deadline - time.monotonic()))
            try:
                return self.find(css)
            except DriverError as error:
                if "no such element" not in str(error) or time.monotonic() > deadline:
                    raise

    def click(self, css):
        self._session("POST", "/element/%s/click" % self.wait_for_element(css))

    def type(self, css, text):
        element = self.wait_for_element(css)
        self._session("POST", "/element/%s/clear" % element)
        self._session("POST", "/element/%s/value" % element, {"text": text})

    def window(self):
        """The program's top-level window on the display: the largest mapped one its processes own."""
        sizes = {}
        for pid in self.program_pids():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                   env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True,
                                   timeout=STEP_TIMEOUT)
            for window in found.stdout.split():
                info = x_tool(self.display, "xwininfo", "-id", window)
                width = int(re.search(r"Width: (\d+)", info).group(1))
                height = int(re.search(r"Height: (\d+)", info).group(1))
                sizes[window] = width * height
        if not sizes:
            raise RuntimeError("the program has no window on %s" % self.display)
        return max(sizes, key=sizes.get)

    def _capture(self):
        # Read from the X server, not through WebDriver: the driver's snapshot of a view drawn without
        # compositing never answers once the window has been resized.
        return subprocess.run(["import", "-display", self.display, "-window", self.window(), "png:-"],
                              capture_output=True, timeout=STEP_TIMEOUT, check=True).stdout

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(self._capture())

    def settled_screenshot(self, path, timeout=STEP_TIMEOUT):
        """A screenshot once painting has caught up: two frames later, and two captures in a row alike.

        Under a loaded machine the capture can lag the document by a few frames. CSS animations are
        paused, transitions jump to their end and the text caret is hidden for the capture: a pulsing
        icon or a blinking caret would make no two captures alike, and the wait would run to its end."""
        self.run_async(STILL_PAGE)
        try:
            deadline = time.monotonic() + timeout
            previous = None
            while True:
                shot = self._capture()
                if shot == previous or time.monotonic() > deadline:
                    break
                previous = shot
                time.sleep(0.3)
        finally:
            self.run("document.getElementById('ostrelle-still-page')?.remove();")
        with open(path, "wb") as out:
            out.write(shot)

    def window_rect(self, width, height):
        self._session("POST", "/window/rect", {"width": width, "height": height})

    # The program from outside.
    def wait_for_log(self, pattern, what, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            match = re.search(pattern, self.home.log_text(self.log_offset), re.MULTILINE)
            if match:
                return match
            time.sleep(0.2)
        raise AssertionError("no log line with %s within %ss" % (what, timeout))

    def wait_for_mount(self, path="", timeout=STEP_TIMEOUT):
        """Waits for the web client's mount line (local builds log it), for a path ending as given."""
        return self.wait_for_log(r'OSTRELLE-WEB mounted \{"path":"[^"]*%s"' % re.escape(path),
                                 "the web client mounted at ...%s" % path, timeout=timeout)

    def sign_in_and_open(self, account, path, timeout=STEP_TIMEOUT):
        """Signs in once the client has mounted, then loads `path` in full and waits for it to mount."""
        self.wait_for_mount()
        self.log_offset = self.home.log_size()
        self.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                       "setTimeout(() => location.assign(arguments[2]), 0);",
                       account["email"], account["password"], path)
        self.wait_for_mount(path.split("?")[0], timeout=timeout)

    def program_pids(self):
        """This run's processes of the program's file: the driver's child and anything it spawned.

        Only those of the driver's session (it was started in a session of its own): a program that
        a person has open on the same machine, or another test's, is never one of them."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath("/proc/%s/exe" % entry) == os.path.realpath(self.program) and \
                        os.getsid(int(entry)) == self.driver.pid:
                    pids.append(int(entry))
            except OSError:
                continue
        return pids

    def program_states(self):
        """Each program process with its state letter (Z: ended, never reaped)."""
        states = {}
        for pid in self.program_pids():
            try:
                with open("/proc/%d/stat" % pid) as stat:
                    states[pid] = stat.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
        return states

    def launch_again(self, *args):
        """Starts the program a second time in the same home, as a link click would; returns its status."""
        return subprocess.run([self.program, *args], env=self.home.env(self.display), capture_output=True,
                              timeout=STEP_TIMEOUT).returncode

    def quit(self):
        """Ends the session (the driver closes the program) and the driver."""
        if self.session:
            try:
                self._call("DELETE", "/session/%s" % self.session, timeout=20)
            except (DriverError, OSError):
                pass
            self.session = None
        for pid in self.program_pids():
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        if self.driver.poll() is None:
            os.killpg(self.driver.pid, signal.SIGTERM)
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.driver.pid, signal.SIGKILL)
                self.driver.wait()
        # A program still ending keeps its single-instance socket: the next start in the same home would
        # hand its links over and exit, and that session would never start.
        deadline = time.monotonic() + 10
        while self.program_pids() and time.monotonic() < deadline:
            time.sleep(0.05)
        for pid in self.program_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


class LocalService:
    """Prepares accounts on the running local service by REST, as web/e2e/local-service.mjs does."""

    def __init__(self, settings):
        self.settings = settings

    def _post(self, port, path, body, headers=None):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                         method="POST", headers=dict({"Content-Type": "application/json"},
                                                                     **(headers or {})))
        try:
            with urllib.request.urlopen(request, timeout=STEP_TIMEOUT) as response:
                return json.loads(response.read())
        except urllib.error.HTTPError as error:
            raise AssertionError("%s failed: %s %s" % (path, error.code, error.read()[:500])) from None

    def sign_up(self, email, password):
        return self._post(self.settings["ports"]["auth"],
                          "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local",
                          {"email": email, "password": password, "returnSecureToken": True})

    def call(self, id_token, name, data):
        path = "/%s/%s/%s" % (self.settings["projectId"], self.settings["region"], name)
        return self._post(self.settings["ports"]["functions"], path, {"data": data},
                          {"Authorization": "Bearer " + id_token})["result"]

    def account_with_organization(self, label):
        """A fresh account that belongs to one new organization."""
        stamp = "%d" % (time.time() * 1000)
        email = "%s-%s@ostrelle.test" % (label, stamp)
        password = "local-desktop-password"
        account = self.sign_up(email, password)
        name = "Desktop %s %s" % (label, stamp)
        created = self.call(account["idToken"], "dailyOrganization", {
            "type": "ORGANIZATION_CREATE", "name": name,
            "attributes": {"coreBehaviour": [{"date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                                              "vision": "", "values": "", "goals": []}]}})
        return {"email": email, "password": password, "uid": account["localId"], "idToken": account["idToken"],
                "organizationName": name, "organizationId": created["id"]}


class Cases:
    """Runs named steps, each one JUnit case; a failing step does not stop the ones after it."""

    def __init__(self, suite):
        self.suite = suite
        self.results = []

    def check(self, name, step):
        started = time.monotonic()
        try:
            step()
            failure = None
            print("ok  ", name, flush=True)
        except Exception as error:  # every failure is one failed case, reported in the JUnit file
            failure = "%s: %s" % (type(error).__name__, error)
            print("FAIL", name, "\n    ", failure, flush=True)
        self.results.append((name, time.monotonic() - started, failure))
        return failure is None

    def write(self, path):
        root = ET.Element("testsuites")
        suite = ET.SubElement(root, "testsuite", name=self.suite, tests=str(len(self.results)),
                              failures=str(sum(1 for r in self.results if r[2])))
        for name, seconds, failure in self.results:
            case = ET.SubElement(suite, "testcase", classname=self.suite, name=name, time="%.3f" % seconds)
            if failure:
                ET.SubElement(case, "failure", message=failure[:2000])
        ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
        return all(r[2] is None for r in self.results)
