"""The recorder's "Input Device" and "Language" selects as the program paints them, in light and dark
mode: the text must stand out from the box it is drawn on. WebKitGTK paints a native select with its
own colours, so this is measured on the screenshot, not on the page's computed styles."""
from collections import Counter

import harness

MINIMUM_CONTRAST = 4.5
SELECTS = ("input-device", "transcription-language")
# The box of each select's text: inside its padding, left of the drop-down mark.
TEXT_BOXES = """
return arguments[0].map((id) => {
  const select = document.querySelector('[data-testid="' + id + '"]');
  const box = select.getBoundingClientRect();
  return [id, Math.ceil(box.left + 6), Math.ceil(box.top + box.height / 4), Math.floor(box.width / 2),
          Math.floor(box.height / 2)];
});
"""


def luminance(rgb):
    def channel(value):
        c = value / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def text_contrast(pixels):
    """The box's most common colour is its background; the pixel that differs most from it is the
    text's colour (a glyph's stem is drawn in full)."""
    background = Counter(pixels).most_common(1)[0][0]
    return background, max(contrast(pixel, background) for pixel in pixels)


def run(ctx, cases):
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-selects")
    note = "/%s/app/note/new?type=note" % account["organizationId"]
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def signed_in():
            desktop.window_rect(1200, 700)
            desktop.sign_in_and_open(account, note, timeout=90)
        if not cases.check("signed in on a new note", signed_in):
            return
        for mode in ("light", "dark"):
            def readable(mode=mode):
                desktop.log_offset = home.log_size()
                desktop.run("localStorage.setItem('ostrelle-color-mode', arguments[0]); location.reload();", mode)
                desktop.wait_for_mount("/app/note/new", timeout=60)
                desktop.wait_for("return document.documentElement.classList.contains(arguments[0] + '-mode');",
                                 "%s mode" % mode, mode)
                desktop.click('[data-testid="ai-tab-meetings"]')
                desktop.wait_for_element('[data-testid="transcription-language"]')
                shot = "%s/desktop-recorder-selects-%s.png" % (ctx.results, mode)
                desktop.settled_screenshot(shot)
                low = []
                for name, x, y, width, height in desktop.run(TEXT_BOXES, list(SELECTS)):
                    background, ratio = text_contrast(harness.region_pixels(shot, x, y, width, height))
                    if ratio < MINIMUM_CONTRAST:
                        low.append("%s: %.2f:1 on %s" % (name, ratio, background))
                assert not low, "select text below %s:1 (%s)" % (MINIMUM_CONTRAST, "; ".join(low))
            cases.check("the recorder's selects are readable in %s mode" % mode, readable)
    finally:
        desktop.quit()
        home.remove()
