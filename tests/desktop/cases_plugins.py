"""Deep links and the opener in the real program: a second launch hands its link to the running one,
a sign-in link signs in once only, and clicked external links go to the system's handler instead
of the window."""
import hashlib
import json
import os
import time

import harness

LINK_EVENT = "deep-link://new-url"
SIGN_IN_LINK = "ostrelle://apply-custom-token/abc"
# How long a link or a click has to show a second, unwanted effect before we call it delivered once.
SETTLE_SECONDS = 2.0

# Records what the page receives: every "deep-link://new-url" event through the bridge, and the web
# client's own console lines (its link handler writes "deep link:" and "url:" there).
LISTEN = """
const bridge = window.__OSTRELLE_BRIDGE__;
window.__test_links = [];
window.__test_console = [];
for (const level of ['log', 'error']) {
  const original = console[level].bind(console);
  console[level] = (...parts) => {
    window.__test_console.push(parts.map((p) => typeof p === 'string' ? p : JSON.stringify(p)).join(' '));
    original(...parts);
  };
}
const handler = bridge.transformCallback((event) => window.__test_links.push(event));
return await bridge.invoke('plugin:event|listen', {event: arguments[0], target: {kind: 'Any'}, handler});
"""


def custom_token_account(ctx):
    """A new account with one organization, and a custom sign-in token minted for it by the service."""
    service = harness.LocalService(ctx.settings)
    account = service.account_with_organization("deep-link")
    minted = service.call(account["idToken"], "dailyUser",
                          {"type": "CREATE_CUSTOM_TOKEN", "organizationId": account["organizationId"]})
    return account["organizationId"], minted["token"]


def current_links(desktop):
    return desktop.run_async("return await window.__OSTRELLE_BRIDGE__.invoke('plugin:deep-link|get_current');")


def received(desktop):
    return desktop.run("return window.__test_links;")


def console_lines(desktop, prefix):
    return desktop.run("return window.__test_console.filter((line) => line.startsWith(arguments[0]));", prefix)


def launch_with(desktop, *args):
    """A second launch in the same home; it must hand off and end promptly, leaving one instance."""
    before = sorted(desktop.program_pids())
    assert len(before) == 1, "expected one running program before the second launch, found %r" % before
    started = time.monotonic()
    status = desktop.launch_again(*args)
    took = time.monotonic() - started
    assert status == 0, "the second launch ended with status %d" % status
    # Generous: the second process only connects, writes and reads an acknowledgement.
    assert took < 15, "the second launch took %.1fs to end" % took
    after = sorted(desktop.program_pids())
    assert after == before, "instances before %r, after %r" % (before, after)


def deliveries_settle(desktop, count):
    """Waits until `count` events arrived, then checks that no further one follows."""
    desktop.wait_for("return window.__test_links.length >= arguments[0];", "%d deep-link event(s)" % count, count)
    time.sleep(SETTLE_SECONDS)
    events = received(desktop)
    assert len(events) == count, "expected %d event(s), got %r" % (count, events)
    return events


def run_deep_link(ctx, cases):
    home = harness.Home()
    launch_link = "ostrelle://apply-custom-token/at-start"
    try:
        desktop = ctx.desktop(home, args=(launch_link, "--not-a-link"))
    except BaseException:
        home.remove()
        raise
    try:
        desktop.wait_for_log(r"OSTRELLE-WEB mounted", "the web client's mount report")

        def launch_link_taken_once():
            # The page took the launch link (and spent its token, which the service refuses); the
            # shell then forgets it, so no later page load is handed it again.
            desktop.wait_for("return (localStorage.getItem('ostrelle:used-sign-in-links') || '').includes(arguments[0]);",
                             "the page's claim of the launch link's token", hashlib.sha256(b"at-start").hexdigest())
            desktop.run_async("return await window.__OSTRELLE_LOCAL__.deepLinksSettled();")
            assert current_links(desktop) is None, current_links(desktop)
        cases.check("the page takes the link the program was started with; get_current then answers null",
                    launch_link_taken_once)

        def second_launch_delivers_once():
            desktop.run_async(LISTEN, LINK_EVENT)
            launch_with(desktop, SIGN_IN_LINK)
            events = deliveries_settle(desktop, 1)
            assert events[0]["event"] == LINK_EVENT and events[0]["payload"] == [SIGN_IN_LINK], events
            # The web client's own subscription took it once, recognised it as a sign-in link and tried
            # the token, which the service refuses.
            desktop.wait_for("return window.__test_console.some((l) => l.startsWith("
                             "'Error during custom token authentication:'));", "the refused sign-in")
            assert console_lines(desktop, "deep link:") == ["deep link: " + json.dumps([SIGN_IN_LINK],
                                                                                        separators=(",", ":"))]
            assert console_lines(desktop, "url:") == ["url: %s string true" % SIGN_IN_LINK], \
                console_lines(desktop, "url:")
        cases.check("a second launch with a link delivers it once to the page and ends, one instance left",
                    second_launch_delivers_once)

        def other_links_and_plain_launches():
            before_errors = len(console_lines(desktop, "Error during custom token authentication:"))
            launch_with(desktop, "ostrelle://open/settings")
            events = deliveries_settle(desktop, 2)
            assert events[1]["payload"] == ["ostrelle://open/settings"], events
            assert console_lines(desktop, "url:")[-1] == "url: ostrelle://open/settings string false"
            # A launch without any link of ours still ends at once and delivers nothing.
            launch_with(desktop, "https://example.org/not-ours")
            launch_with(desktop)
            time.sleep(SETTLE_SECONDS)
            assert len(received(desktop)) == 2, received(desktop)
            assert len(console_lines(desktop, "Error during custom token authentication:")) == before_errors
        cases.check("a link without the sign-in marker is delivered and ignored; launches without links deliver "
                    "nothing", other_links_and_plain_launches)

        def sign_in_by_link():
            organization_id, token = custom_token_account(ctx)
            launch_with(desktop, "ostrelle://apply-custom-token/" + token)
            path = "/%s/app/my-day" % organization_id
            desktop.wait_for("return location.pathname === arguments[0];", "My Day of the new organization",
                             path, timeout=90)
            desktop.screenshot(os.path.join(ctx.results, "desktop-deep-link-my-day.png"))
        signed_in = cases.check("a link with a token minted by the service signs in and lands on My Day",
                                sign_in_by_link)

        def log_out_stays_signed_out():
            assert signed_in, "needs the sign-in by link before it"
            # Log out as the profile page does: sign out, then load the start page again.
            desktop.run_async("await window.__OSTRELLE_LOCAL__.signOut();")
            desktop.run("location.assign('/');")
            desktop.wait_for("return location.pathname === '/' && !!document.querySelector('[data-testid=\"auth-page\"]');",
                             "the sign-in page after logging out")
            # The reloaded page subscribed again and asked the shell for its link (the one that
            # signed in, which arrived as an event); it must not sign in with that token again.
            desktop.run_async("return await window.__OSTRELLE_LOCAL__.deepLinksSettled();")
            state = desktop.run("return window.__OSTRELLE_LOCAL__.dailyAppState();")
            assert not state["initialized"], "the store was loaded again: %r" % state.get("actual", {}).get("activeOrganization")
            assert desktop.run("return location.pathname;") == "/", desktop.url()
            assert current_links(desktop) is None, current_links(desktop)
            # The marker goes with the old document, so the wait sees the reloaded page only.
            desktop.run("window.__beforeReload = true; location.reload();")
            desktop.wait_for("return !window.__beforeReload && !!window.__OSTRELLE_LOCAL__"
                             " && !!document.querySelector('[data-testid=\"auth-page\"]');",
                             "the sign-in page after reloading")
            desktop.run_async("return await window.__OSTRELLE_LOCAL__.deepLinksSettled();")
            assert desktop.run("return location.pathname;") == "/", desktop.url()
        cases.check("after logging out and reloading, the used sign-in link does not sign in again",
                    log_out_stays_signed_out)
    finally:
        desktop.quit()
        home.remove()


# Puts one link into the page, above everything else, and notes whether a page handler took its click.
ADD_LINK = """
const [id, href, target] = arguments;
const link = document.createElement('a');
link.id = id;
link.href = href;
if (target) link.target = target;
link.textContent = 'test link ' + id;
link.style.cssText = 'position:fixed;top:120px;left:120px;z-index:2147483647;padding:12px;background:#fff;';
document.body.appendChild(link);
window.__test_clicks = window.__test_clicks || {};
window.addEventListener('click', (event) => {
  if (event.target === link) window.__test_clicks[id] = {taken: event.defaultPrevented};
});
"""
REMOVE_LINK = "document.getElementById(arguments[0]).remove();"


def run_opener(ctx, cases):
    home = harness.Home()
    home.record_opener()
    try:
        desktop = ctx.desktop(home)
    except BaseException:
        home.remove()
        raise
    opened = home.opened

    def click_link(id_, href, target):
        desktop.run(ADD_LINK, id_, href, target)
        before = desktop.url()
        desktop.click("#" + id_)
        desktop.wait_for("return window.__test_clicks[arguments[0]];", "the click on %s" % id_, id_)
        time.sleep(SETTLE_SECONDS)
        taken = desktop.run("return window.__test_clicks[arguments[0]].taken;", id_)
        after = desktop.url()
        desktop.run(REMOVE_LINK, id_)
        return taken, before, after

    try:
        desktop.wait_for_log(r"OSTRELLE-WEB mounted", "the web client's mount report")

        def no_link_at_start():
            assert current_links(desktop) is None, current_links(desktop)
        cases.check("get_current answers null when the program started without a link", no_link_at_start)

        def external_link():
            url = "https://example.org/ostrelle-desktop-test?from=page#top"
            taken, before, after = click_link("external", url, "_blank")
            assert taken, "the opener's page script did not take the click"
            assert opened() == [url], "the system handler got %r" % opened()
            assert after == before, "the window navigated from %s to %s" % (before, after)
        cases.check("a click on an external _blank link reaches the system handler once; the page stays",
                    external_link)

        def internal_link():
            count = len(opened())
            origin = desktop.run("return location.origin;")
            for id_, target in (("internal-blank", "_blank"), ("internal-self", None)):
                taken, _, _ = click_link(id_, origin + "/#" + id_, target)
                assert not taken, "the opener's page script took the in-app link %s" % id_
            assert len(opened()) == count, "in-app links reached the system handler: %r" % opened()[count:]
            assert desktop.url().startswith(origin), desktop.url()
        cases.check("a link inside the app origin does not reach the system handler", internal_link)
    finally:
        desktop.quit()
        home.remove()


def run(ctx, cases):
    run_deep_link(ctx, cases)
    run_opener(ctx, cases)
