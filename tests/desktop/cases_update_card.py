"""The update card against a release feed on 127.0.0.1, with the real updater and process plugins.

The release build's feed address and key stay as they are: this module builds two programs of its
own (in build/desktop-update, version 1.0.6 and then 1.0.5) whose feed is
a loopback server and whose key is a minisign key made here. The server sends the archive in parts
and holds each next part until the page has shown the progress of those it has, so the download lasts
as long as watching it takes, however slow the machine. The running copy of 1.0.5 is
offered 1.0.6; "Update Now" shows the progress, installs over the copy and restarts into 1.0.6. A
signature made with another key brings the buttons back and leaves the program as it was.
"""
import base64
import gzip
import hashlib
import http.server
import json
import os
import re
import shutil
import subprocess
import threading
import time

import harness
from cases_deep_link_sign_in import account_with_organization

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
KEYS = os.path.join(REPO, "build", "desktop-update-keys")
CURRENT, NEXT = "1.0.5", "1.0.6"
PLATFORM = "linux-x86_64"
CHUNK = 32 * 1024
PARTS = 4
HOLD_LIMIT = 180  # seconds a held part waits for the page before it goes anyway (and the case fails)


class ProgressGate:
    """The highest percent the page has shown, reported by the test's watcher; the server waits on it."""

    def __init__(self):
        self.condition = threading.Condition()
        self.percent = -1

    def reset(self):
        with self.condition:
            self.percent = -1

    def shown(self, percent):
        with self.condition:
            self.percent = max(self.percent, percent)
            self.condition.notify_all()

    def wait_for(self, percent):
        with self.condition:
            return self.condition.wait_for(lambda: self.percent >= percent, timeout=HOLD_LIMIT)


class ReleaseServer:
    """Serves files from memory on 127.0.0.1, the archive in parts that wait for the page's progress."""

    def __init__(self):
        self.files = {}
        self.gate = ProgressGate()
        files, gate = self.files, self.gate

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if len(body) <= CHUNK:
                    self.wfile.write(body)
                    return
                # Each next part once the page shows at least the percent it has received so far.
                part = -(-len(body) // PARTS)
                for start in range(0, len(body), part):
                    if start > 0:
                        gate.wait_for(max(1, start * 100 // len(body)))
                    for piece in range(start, min(start + part, len(body)), CHUNK):
                        self.wfile.write(body[piece:min(piece + CHUNK, start + part, len(body))])
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def run_tool(*args, cwd=REPO, timeout=900):
    done = subprocess.run(list(args), cwd=cwd, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("%s failed:\n%s%s" % (" ".join(args[:3]), done.stdout[-3000:], done.stderr[-3000:]))
    return done.stdout


def make_key(name):
    public, secret = os.path.join(KEYS, name + ".pub"), os.path.join(KEYS, name + ".key")
    if not os.path.exists(secret):
        os.makedirs(KEYS, exist_ok=True)
        run_tool("minisign", "-G", "-W", "-f", "-p", public, "-s", secret)
    return public, secret


def build_program(version, endpoint, pubkey):
    """Builds the program for one version in the shared update build folder; returns a copy of it."""
    build = os.path.join(REPO, "build", "desktop-update")
    # One configuration for both versions: the version lives in one small generated unit, so the
    # second version recompiles that unit and relinks.
    output = run_tool(os.path.join(REPO, "scripts", "build-config.sh"), "desktop-update",
                      "-DOSTRELLE_VERSION=" + version, "-DOSTRELLE_UPDATE_ENDPOINT=" + endpoint,
                      "-DOSTRELLE_UPDATER_PUBKEY=" + pubkey, "ostrelle", timeout=1800)
    compiled = re.findall(r"Building CXX object (\S+)", output)
    kept = os.path.join(build, "ostrelle-" + version)
    shutil.copy2(os.path.join(build, "src", "ostrelle"), kept)
    return kept, compiled


def signature_of(archive, secret):
    signature = archive + ".minisig"
    run_tool("minisign", "-S", "-s", secret, "-m", archive, "-x", signature)
    with open(signature, "rb") as text:
        return base64.b64encode(text.read()).decode()


def publish(server, work, program, secret):
    """Offers `program` as NEXT, signed with `secret`; returns the installed program's expected digest."""
    stripped = os.path.join(work, "next-program")
    run_tool("strip", "-o", stripped, program)
    with open(stripped, "rb") as plain:
        content = plain.read()
    archive = os.path.join(work, "next.gz")
    with gzip.open(archive, "wb", compresslevel=1) as packed:
        packed.write(content)
    with open(archive, "rb") as packed:
        server.files["/next.gz"] = packed.read()
    feed = {"version": NEXT, "notes": "Faster starts", "pub_date": "2026-12-01T09:00:00Z",
            "platforms": {PLATFORM: {"url": "http://127.0.0.1:%d/next.gz" % server.port,
                                     "signature": signature_of(archive, secret)}}}
    server.files["/latest.json"] = json.dumps(feed).encode()
    return hashlib.sha256(content).hexdigest()


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def mounted_reports(home, since):
    return [json.loads(m) for m in re.findall(r"OSTRELLE-WEB mounted (\{.*\})$", home.log_text(since), re.MULTILINE)]


def wait_until(condition, what, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


CARD = ".update-card"
PERCENT = "const p = document.querySelector('.update-card-percent'); return p ? p.textContent.trim() : null;"


def open_card(desktop, account):
    """Signed in on My Day (the card lives in the organization layout), where the card must show."""
    desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the web client")
    my_day = "/%s/app/my-day" % account["organizationId"]
    # A program that kept its sign-in goes to My Day by itself, maybe only after this check: the load
    # below then replaces that page, and a card found (and clicked) on it would be lost with it. The
    # mark lives only in the document that asked for the load.
    if not desktop.run("return location.pathname.includes('/app/');"):
        desktop.run_async("window.__ostrelleBeforeLoad = true;"
                          "await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                          "setTimeout(() => location.assign(arguments[2]), 0);", account["email"], account["password"], my_day)
    desktop.wait_for("return !window.__ostrelleBeforeLoad && location.pathname === arguments[0];", "My Day", my_day,
                     timeout=60)
    # The card may be drawn again while the page settles, so its texts are read once all three are there.
    texts = desktop.wait_for("const c = document.querySelector(arguments[0]);"
                             "if (!c) return null;"
                             "const parts = ['.update-card-title', '.update-card-version', '.update-card-notes']"
                             ".map((css) => c.querySelector(css));"
                             "return parts.every(Boolean) && parts.map((part) => part.textContent.trim());",
                             "the update card's texts", CARD, timeout=60)
    assert texts == ["Update Available", "v" + NEXT, "Faster starts"], texts


def click_update_now(desktop):
    """Clicks "Update Now" until a document takes the click. A program that kept its sign-in can load
    My Day once more by itself after the card showed, and a click on the page it replaced is lost."""
    for _ in range(5):
        desktop.run("window.__ostrelleUpdateClick = true;")
        desktop.click(".update-card-now")
        state = wait_until(lambda: desktop.run(
            "if (!window.__ostrelleUpdateClick) return 'replaced';"
            "if (document.querySelector('.update-card-percent')) return 'started';"
            "return document.querySelector('.update-card-now') ? null : 'started';"), "the click's effect", timeout=60)
        if state == "started":
            return
    raise AssertionError("every click on Update Now was lost with a replaced page")


def watch_progress(desktop, gate):
    """Percent texts seen while the download runs, until the card's buttons return or the page goes.
    Each new one is reported to the release server, which sends the archive's next part on it."""
    seen = []
    deadline = time.monotonic() + PARTS * HOLD_LIMIT
    while time.monotonic() < deadline:
        try:
            text = desktop.run(PERCENT)
            buttons = desktop.run("return !!document.querySelector('.update-card-now');")
        except (harness.DriverError, OSError):
            break  # the program restarted under the driver
        if text and (not seen or seen[-1] != text):
            seen.append(text)
            gate.shown(int(text.rstrip("%")))
        if buttons and seen:
            break
        time.sleep(0.05)
    return [int(text.rstrip("%")) for text in seen]


def run(ctx, cases):
    public, secret = make_key("release")
    _, other_secret = make_key("other")
    with open(public, "rb") as key:
        pubkey = base64.b64encode(key.read()).decode()
    server = ReleaseServer()
    account = account_with_organization(ctx.settings)
    home = harness.Home()
    desktop = None
    try:
        endpoint = "http://127.0.0.1:%d/latest.json" % server.port
        programs = {}

        compiled = {}

        def build():
            programs["next"], _ = build_program(NEXT, endpoint, pubkey)
            programs["current"], compiled["current"] = build_program(CURRENT, endpoint, pubkey)
        if not cases.check("programs with a loopback release feed build", build):
            return

        def relink():
            # Only the version differs between the two: one unit to compile, then the link.
            assert [os.path.basename(o) for o in compiled["current"]] == ["version.cpp.o"], compiled["current"]
        cases.check("the second version recompiles only the version's unit and relinks", relink)
        installed = os.path.join(home.path, "app", "ostrelle")
        os.makedirs(os.path.dirname(installed))
        shutil.copy2(programs["current"], installed)
        before = digest(installed)

        publish(server, home.path, programs["next"], other_secret)
        desktop = harness.Desktop(installed, ctx.display, home)

        def bad_signature():
            open_card(desktop, account)
            server.gate.reset()
            desktop.click(".update-card-now")
            desktop.wait_for("return !document.querySelector('.update-card-now');", "the download to start")
            watch_progress(desktop, server.gate)
            desktop.wait_for("return !!document.querySelector('.update-card-now') && !!document.querySelector('.update-card-later');",
                             "the buttons to come back")
            assert digest(installed) == before, "a refused update changed the program"
        cases.check("a bad signature brings the buttons back and keeps the program", bad_signature)

        def later():
            desktop.click(".update-card-later")
            desktop.wait_for("return !document.querySelector(arguments[0]);", "the card to go", CARD)
        cases.check('"Later" puts the card away', later)
        desktop.quit()

        expected = publish(server, home.path, programs["next"], secret)
        desktop = harness.Desktop(installed, ctx.display, home)

        def update_now():
            open_card(desktop, account)
            pid = wait_until(lambda: desktop.program_pids(), "the program's process")[0]
            log_mark = home.log_size()
            server.gate.reset()
            click_update_now(desktop)
            progress = watch_progress(desktop, server.gate)
            assert len(progress) >= 3 and progress == sorted(progress) and 0 < progress[1] < 100, progress
            # The page's own mount report can reach the log after its card shows, so after the mark the
            # restart's report is waited for by its version.
            wait_until(lambda: [r for r in mounted_reports(home, log_mark) if r["version"] == NEXT],
                       "the restarted web client's mount")
            assert digest(installed) == expected, "the installed program is not the published one"
            # The same process now runs the new file: restarted in place, not a second program.
            assert os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(installed)
        cases.check('"Update Now" shows the progress, installs and restarts into the new version', update_now)
    finally:
        if desktop:
            desktop.quit()
        server.stop()
        home.remove()
