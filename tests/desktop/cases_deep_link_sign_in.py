"""Sign-in by link: the browser signs in and mints the app-auth link, the program lands on My Day.

The browser half runs in Debian's Chromium (app_auth_link.mjs); the link then reaches the real
program both ways the system hands it over: as the first start's argument, and from a second launch
to the instance already running. The whole road starts at a provider button of the program, whose
address the "system browser" (a recording opener here) opens at the local service's web app.
"""
import json
import os
import re
import subprocess
import urllib.parse

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
LINK = re.compile(r"^ostrelle://apply-custom-token/(.+)$")


def account_with_organization(settings):
    return harness.LocalService(settings).account_with_organization("desktop-link")


def app_auth_link(account, hand_off=None):
    """The browser half; `hand_off` is the address the program gave the system browser, if any."""
    done = subprocess.run(["node", os.path.join(HERE, "app_auth_link.mjs"), account["email"], account["password"],
                           *([hand_off] if hand_off else [])], capture_output=True, text=True, timeout=150)
    if done.returncode != 0:
        raise AssertionError("the browser hand-off failed: %s" % done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def lands_on_my_day(desktop, account):
    path = "/%s/app/my-day" % account["organizationId"]
    desktop.wait_for("return location.pathname === arguments[0];", "My Day of the organization", path, timeout=90)
    # Signed in for real: the layout shows the organization the service knows this account by.
    desktop.wait_for(
        "return [...document.querySelectorAll('.navigation-chats')].some((n) => n.textContent.includes(arguments[0]));",
        "the organization's name in the side navigation", account["organizationName"])


def run(ctx, cases):
    account = account_with_organization(ctx.settings)
    minted = {}

    def browser_half():
        minted.update(app_auth_link(account))
        assert minted["heading"].strip() == "Continue to desktop app", minted
        assert minted["organizationId"] == account["organizationId"], minted
        token = LINK.match(minted["href"] or "")
        assert token and token.group(1) not in ("null", ""), minted["href"]
    if not cases.check("the browser, reached with desktopApp=true, signs in and offers the app-auth link", browser_half):
        return

    home = harness.Home()
    desktop = ctx.desktop(home, args=(minted["href"],))
    try:
        cases.check("started with the link, the program signs in and lands on the organization's My Day",
                    lambda: lands_on_my_day(desktop, account))
    finally:
        desktop.quit()
        home.remove()

    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def handed_over():
            desktop.wait_for_element('[data-testid="auth-page"]')
            started = desktop.program_pids()
            assert desktop.launch_again(minted["href"]) == 0
            lands_on_my_day(desktop, account)
            # The second launch handed the link over and ended; the first instance did the work.
            assert desktop.program_pids() == started, (started, desktop.program_pids())
        cases.check("a second launch with the link hands it to the running program, which lands on My Day",
                    handed_over)
    finally:
        desktop.quit()
        home.remove()

    home = harness.Home()
    home.record_opener()
    desktop = ctx.desktop(home)
    try:
        def browser_road():
            desktop.wait_for_element('[data-testid="auth-page"]')
            desktop.wait_for_element('.auth-social-button[data-provider="apple"]')
            desktop.click('.auth-social-button[data-provider="apple"]')
            opened = home.wait_for_opened(1)[-1]
            web_app = urllib.parse.urlsplit(ctx.settings["integrations"]["webAppUrl"])
            address = urllib.parse.urlsplit(opened)
            assert (address.scheme, address.netloc, address.path, address.query) == \
                (web_app.scheme, web_app.netloc, "/", "desktopApp=true"), opened
            # What the system browser does with it: the local service's web app signs in and offers the link.
            handed = app_auth_link(account, opened)
            assert handed["organizationId"] == account["organizationId"], handed
            token = LINK.match(handed["href"] or "")
            assert token and token.group(1) not in ("null", ""), handed["href"]
            started = desktop.program_pids()
            assert desktop.launch_again(handed["href"]) == 0
            lands_on_my_day(desktop, account)
            assert desktop.program_pids() == started, (started, desktop.program_pids())
        cases.check("the Apple button's address opens the web app in the browser, whose link signs the program in",
                    browser_road)
    finally:
        desktop.quit()
        home.remove()
