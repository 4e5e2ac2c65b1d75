"""Joining by invitation: a new user without a team opens the owner's invitation link from the system
browser and joins there; the program, left open on its organizations page, shows the team once its
page gets a window focus event, as when the window regains focus (no reload).

The browser half runs in Debian's Chromium (invitation_join.mjs) against the web app the local
service serves at the settings' web-app address, where invitation links lead.
"""
import json
import os
import subprocess
import time
import urllib.parse

import harness

HERE = os.path.dirname(os.path.abspath(__file__))


def invitation_link(settings, service, owner):
    """The link the owner's "Invite" hands out: the web app's invitation page with code and referrer."""
    reply = service.call(owner["idToken"], "dailyInvitation",
                         {"type": "INVITATION_CREATE", "organizationId": owner["organizationId"], "force": False})
    code = reply["invitations"][-1]["code"]
    return "%s/invitation?code=%s&referrerId=%s" % (settings["integrations"]["webAppUrl"].rstrip("/"),
                                                    urllib.parse.quote(code, safe=""),
                                                    urllib.parse.quote(owner["uid"], safe=""))


def join_in_browser(newcomer, link):
    done = subprocess.run(["node", os.path.join(HERE, "invitation_join.mjs"), newcomer["email"],
                           newcomer["password"], link], capture_output=True, text=True, timeout=150)
    if done.returncode != 0:
        raise AssertionError("joining in the browser failed: %s" % done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    owner = service.account_with_organization("invite-owner")
    stamp = "%d" % (time.time() * 1000)
    newcomer = {"email": "newcomer-%s@ostrelle.test" % stamp, "password": "local-desktop-password"}
    newcomer["uid"] = service.sign_up(newcomer["email"], newcomer["password"])["localId"]
    link = invitation_link(ctx.settings, service, owner)

    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def without_team():
            desktop.sign_in_and_open(newcomer, "/organizations")
            desktop.wait_for_element('[data-testid="organizations-page"]')
            desktop.run("window.__focusEvents = 0; window.addEventListener('focus', () => window.__focusEvents++);")
        if not cases.check("a new user without a team signs in to the program and sees the organizations page",
                           without_team):
            return

        joined = {}

        def browser_join():
            joined.update(join_in_browser(newcomer, link))
            assert joined["organizationId"] == owner["organizationId"], joined
            assert joined["organizationName"] == owner["organizationName"], joined
        if not cases.check("the invitation link opened in the system browser leads to the web app, where he joins",
                           browser_join):
            return

        def shown_after_focus():
            # Still on the organizations page: nothing told the program yet.
            assert desktop.run("return location.pathname;") == "/organizations"
            # Under Xvfb without a window manager an X focus change does not reach the page, so the
            # event the web view gets when the window regains focus is dispatched in the page.
            desktop.run("window.dispatchEvent(new Event('focus'));")
            path = "/%s/app/my-day" % owner["organizationId"]
            desktop.wait_for("return location.pathname.startsWith(arguments[0]);", "the team's My Day", path, timeout=60)
            desktop.wait_for(
                "return [...document.querySelectorAll('.navigation-chats')]"
                ".some((n) => n.textContent.includes(arguments[0]));",
                "the team's name in the side navigation", owner["organizationName"])
            # No reload since the sign-in's: the listener installed after it is still there.
            assert desktop.run("return window.__focusEvents;") >= 1
        cases.check("a window focus in the program brings him into the team he joined, without a reload",
                    shown_after_focus)
    finally:
        desktop.quit()
        home.remove()
