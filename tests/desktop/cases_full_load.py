"""A full page load made while the client is still starting, in the real program: the start page is
restoring the stored sign-in and loading its lazily loaded chunks (route guards, the layout, My Day)
when a note is loaded in full. The load cancels those chunk loads; the note must still be the page
that mounts, never the start page loaded again in its place. Each restart makes the load the moment
the start page adds its first chunk style sheet (or, if that moment is already past, when it mounts)."""
import re

import harness

RESTARTS = 3

# Runs in the start page: loads `note` in full the moment the page adds a chunk's style sheet (whose
# load the chunk waits for) or mounts, whichever comes first; at once if it has mounted already.
# The moment is kept in session storage, which the next page of the same window still reads.
LOAD_WHILE_STARTING = """
const note = arguments[0];
const go = (moment) => { sessionStorage.setItem('full-load-moment', moment); location.assign(note); };
const starting = () => !!document.querySelector('#app .boot-splash');
if (!starting()) return go('after mount');
const watch = new MutationObserver((changes) => {
  const sheet = changes.some((change) => [...change.addedNodes].some((node) =>
      node.nodeName === 'LINK' && node.rel === 'stylesheet' && (node.getAttribute('href') || '').includes('/assets/')));
  if (!sheet && starting()) return;
  watch.disconnect();
  go(sheet ? 'chunk style sheet' : 'mount');
});
watch.observe(document.head, { childList: true });
watch.observe(document.getElementById('app'), { childList: true });
"""


def run(ctx, cases):
    account = harness.LocalService(ctx.settings).account_with_organization("desktop-full-load")
    note = "/%s/app/note/new?type=note" % account["organizationId"]
    home = harness.Home()
    moments = []
    desktop = ctx.desktop(home)
    try:
        if not cases.check("the signed-in client opens a note", lambda: desktop.sign_in_and_open(account, note)):
            return
        for restart in range(1, RESTARTS + 1):
            desktop.quit()
            desktop = ctx.desktop(home)

            def loads_while_starting():
                desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the start page's script")
                desktop.run(LOAD_WHILE_STARTING, note)
                try:
                    desktop.wait_for_mount(note.split("?")[0])
                except AssertionError:
                    mounted = re.findall(r"OSTRELLE-WEB mounted .*", home.log_text(desktop.log_offset))
                    raise AssertionError("the note never mounted; what mounted instead: %s"
                                         % (mounted or "nothing")) from None
                moments.append(desktop.run("return sessionStorage.getItem('full-load-moment');"))
                desktop.wait_for_element('[data-testid="entry-create-content"]')
            cases.check("restart %d: a note loaded in full while the start page loads its chunks mounts" % restart,
                        loads_while_starting)
        print("    the full loads were made at:", moments, flush=True)
    finally:
        desktop.quit()
        home.remove()
