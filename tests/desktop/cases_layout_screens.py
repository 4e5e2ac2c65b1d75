"""The organization layout inside the program, light and dark, at a desktop and a phone size."""
import harness
from cases_deep_link_sign_in import account_with_organization

SIZES = [(1200, 700), (390, 844)]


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
