"""Joining by invitation. A new user without a team opens the owner's invitation link from the system
browser and joins there; the program, left open on its organizations page while another window had
the focus, shows the team once its window regains the focus (no reload). The focus moves between two
real X windows under a window manager (openbox), which is what gives and takes it.

Other newcomers paste the link, or only its code, into the organizations page's join field and join
in the program itself.

The browser half runs in Debian's Chromium (invitation_join.mjs) against the web app the local
service serves at the settings' web-app address, where invitation links lead.
"""
import json
import os
import subprocess
import time
import urllib.parse

import harness
from cases_reports_goals import click_shown
from cases_web_client import start_window_manager, window_of

HERE = os.path.dirname(os.path.abspath(__file__))


def invitation_code(service, owner):
    reply = service.call(owner["idToken"], "dailyInvitation",
                         {"type": "INVITATION_CREATE", "organizationId": owner["organizationId"], "force": False})
    return reply["invitations"][-1]["code"]


def invitation_link(settings, service, owner):
    """The link the owner's "Invite" hands out: the web app's invitation page with code and referrer."""
    return "%s/invitation?code=%s&referrerId=%s" % (settings["integrations"]["webAppUrl"].rstrip("/"),
                                                    urllib.parse.quote(invitation_code(service, owner), safe=""),
                                                    urllib.parse.quote(owner["uid"], safe=""))


def new_user(service, label):
    stamp = "%d" % (time.time() * 1000)
    user = {"email": "%s-%s@ostrelle.test" % (label, stamp), "password": "local-desktop-password"}
    user["uid"] = service.sign_up(user["email"], user["password"])["localId"]
    return user


def other_window(display):
    """A second program's window on the display, to take the focus from ours."""
    shown = subprocess.Popen(["xmessage", "-title", "another program", "another program"],
                             env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + harness.STEP_TIMEOUT
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^another program$"],
                               env=dict(os.environ, DISPLAY=display), capture_output=True, text=True).stdout.split()
        if found:
            return shown, found[0]
        time.sleep(0.1)
    shown.kill()
    raise RuntimeError("the other window never showed on %s" % display)


def in_the_team(desktop, owner):
    path = "/%s/app/my-day" % owner["organizationId"]
    desktop.wait_for("return location.pathname.startsWith(arguments[0]);", "the team's My Day", path, timeout=60)
    desktop.wait_for(
        "return [...document.querySelectorAll('.navigation-chats')]"
        ".some((n) => n.textContent.includes(arguments[0]));",
        "the team's name in the side navigation", owner["organizationName"])


def join_in_browser(newcomer, link):
    done = subprocess.run(["node", os.path.join(HERE, "invitation_join.mjs"), newcomer["email"],
                           newcomer["password"], link], capture_output=True, text=True, timeout=150)
    if done.returncode != 0:
        raise AssertionError("joining in the browser failed: %s" % done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def check_browser_road(ctx, cases, service, owner):
    newcomer = new_user(service, "newcomer")
    link = invitation_link(ctx.settings, service, owner)
    xvfb, manager, display = start_window_manager()
    home = harness.Home()
    other = None
    try:
        desktop = harness.Desktop(ctx.program, display, home)
        try:
            other, other_id = other_window(display)
            ours = window_of(display, desktop.program_pids()[0])

            def without_team():
                desktop.sign_in_and_open(newcomer, "/organizations")
                desktop.wait_for_element('[data-testid="organizations-page"]')
                desktop.run("window.__focusEvents = 0;"
                            "window.addEventListener('focus', () => window.__focusEvents++);")
            if not cases.check("a new user without a team signs in to the program and sees the organizations page",
                               without_team):
                return

            def away():
                harness.x_tool(display, "xdotool", "windowactivate", "--sync", other_id)
                desktop.wait_for("return !document.hasFocus();", "the page to lose the focus")
            if not cases.check("another window taking the focus takes it from the page", away):
                return

            joined = {}

            def browser_join():
                joined.update(join_in_browser(newcomer, link))
                assert joined["organizationId"] == owner["organizationId"], joined
                assert joined["organizationName"] == owner["organizationName"], joined
            if not cases.check("the invitation link opened in the system browser leads to the web app, "
                               "where he joins", browser_join):
                return

            def shown_after_focus():
                # Still on the organizations page: nothing told the program yet.
                assert desktop.run("return location.pathname;") == "/organizations"
                assert desktop.run("return window.__focusEvents;") == 0
                harness.x_tool(display, "xdotool", "windowactivate", "--sync", ours)
                in_the_team(desktop, owner)
                # No reload since the sign-in's: the listener installed after it is still there.
                assert desktop.run("return window.__focusEvents;") >= 1
                assert desktop.run("return document.hasFocus();")
            cases.check("the program's window regaining the focus brings him into the team he joined, "
                        "without a reload", shown_after_focus)
        finally:
            desktop.quit()
    finally:
        if other:
            other.kill()
            other.wait()
        manager.kill()
        manager.wait()
        xvfb.terminate()
        xvfb.wait()
        home.remove()


def check_join_field(ctx, cases, service, owner):
    """Each newcomer pastes what he was sent into the join field and joins in the program."""
    pasted = [("the invitation link", invitation_link(ctx.settings, service, owner)),
              ("the invitation code alone", invitation_code(service, owner))]
    for what, text in pasted:
        newcomer = new_user(service, "pasting")
        home = harness.Home()
        desktop = ctx.desktop(home)
        try:
            def joins():
                desktop.sign_in_and_open(newcomer, "/organizations")
                # The router may keep a hidden copy of the page: type and click on the one shown.
                desktop.wait_for(harness.MARK_SHOWN, "the join field on screen", "#organization-invitation")
                desktop.type("[data-shown]", text)
                click_shown(desktop, '[data-testid="organization-join"] button[type="submit"]', '"Join"')
                desktop.wait_for(harness.MARK_SHOWN, "the invitation page naming the team",
                                 '[data-testid="invitation-organization"]', owner["organizationName"])
                click_shown(desktop, '[data-testid="invitation-join"]', "the invitation's join button")
                in_the_team(desktop, owner)
            cases.check("a new user without a team pastes %s into the organizations page and joins" % what, joins)
        finally:
            desktop.quit()
            home.remove()


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    owner = service.account_with_organization("invite-owner")
    check_browser_road(ctx, cases, service, owner)
    check_join_field(ctx, cases, service, owner)
