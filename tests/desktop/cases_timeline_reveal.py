"""The notes timeline inside the program: scrolling to its end brings the next days, and each day's
masonry places its entries. WebKit watches the list's end from the scroller inside ion-content's
shadow root, and reports which days it renders; both must work here as they do in Chromium.
"""
import json
import time

import harness

DAYS = 3
PER_DAY = 15

# Scrolls the visible list to its end; answers once every day is shown and every wall placed.
SCROLL_AND_COUNT = """
  const content = [...document.querySelectorAll('ion-content')].find((node) => node.offsetParent !== null);
  if (!content) return false;
  const scroller = await content.getScrollElement();
  scroller.scrollTop = scroller.scrollHeight;
  const walls = [...document.querySelectorAll('[data-testid="masonry-wall"]')];
  const placed = walls.every((wall) => wall.style.height !== '' && wall.children.length === arguments[1]);
  return walls.length === arguments[0] && placed;
"""


def write_days(service, owner):
    noon = time.time() - time.time() % 86400 + 12 * 3600
    for index in range(DAYS * PER_DAY):
        created = noon - (index // PER_DAY) * 86400 - (index % PER_DAY) * 60
        service.call(owner["idToken"], "dailyCreate", {
            "id": None, "organizationId": owner["organizationId"], "title": "Day note %d" % index,
            "content": json.dumps({"type": "doc", "content": [
                {"type": "paragraph", "content": [{"type": "text", "text": "Day note %d" % index}]}]}),
            "attributes": {"label": "daily-update", "daily": {"type": "today"}},
            "permissions": "organization",
            "createdAt": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(created))})


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    owner = service.account_with_organization("desktop-reveal")
    write_days(service, owner)
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def revealed():
            desktop.sign_in_and_open(owner, "/%s/app/timeline" % owner["organizationId"])
            desktop.wait_for_element('[data-testid="timeline-day"]')
            deadline = time.monotonic() + 60
            while not desktop.run_async(SCROLL_AND_COUNT, DAYS, PER_DAY):
                if time.monotonic() > deadline:
                    seen = desktop.run("return [...document.querySelectorAll('[data-testid=\"masonry-wall\"]')]"
                                       ".map((wall) => [wall.children.length, wall.style.height]);")
                    raise AssertionError("the days after scrolling to the end: %r" % (seen,))
                time.sleep(0.3)
        cases.check("scrolling the notes timeline to its end shows every day, each placed", revealed)
    finally:
        desktop.quit()
        home.remove()
