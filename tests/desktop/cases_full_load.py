"""A full page load while the client is still starting, in the real program: the page that is left
is still restoring the stored sign-in (IndexedDB transactions open), and the next page must restore
it too and mount, never stay on the splash. Each restart loads a note the moment the start page's
script is up."""
import harness

RESTARTS = 3


def run(ctx, cases):
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-full-load")
    note = "/%s/app/note/new?type=note" % account["organizationId"]
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        if not cases.check("the signed-in client opens a note", lambda: desktop.sign_in_and_open(account, note)):
            return
        for restart in range(1, RESTARTS + 1):
            desktop.quit()
            desktop = ctx.desktop(home)

            def loads_while_starting():
                desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the start page's script")
                desktop.run("location.assign(arguments[0]);", note)
                desktop.wait_for_mount(note.split("?")[0])
                desktop.wait_for_element('[data-testid="entry-create-content"]')
            cases.check("restart %d: a note loaded while the start page restores the sign-in mounts" % restart,
                        loads_while_starting)
    finally:
        desktop.quit()
        home.remove()
