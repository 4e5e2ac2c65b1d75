#!/usr/bin/env python3
"""The profile's export and the inbox at size against a small organization, in the program's own web view.

Usage: pages.py PROGRAM [ROUNDS]   (needs web/dist, the built program and the running local service)

Two organizations: a large one with 2,000 entries (a paragraph of some 400 characters each, 20 a day)
and 200 notifications for its owner, and a small one with 20 entries and 5 notifications. For each,
the program (under a private Xvfb, as the program draws by itself) opens the profile and times
"Generate Snapshot" (a year's range) to the result drawn, and the profile's bell to the inbox's first
screen of rows drawn, ROUNDS (5) times each. "Drawn" is the frame after the one in which the page
first shows the result; a long export and a long inbox come in parts after their first screen, and
the time to their last part is printed beside. Prints the medians, the ratios large / small against
the 1.5x targets and the load average before and after; exits 1 on a miss.
"""
import json
import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import harness  # noqa: E402  (the desktop tests' driver)
import run as desktop_run  # noqa: E402  (for the local service's settings)

TARGET = 1.5
PER_DAY = 20
DAY_MS = 86_400_000
SIZES = {"large": {"entries": 2000, "notifications": 200}, "small": {"entries": 20, "notifications": 5}}
SCREEN_ROWS = 8
# The export's way: the call asked, sent and its answer received (resource timing), the answer read by
# the SDK, set on the page, cut into parts, the top part sanitised and in place.
STEPS = ("asked", "sent", "received", "answered", "set", "cut", "top")
WORDS = ("what was done today, what comes next and what stands in the way of the release; "
         "the review found two faults in the import and one in the export, both mended. ")

# Resolves with the time from `start` to the frame after the one in which `ready()` first held.
DRAWN = """
const drawn = (start, ready, limitMs) => new Promise((resolve, reject) => {
  let seen = false;
  const tick = () => {
    if (seen) return resolve(performance.now() - start);
    if (performance.now() - start > limitMs) return reject(new Error('not drawn within ' + limitMs + ' ms'));
    if (ready()) seen = true;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
});
const shown = (element) => !!element && element.offsetParent !== null;
const settle = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
"""

EXPORT = DRAWN + """
const [limitMs] = arguments;
const find = (id) => [...document.querySelectorAll('[data-testid="' + id + '"]')].find(shown);
const days = find('me-snapshot-daysRange').querySelector('input');
days.value = '365';
days.dispatchEvent(new Event('input', { bubbles: true }));
await settle();
const start = performance.now();
find('me-snapshot-generate').click();
const took = await drawn(start, () => {
  const result = find('me-snapshot-result');
  return !!result && result.textContent.length > 0;
}, limitMs);
// A long result comes in parts after its top: the whole of it is in once the element is no longer busy.
const whole = await drawn(start, () => find('me-snapshot-result').getAttribute('aria-busy') !== 'true', limitMs);
// The way there, from the page's own marks and the call's resource timing, each from the press.
const at = (name) => {
  const marks = performance.getEntriesByName(name).filter((entry) => entry.startTime >= start);
  return marks.length > 0 ? marks[marks.length - 1].startTime - start : null;
};
const call = performance.getEntriesByType('resource')
  .filter((entry) => entry.name.includes('dailyInit') && entry.startTime >= start).pop();
const steps = {
  asked: at('export-asked'),
  sent: call ? call.startTime - start : null,
  received: call ? call.responseEnd - start : null,
  answered: at('export-answered'), set: at('export-set'), cut: at('export-cut'), top: at('export-top'),
};
return { took, whole, chars: find('me-snapshot-result').textContent.length, steps };
"""

INBOX = DRAWN + "const SCREEN_ROWS = %d;" % SCREEN_ROWS + """
const [count, limitMs] = arguments;
const start = performance.now();
[...document.querySelectorAll('[data-testid="notifications-bell"]')].find(shown).click();
const list = () => [...document.querySelectorAll('[data-testid="notifications-list"]')].find(shown);
const rows = () => (list() ? list().querySelectorAll('[data-testid="notification-single"]').length : 0);
// The modal shows about eight rows: drawn once they are (or all of a shorter inbox); a long inbox
// mounts the rest after them, all in once the list is no longer busy.
const took = await drawn(start, () => rows() >= Math.min(count, SCREEN_ROWS), limitMs);
const whole = await drawn(start, () => rows() >= count && list().getAttribute('aria-busy') !== 'true', limitMs);
return { took, whole, rows: rows() };
"""


def paragraph(text):
    return {"type": "paragraph", "content": [{"type": "text", "text": text}]}


def fill(service, account, member, size):
    """The entries, 20 a day going back from today, and the member's comments on the newest one."""
    now = time.time() * 1000

    def create(index):
        created = now - (index // PER_DAY) * DAY_MS - (index % PER_DAY) * 60_000
        content = {"type": "doc", "content": [paragraph("Update %d: %s" % (index, WORDS * 2))]}
        return service.call(account["idToken"], "dailyCreate", {
            "id": None, "organizationId": account["organizationId"], "title": "Update %d" % index,
            "content": json.dumps(content), "attributes": {"label": "daily-update", "daily": {"type": "today"}},
            "permissions": "organization",
            "createdAt": time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(created / 1000)) + ".000Z"})

    with ThreadPoolExecutor(4) as pool:
        created = list(pool.map(create, range(size["entries"])))
    invitation = service.call(account["idToken"], "dailyInvitation", {
        "type": "INVITATION_CREATE", "organizationId": account["organizationId"], "force": False})
    service.call(member["idToken"], "dailyInvitation",
                 {"type": "INVITATION_ACCEPT", "code": invitation["invitations"][-1]["code"]})
    entry = created[0]["widget"]["id"]

    def comment(index):
        service.call(member["idToken"], "dailyReactions", {"actionType": "ADD_COMMENT", "newComment": {
            "resourceId": entry, "resourceType": "widget", "ownerId": member["localId"], "parentId": None,
            "comment": {"type": "doc", "content": [paragraph("Comment %d" % index)]}}})

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(comment, range(size["notifications"])))


def measure(program, account, size, rounds):
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(program, display, home)
    try:
        desktop.window_rect(1200, 700)
        base = "/%s/app/" % account["organizationId"]
        desktop.sign_in_and_open(account, base + "me", timeout=120)
        export, inbox = [], []
        for _ in range(rounds):
            desktop.wait_for("return [...document.querySelectorAll('[data-testid=\"me-snapshot\"]')]"
                             ".some((node) => node.offsetParent !== null);", "the profile's export item")
            desktop.run("[...document.querySelectorAll('[data-testid=\"me-snapshot\"]')]"
                        ".find((node) => node.offsetParent !== null).click();")
            desktop.wait_for("return [...document.querySelectorAll('[data-testid=\"me-snapshot-generate\"]')]"
                             ".some((node) => node.offsetParent !== null);", "the export's options")
            export.append(desktop.run_async(EXPORT, 60_000, timeout=90))
            desktop.run("[...document.querySelectorAll('[data-testid=\"me-snapshot-close\"]')]"
                        ".find((node) => node.offsetParent !== null).click();")
            desktop.wait_for("return ![...document.querySelectorAll('[data-testid=\"me-snapshot-modal\"]')]"
                             ".some((node) => node.offsetParent !== null);", "the export closed")
        # The profile's own bell: unlike My Day, the page beneath the inbox does not grow with the entries.
        desktop.wait_for("return [...document.querySelectorAll('[data-testid=\"notifications-bell\"]')]"
                         ".some((node) => node.offsetParent !== null);", "the bell")
        for _ in range(rounds):
            inbox.append(desktop.run_async(INBOX, size["notifications"], 60_000, timeout=90))
            desktop.run("[...document.querySelectorAll('[data-testid=\"notifications-close\"]')]"
                        ".find((node) => node.offsetParent !== null).click();")
            desktop.wait_for("return ![...document.querySelectorAll('[data-testid=\"notifications-modal\"]')]"
                             ".some((node) => node.offsetParent !== null);", "the inbox closed")
        return {"export": export, "inbox": inbox}
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


def main(program, rounds="5"):
    rounds = int(rounds)
    settings = desktop_run.Context(program, "", "").settings
    service = harness.LocalService(settings)
    accounts = {}
    for name, size in SIZES.items():
        account = service.account_with_organization("bench-pages-" + name)
        stamp = "%d" % (time.time() * 1000)
        member = service.sign_up("bench-pages-member-%s-%s@ostrelle.test" % (name, stamp), "local-desktop-password")
        fill(service, account, member, size)
        accounts[name] = account
    load_before = os.getloadavg()
    results = {name: measure(os.path.abspath(program), accounts[name], SIZES[name], rounds) for name in SIZES}
    load_after = os.getloadavg()
    print("the profile's export and the inbox in the program's web view, %d rounds each:" % rounds)
    medians = {}
    for name, result in results.items():
        size = SIZES[name]
        medians[name] = {kind: statistics.median(r["took"] for r in result[kind]) for kind in ("export", "inbox")}
        whole = {kind: statistics.median(r["whole"] for r in result[kind]) for kind in ("export", "inbox")}
        print("  %s (%d entries, %d notifications): export %.0f ms to its top drawn, %.0f ms to all of its %d"
              " characters; inbox %.0f ms to its first screen drawn, %.0f ms to all of its %d rows"
              % (name, size["entries"], size["notifications"], medians[name]["export"], whole["export"],
                 result["export"][-1]["chars"], medians[name]["inbox"], whole["inbox"], result["inbox"][-1]["rows"]))
    # Where the export's time goes: each step's median time from the press, then from the step before.
    for name, result in results.items():
        steps = [r.get("steps") or {} for r in result["export"]]
        names = [key for key in STEPS if all(step.get(key) is not None for step in steps)]
        medians_at = {key: statistics.median(step[key] for step in steps) for key in names}
        print("  %s export's way, ms from the press (and from the step before): %s" % (name, ", ".join(
            "%s %.1f (+%.1f)" % (key, medians_at[key], statistics.median(
                step[key] - (step[names[index - 1]] if index else 0) for step in steps))
            for index, key in enumerate(names))))
    failed = False
    for kind, what in (("export", "export, Generate to the result drawn"),
                       ("inbox", "inbox, bell to its first screen drawn")):
        ratio = medians["large"][kind] / medians["small"][kind]
        met = ratio <= TARGET
        failed = failed or not met
        print("  %s, large / small: %.2fx (target at most %.1fx: %s)" % (what, ratio, TARGET,
                                                                       "met" if met else "MISSED"))
    print("  load average before %.1f, %.1f, %.1f; after %.1f, %.1f, %.1f (%d cores)"
          % (*load_before, *load_after, os.cpu_count()))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
