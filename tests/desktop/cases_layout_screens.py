"""The organization layout inside the program, light and dark, at a desktop and a phone size."""
import harness
from cases_deep_link_sign_in import account_with_organization

SIZES = [(1200, 700), (390, 844)]
# Each channel with an emoji shows it in the side navigation's first column. Beside the first one goes an
# empty box: the same mark with a character no font has. Returns [text, x, y, width, height] per mark,
# the empty box last.
EMOJI_MARKS = """const marks = [...document.querySelectorAll('.navigation-chats-label > span:first-child')]
    .filter((mark) => mark.textContent.trim() && mark.textContent.trim() !== '#');
  if (!marks.length) return false;
  if (!document.querySelector('.test-empty-box')) {
    const box = marks[0].cloneNode(false);
    box.classList.add('test-empty-box');
    box.textContent = '\\u{10FFFD}';
    marks[0].after(box);
  }
  return [...marks, document.querySelector('.test-empty-box')].map((mark) => {
    const box = mark.getBoundingClientRect();
    return [mark.textContent.trim(), Math.floor(box.left), Math.floor(box.top), Math.ceil(box.width),
            Math.ceil(box.height)];
  });"""
# A colour emoji has many pixels whose channels differ widely, or (a white or grey one) many more shades
# than the empty box, which is drawn in the text's grey.
EMOJI_SATURATION = 64
EMOJI_COLOURED_PIXELS = 20


def assert_emoji_in_colour(shot, boxes):
    def measure(x, y, width, height):
        pixels = harness.region_pixels(shot, x, y, width, height)
        return sum(1 for pixel in pixels if max(pixel) - min(pixel) >= EMOJI_SATURATION), len(set(pixels))
    *marks, empty = boxes
    _, box_shades = measure(*empty[1:])
    for text, x, y, width, height in marks:
        coloured, shades = measure(x, y, width, height)
        assert coloured >= EMOJI_COLOURED_PIXELS or shades >= 2 * box_shades, (
            "%s is drawn like an empty box: %d coloured pixels and %d shades (the empty box: %d shades)"
            % (text, coloured, shades, box_shades))


def run(ctx, cases):
    account = account_with_organization(ctx.settings)
    my_day = "/%s/app/my-day" % account["organizationId"]
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def signed_in():
            desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the web client")
            desktop.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                              "setTimeout(() => location.assign(arguments[2]), 0);",
                              account["email"], account["password"], my_day)
            desktop.wait_for("return location.pathname === arguments[0];", "My Day", my_day, timeout=60)
        if not cases.check("signed in on My Day", signed_in):
            return

        def emoji_in_colour():
            boxes = desktop.wait_for(EMOJI_MARKS, "channel emoji in the side navigation")
            shot = "%s/desktop-navigation-emoji.png" % ctx.results
            desktop.settled_screenshot(shot)
            desktop.run("document.querySelectorAll('.test-empty-box').forEach((box) => box.remove());")
            assert_emoji_in_colour(shot, boxes)
        cases.check("channel emoji in the side navigation are drawn in colour", emoji_in_colour)
        for width, height in SIZES:
            for mode in ("light", "dark"):
                def shot(width=width, height=height, mode=mode):
                    desktop.run("localStorage.setItem('ostrelle-color-mode', arguments[0]); location.reload();", mode)
                    desktop.wait_for(
                        "return document.readyState === 'complete' && !!document.querySelector('#main')"
                        " && !!document.querySelector('.title-bar')"
                        " && document.documentElement.classList.contains('dark') === (arguments[0] === 'dark');",
                        "the layout in %s mode after the reload" % mode, mode)
                    desktop.window_rect(width, height)
                    # The page fills the window at the size asked for; the title bar is drawn by the page.
                    desktop.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];",
                                     "a %dx%d window" % (width, height), width, height)
                    desktop.settled_screenshot("%s/desktop-layout-%dx%d-%s.png" % (ctx.results, width, height, mode))
                cases.check("layout at %dx%d in %s mode" % (width, height, mode), shot)
    finally:
        desktop.quit()
        home.remove()
