"""Another member's hostile note inside the program: it is shown, and none of its script runs.

Every payload would add its name to a marker on the page (window.__hostile); the checks wait for
the note to be drawn and for each payload's moment to pass (the picture failing to load, the violation
report arriving) and then read the markers absent. The page policy is checked twice: on the page
response itself, and by handing the same payloads to the page directly, past the editor's sanitiser.
"""
import json

import harness

MARK = "window.__hostile = (window.__hostile || []).concat('%s')"
SVG = ("data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' onload=\"" + MARK % "svg-onload" +
       "\"><script>" + MARK % "svg-script" + "</script></svg>")
HOSTILE_TEXT = ("<img src=x onerror=\"%s\"><iframe srcdoc=\"<script>parent.%s</script>\"></iframe>"
                "<svg><script>%s</script></svg>" % (MARK % "text-img", MARK[7:] % "text-iframe", MARK % "text-svg"))
HOSTILE_DOCUMENT = {"type": "doc", "content": [
    {"type": "paragraph", "content": [
        {"type": "text", "text": "Hostile note "},
        {"type": "text", "text": "open me", "marks": [{"type": "link", "attrs": {
            "href": "javascript:" + MARK % "link", "target": "_self"}}]},
        {"type": "text", "text": " " + HOSTILE_TEXT}]},
    {"type": "image", "attrs": {"src": "x\" onerror=\"" + MARK % "attribute", "alt": "x",
                                "class": "fixed inset-0 z-50", "style": "position: fixed; inset: 0; width: 300px"}},
    {"type": "image", "attrs": {"src": "javascript:" + MARK % "image-src"}},
    {"type": "image", "attrs": {"src": SVG}},
    {"type": "video", "attrs": {"src": "javascript:" + MARK % "video-src"}},
    {"type": "iframe", "attrs": {"src": "javascript:" + MARK % "iframe", "srcdoc": "<script>parent.%s</script>"
                                 % (MARK[7:] % "iframe-srcdoc")}},
    {"type": "paragraph", "content": [{"type": "text", "text": "End of the hostile note"}]},
]}

# The same payloads straight into the page, past the sanitiser: only the page policy stands in the way.
# Waits for each payload's moment: the broken pictures' error events and one violation report per
# blocked script.
DIRECT_PAYLOADS = """
  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
  const holder = document.createElement('div');
  holder.innerHTML = arguments[0];
  const broken = [...holder.querySelectorAll('img')].map((img) => new Promise((resolve) => {
    img.addEventListener('error', resolve);
    img.addEventListener('load', resolve);
  }));
  document.body.append(holder);
  const script = document.createElement('script');
  script.textContent = arguments[1];
  document.body.append(script);
  let evaluated = 'ran';
  try { eval(arguments[1]); } catch (error) { evaluated = error.name; }
  let built = 'ran';
  try { new Function(arguments[1])(); } catch (error) { built = error.name; }
  await Promise.all(broken);
  while (violations.length < 4) await new Promise((resolve) => setTimeout(resolve, 50));
  holder.remove();
  return { evaluated, built, violations };
"""

MARKERS = "return { hostile: window.__hostile || [] };"


def member_note(service, owner):
    """A second member of the owner's organization, and a note of theirs with the hostile document."""
    member = service.sign_up("hostile-%s" % owner["email"], "local-desktop-password")
    created = service.call(owner["idToken"], "dailyInvitation", {
        "type": "INVITATION_CREATE", "organizationId": owner["organizationId"], "force": False})
    service.call(member["idToken"], "dailyInvitation", {
        "type": "INVITATION_ACCEPT", "code": created["invitations"][-1]["code"]})
    note = service.call(member["idToken"], "dailyCreate", {
        "organizationId": owner["organizationId"], "title": "Hostile <img src=x onerror=\"%s\">" % (MARK % "title"),
        "content": json.dumps(HOSTILE_DOCUMENT), "attributes": {"daily": False}})
    return note["widget"]["id"]


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    owner = service.account_with_organization("desktop-hostile")
    note_id = member_note(service, owner)
    note_path = "/%s/app/note/%s" % (owner["organizationId"], note_id)
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def shown():
            desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the web client")
            desktop.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                              "setTimeout(() => location.assign(arguments[2]), 0);",
                              owner["email"], owner["password"], note_path)
            try:
                desktop.wait_for("const editor = document.querySelector('.note-editor');"
                                 "return !!editor && editor.textContent.includes('End of the hostile note')"
                                 " && editor.textContent.includes('open me');",
                                 "the member's note in the editor", timeout=150)
            except AssertionError as failure:
                seen = desktop.run("return [location.pathname, document.body.innerText.slice(0, 600)];")
                raise AssertionError("%s; the page: %r" % (failure, seen)) from None
            # Every picture the note kept has had its chance to load or fail.
            desktop.wait_for("return [...document.querySelectorAll('.note-editor img')]"
                             ".every((img) => img.complete);", "the note's pictures settled")
        if not cases.check("the other member's hostile note is shown", shown):
            return

        def nothing_ran():
            link = desktop.run("const a = [...document.querySelectorAll('.note-editor a')]"
                               ".find((a) => a.textContent === 'open me');"
                               "if (a) a.click(); return a ? a.getAttribute('href') : null;")
            assert link is None or not link.lower().startswith("javascript"), link
            desktop.run_async("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));")
            markers = desktop.run(MARKERS)
            assert markers["hostile"] == [], markers
            left = desktop.run("return [...document.querySelectorAll('.note-editor iframe, .note-editor script,"
                               " .note-editor [onerror], .note-editor [onload], .note-editor [srcdoc]')].length;")
            assert left == 0, "%d live elements left in the note" % left
            assert desktop.url().endswith(note_path), desktop.url()
        cases.check("no script of the note runs, not even its link when clicked", nothing_ran)

        def buttons_hold_their_labels():
            desktop.window_rect(390, 844)
            desktop.wait_for("return innerWidth === 390;", "a phone-sized window")
            # Another member's note offers no Save; the owner's own new note does.
            desktop.run("location.assign(arguments[0]);", "/%s/app/note/new?type=note" % owner["organizationId"])
            buttons = desktop.wait_for("const found = [...document.querySelectorAll('.entry-create-content .c-button')];"
                                       "return found.length > 0 && found.map((b) => [b.textContent.trim(),"
                                       " getComputedStyle(b).paddingLeft, b.scrollWidth <= b.clientWidth]);",
                                       "the note page's buttons")
            desktop.run("location.assign(arguments[0]);", note_path)
            desktop.wait_for("const editor = document.querySelector('.note-editor');"
                             "return !!editor && editor.textContent.includes('End of the hostile note');",
                             "the member's note again", timeout=60)
            for label, padding, fits in buttons:
                assert padding == "15px" and fits, (label, padding, fits)
        cases.check("the note page's buttons keep their padding and labels at a phone's width",
                    buttons_hold_their_labels)

        def header():
            answer = desktop.run_async("const response = await fetch(location.href);"
                                       "return [response.status, response.headers.get('Content-Security-Policy')];")
            status, policy = answer
            assert status == 200 and policy, answer
            directives = {part.split()[0]: part.split()[1:] for part in policy.split(";") if part.strip()}
            scripts = directives["script-src"]
            assert "'self'" in scripts and not {"'unsafe-inline'", "'unsafe-eval'", "*", "data:", "blob:"} & set(
                scripts), scripts
            assert directives["object-src"] == ["'none'"] and directives["base-uri"] == ["'none'"], policy
            ports = ctx.settings["ports"]
            for port in (ports["auth"], ports["functions"], ports["storage"]):
                assert "http://localhost:%d" % port in directives["connect-src"], (port, policy)
            for port in (ports["ai"], ports["search"]):
                assert "http://%s:%d" % (ctx.settings["host"], port) in directives["connect-src"], (port, policy)
        cases.check("the page response carries the page policy", header)

        def policy_blocks():
            answer = desktop.run_async(DIRECT_PAYLOADS, HOSTILE_TEXT, MARK % "direct-script", timeout=30)
            assert answer["evaluated"] == "EvalError" and answer["built"] == "EvalError", answer
            markers = desktop.run(MARKERS)
            assert markers["hostile"] == [], (markers, answer)
        cases.check("markup and script handed straight to the page run nothing", policy_blocks)
    finally:
        desktop.quit()
        home.remove()
