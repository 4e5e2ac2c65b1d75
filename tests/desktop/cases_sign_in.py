"""The sign-in page inside the program: e-mail sign-in, the provider hand-off to the system browser,
and how the page looks in light and dark at a desktop and a phone size."""
import contextlib
import urllib.parse

import harness

FIELD = '[data-testid="field-%s"] input'
# (colour mode, window size, the page background the whole window below the title bar shows)
LOOKS = [
    ("light", (1200, 700), (0xFF, 0xFF, 0xFF)),
    ("dark", (390, 844), None),
]


@contextlib.contextmanager
def program_run(ctx, record_opener=False):
    """One run of the program in a fresh home; yields it and its home (with the recording opener when asked)."""
    home = harness.Home()
    try:
        if record_opener:
            home.record_opener()
        desktop = ctx.desktop(home)
        try:
            yield desktop, home
        finally:
            desktop.quit()
    finally:
        home.remove()


def wait_for_sign_in_page(desktop):
    desktop.wait_for_element('[data-testid="auth-page"]')
    desktop.wait_for_element(FIELD % "email")


def check_email_sign_in(ctx, cases, account):
    with program_run(ctx) as (desktop, _):
        def signs_in():
            wait_for_sign_in_page(desktop)
            desktop.type(FIELD % "email", account["email"])
            desktop.type(FIELD % "password", account["password"])
            desktop.click('[data-testid="auth-submit"]')
            my_day = "/%s/app/my-day" % account["organizationId"]
            desktop.wait_for("return location.pathname === arguments[0];", "My Day after the sign-in", my_day)
            # The router keeps earlier pages in the document, hidden once the page transition ends.
            desktop.wait_for("return ![...document.querySelectorAll('[data-testid=\"auth-page\"]')]"
                             ".some((e) => e.getClientRects().length > 0 && !e.closest('.ion-page-hidden'));",
                             "the sign-in page to be hidden on My Day")
        cases.check("e-mail sign-in through the sign-in page lands on the organization's My Day", signs_in)

        def wrong_password():
            desktop.run_async("await window.__OSTRELLE_LOCAL__.signOut(); window.__leaving = true;")
            desktop.run("location.assign('/');")
            desktop.wait_for("return !window.__leaving && !!document.querySelector(arguments[0]);",
                             "a fresh sign-in page", FIELD % "email")
            desktop.type(FIELD % "email", account["email"])
            desktop.type(FIELD % "password", account["password"] + "-wrong")
            desktop.click('[data-testid="auth-submit"]')
            text = desktop.wait_for("const e = document.querySelector('[data-testid=\"auth-error\"]');"
                                    "return e && e.textContent.trim();", "the error text")
            assert text == "Incorrect password. Please try again or reset your password.", text
            state = desktop.run("const b = document.querySelector('[data-testid=\"auth-submit\"]');"
                                "return [b.disabled, b.textContent.trim(), location.pathname];")
            assert state == [False, "Log in", "/"], state
        cases.check("a wrong password shows its text and leaves the form usable", wrong_password)


# The provider buttons, each pressed in turn in one run of the program.
HAND_OFF_PROVIDERS = ["google", "microsoft"]


def check_provider_hand_off(ctx, cases):
    with program_run(ctx, record_opener=True) as (desktop, home):
        for count, provider in enumerate(HAND_OFF_PROVIDERS, start=1):
            def hands_off(provider=provider, count=count):
                wait_for_sign_in_page(desktop)
                app_url = desktop.run("return window.__OSTRELLE_CONFIG__.appUrl;")
                desktop.click('.auth-social-button[data-provider="%s"]' % provider)
                calls = home.wait_for_opened(count)
                assert len(calls) == count, calls
                address = urllib.parse.urlsplit(calls[-1])
                expected = urllib.parse.urlsplit(app_url)
                assert (address.scheme, address.netloc) == (expected.scheme, expected.netloc), (calls[-1], app_url)
                assert (address.path, address.query, address.fragment) == ("/", "desktopApp=true", ""), calls[-1]
                # No sign-in ran in the window: no second window, still signed out on the form, which is usable.
                handles = desktop._session("GET", "/window/handles")
                assert len(handles) == 1, handles
                state = desktop.wait_for(
                    "const b = [...document.querySelectorAll('.auth-social-button, [data-testid=\"auth-submit\"]')];"
                    "return b.length === 4 && b.every((x) => !x.disabled) && location.pathname;", "the form usable again")
                assert state == "/", state
            cases.check("the %s button hands the sign-in to the system browser" % provider, hands_off)


def check_looks(ctx, cases):
    with program_run(ctx) as (desktop, _):
        for mode, (width, height), background in LOOKS:
            def look(mode=mode, width=width, height=height, background=background):
                # The reload waits for the page it replaces: a reload while the first page still loads
                # may leave the view without a document. The marker goes with the old document.
                wait_for_sign_in_page(desktop)
                desktop.run("window.__beforeReload = true;"
                            " localStorage.setItem('ostrelle-color-mode', arguments[0]); location.reload();", mode)
                desktop.wait_for("return !window.__beforeReload"
                                 " && document.documentElement.classList.contains(arguments[0] + '-mode')"
                                 " && !!document.querySelector('[data-testid=\"auth-page\"] input');",
                                 "the sign-in page in %s mode" % mode, mode)
                desktop.window_rect(width, height)
                desktop.wait_for("return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];",
                                 "a %dx%d window" % (width, height), width, height)
                shot = "%s/desktop-sign-in-%dx%d-%s.png" % (ctx.results, width, height, mode)
                desktop.settled_screenshot(shot)
                page = harness.pixel(shot, 2, 60)
                if background:
                    assert harness.close_to(page, background), "the %s page is %s" % (mode, page)
                else:
                    assert max(page) < 0x40, "the %s page is %s" % (mode, page)
                for y in (height // 2, height - 2):
                    assert harness.close_to(harness.pixel(shot, 2, y), page), \
                        "at y=%d the window shows %s, not the page's %s" % (y, harness.pixel(shot, 2, y), page)
                heading = desktop.run("const h = document.querySelector('[data-testid=\"auth-heading\"]')"
                                      ".getBoundingClientRect(); return [h.top, h.left, h.right];")
                assert heading[0] >= 40, "the heading starts under the title bar: %s" % heading
                assert 0 <= heading[1] and heading[2] <= width, "the heading leaves the window: %s" % heading
                column = desktop.run("return document.querySelector('[data-testid=\"auth-submit\"]')"
                                     ".getBoundingClientRect().width;")
                assert column <= 380, column
            cases.check("the sign-in page fills a %dx%d window in %s mode" % (width, height, mode), look)


def run(ctx, cases):
    account = harness.LocalService(ctx.settings).account_with_organization("sign-in")
    check_email_sign_in(ctx, cases, account)
    check_provider_hand_off(ctx, cases)
    check_looks(ctx, cases)
