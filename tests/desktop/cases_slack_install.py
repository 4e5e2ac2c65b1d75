"""The Slack set-up page inside the program: "Add to Slack" hands the service's install address to the
system browser, and the window stays on the page."""
import urllib.parse

import harness


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    account = service.account_with_organization("slack-install")
    home = harness.Home()
    home.record_opener()
    try:
        desktop = ctx.desktop(home)
    except BaseException:
        home.remove()
        raise
    try:
        def hands_off():
            page = "/%s/app/admin/slack" % account["organizationId"]
            desktop.sign_in_and_open(account, page)
            desktop.wait_for_element('[data-testid="add-to-slack"]')
            address = desktop.run("return document.querySelector('[data-testid=\"add-to-slack\"]').href;")
            desktop.click('[data-testid="add-to-slack"]')
            calls = home.wait_for_opened(1)
            assert calls == [address], (calls, address)
            install = urllib.parse.urlsplit(address)
            remotes = "%s:%d" % (ctx.settings["host"], ctx.settings["ports"]["remotes"])
            assert (install.netloc, install.path) == (remotes, "/slack/oauth/v2/authorize"), address
            assert urllib.parse.parse_qs(install.query).get("state"), address
            assert desktop.run("return location.pathname;") == page
        cases.check("\"Add to Slack\" opens the service's install address in the system browser", hands_off)
    finally:
        desktop.quit()
        home.remove()
