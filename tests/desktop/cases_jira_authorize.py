"""Jira from the integrations page inside the program: switching the Jira card on asks the service for
the sign-in address and hands it to the system browser; the window stays on the page, and the card
stays off and says where to go on."""
import urllib.parse

import harness


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    account = service.account_with_organization("jira-authorize")
    home = harness.Home()
    home.record_opener()
    try:
        desktop = ctx.desktop(home)
    except BaseException:
        home.remove()
        raise
    try:
        def hands_off():
            page = "/%s/app/integrations" % account["organizationId"]
            desktop.sign_in_and_open(account, page)
            toggle = '[data-testid="integration-card-jira"] [data-testid="integration-toggle"]'
            desktop.wait_for_element(toggle)
            desktop.click(toggle)
            calls = home.wait_for_opened(1)
            assert len(calls) == 1, calls
            address = urllib.parse.urlsplit(calls[0])
            remotes = "%s:%d" % (ctx.settings["host"], ctx.settings["ports"]["remotes"])
            assert (address.netloc, address.path) == (remotes, "/jira/authorize"), calls[0]
            query = urllib.parse.parse_qs(address.query)
            assert query.get("state") and query.get("redirect_uri"), calls[0]
            # Jira hands its code back to the service's own redirect, named by the settings alone.
            s = ctx.settings
            redirect = "http://%s:%d/%s/%s/jiraRedirect" % (
                s["host"], s["ports"]["functions"], s["projectId"], s["region"])
            assert query["redirect_uri"] == [redirect], calls[0]
            desktop.wait_for("return document.querySelector('[data-testid=\"integration-card-jira\"] "
                             "[data-testid=\"integration-note\"]')?.textContent.includes('in your browser');",
                             "the Jira card's note")
            assert desktop.run("return location.pathname;") == page
            assert desktop.run("return document.querySelector(arguments[0]).checked;", toggle) is False
        cases.check("the Jira card opens the service's Jira sign-in address in the system browser", hands_off)
    finally:
        desktop.quit()
        home.remove()
