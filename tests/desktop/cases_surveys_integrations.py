"""Surveys and the integrations overview inside the program, which has no address bar: from My Day,
the side navigation leads to the surveys, "Add" to the editor, which saves a survey of three kinds of
question; the saved survey shows them, the list holds it and its "Edit" leads back to the editor with
what was saved. The profile's "Integrations" shows the cards, none on. Every step is a click or typed
text; the editor and the saved survey are photographed light and dark at two sizes."""
import json
import os
import urllib.request

import harness
from cases_recorder_selects import MINIMUM_CONTRAST, text_contrast
from cases_reports_goals import click_shown

TITLE = "Desktop retro"
DESCRIPTION = "How did the sprint go?"
# (type, question text, the field of its own and what goes in it); the first question is a new one's type.
QUESTIONS = [
    ("scale", "How was the sprint?", None, None),
    ("multiple_choice", "What went well?", "survey-editor-options", "Planning\nReviews\nDemos"),
    ("short_text", "One word for it?", "survey-editor-placeholder", "e.g. calm"),
]
ENTER = "\ue007"  # WebDriver's Enter key
SIZES = [(1200, 700), (390, 844)]
CARDS = ["halvorn", "slack", "jira", "teams"]

# Marks one element inside the n-th shown editor question (the editor last opened, if the program
# keeps an earlier one in its page stack): arguments are the index and the inner selector.
MARK_IN_QUESTION = """
for (const old of document.querySelectorAll('[data-shown]')) old.removeAttribute('data-shown');
const editors = [...document.querySelectorAll('[data-testid="survey-editor"]')]
  .filter((editor) => editor.offsetParent !== null);
const questions = editors.at(-1)?.querySelectorAll('[data-testid="survey-editor-question"]') ?? [];
const inner = questions[arguments[0]]?.querySelector(arguments[1]);
if (!inner) return false;
inner.scrollIntoView({block: 'center'});
inner.setAttribute('data-shown', '');
return true;
"""
# What the shown editor holds, as the survey it would save.
EDITOR_VALUES = """
const editor = [...document.querySelectorAll('[data-testid="survey-editor"]')]
  .filter((editor) => editor.offsetParent !== null).at(-1);
if (!editor) return null;
const value = (root, id) => root.querySelector('[data-testid="' + id + '"]')?.value ?? null;
return {
  title: value(editor, 'survey-editor-title'),
  description: value(editor, 'survey-editor-description'),
  questions: [...editor.querySelectorAll('[data-testid="survey-editor-question"]')].map((question) => [
    value(question, 'survey-editor-type'), value(question, 'survey-editor-question-text'),
    value(question, 'survey-editor-options') ?? value(question, 'survey-editor-placeholder')]),
};
"""
# What the shown saved survey says.
SAVED_VALUES = """
const entry = [...document.querySelectorAll('[data-testid="survey-entry"]')]
  .filter((entry) => entry.offsetParent !== null).at(-1);
if (!entry) return null;
return {
  title: entry.querySelector('[data-testid="survey-title"]').textContent.trim(),
  text: entry.textContent,
  note: entry.querySelector('[data-testid="survey-answers-note"]')?.textContent.trim() ?? '',
  types: [...entry.querySelectorAll('[data-testid="survey-question"]')].map((q) => q.dataset.type),
};
"""
# The text box of each question type's select wholly in the window: inside its padding, left of its mark.
TYPE_TEXT_BOXES = """
return [...document.querySelectorAll('[data-testid="survey-editor"] [data-testid="survey-editor-type"]')]
  .map((select) => [select.value, select.getBoundingClientRect()])
  .filter(([, box]) => box.width > 0 && box.top >= 0 && box.bottom <= innerHeight)
  .map(([value, box]) => [value, Math.ceil(box.left + 6), Math.ceil(box.top + box.height / 4),
                          Math.floor(box.width / 2), Math.floor(box.height / 2)]);
"""
# Each shown toggle of the integrations page, as [its card, whether it is on].
SHOWN_TOGGLES = """
return [...document.querySelectorAll('[data-testid="integrations-page"] [data-testid="integration-toggle"]')]
  .filter((toggle) => toggle.offsetParent !== null)
  .map((toggle) => [toggle.closest('[data-testid^="integration-card-"]').dataset.testid, toggle.checked]);
"""
# As the colour-mode setting does, without the reload that would lose the editor's draft.
SET_MODE = """
const root = document.documentElement;
const dark = arguments[0] === 'dark';
root.classList.toggle('dark', dark);
root.classList.toggle('dark-mode', dark);
root.classList.toggle('light-mode', !dark);
root.classList.toggle('ion-palette-dark', dark);
return true;
"""


def fill_in_question(desktop, index, inner, text):
    desktop.wait_for(MARK_IN_QUESTION, "%s of question %d" % (inner, index + 1), index, inner)
    desktop.type("[data-shown]", text)


def surveys_call(settings, account, data):
    """The surveys callable, which lives in a region of its own."""
    address = "http://127.0.0.1:%d/%s/%s/surveys" % (settings["ports"]["functions"], settings["projectId"],
                                                     settings["surveysRegion"])
    request = urllib.request.Request(address, data=json.dumps({"data": data}).encode(), method="POST",
                                     headers={"Content-Type": "application/json",
                                              "Authorization": "Bearer " + account["idToken"]})
    with urllib.request.urlopen(request, timeout=harness.STEP_TIMEOUT) as response:
        return json.loads(response.read())["result"]


def photograph(ctx, desktop, name, ready, check=None):
    """The page shown now, light and dark, at each size, each shot handed to `check` with its mode;
    the window is left at the first size."""
    try:
        for width, height in SIZES:
            desktop.window_rect(width, height)
            desktop.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];",
                             "a %dx%d window" % (width, height), width, height)
            for mode in ("light", "dark"):
                desktop.run(SET_MODE, mode)
                desktop.wait_for(ready, "the %s page in %s mode" % (name, mode))
                shot = "%s/desktop-%s-%dx%d-%s.png" % (ctx.results, name, width, height, mode)
                desktop.settled_screenshot(shot)
                if check:
                    check(shot, mode)
    finally:
        desktop.run(SET_MODE, "light")
        desktop.window_rect(*SIZES[0])
        desktop.wait_for("return innerWidth === arguments[0];", "the window back at its size", SIZES[0][0])


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    owner = service.account_with_organization("desktop-surveys")
    home = harness.Home()
    desktop = ctx.desktop(home)
    saved = {}
    try:
        def survey_by_clicks():
            desktop.sign_in_and_open(owner, "/%s/app/my-day" % owner["organizationId"])
            click_shown(desktop, ".navigation-destination", "Surveys in the navigation", "Surveys")
            desktop.wait_for(harness.MARK_SHOWN, "a built-in survey in the list", '[data-testid="survey-card-title"]',
                             None)
            click_shown(desktop, ".back-header button", '"Add"', "Add")
            desktop.wait_for(harness.MARK_SHOWN, "the new survey's editor", '[data-testid="survey-editor-title"]', None)
            assert desktop.run("return location.pathname;").endswith("/app/surveys/edit/new")
            desktop.type("[data-shown]", TITLE)
            desktop.wait_for(harness.MARK_SHOWN, "the description", '[data-testid="survey-editor-description"]', None)
            desktop.type("[data-shown]", DESCRIPTION)
            for index, (kind, text, own, value) in enumerate(QUESTIONS):
                if index:
                    click_shown(desktop, '[data-testid="survey-editor-add"]', "Add a question")
                    desktop.wait_for("return document.querySelectorAll("
                                     "'[data-testid=\"survey-editor\"] [data-testid=\"survey-editor-question\"]')"
                                     ".length > arguments[0];", "question %d" % (index + 1), index)
                    # A click on the option chooses it, as a person picks it from the list.
                    desktop.wait_for(MARK_IN_QUESTION, "the type %s" % kind, index,
                                     '[data-testid="survey-editor-type"] option[value="%s"]' % kind)
                    desktop.click("[data-shown]")
                    desktop.wait_for("return document.querySelector('[data-shown]')?.selected;",
                                     "the type %s chosen" % kind)
                fill_in_question(desktop, index, '[data-testid="survey-editor-question-text"]', text)
                if own:
                    # One option a line: a person ends each with Enter.
                    fill_in_question(desktop, index, '[data-testid="%s"]' % own, value.replace("\n", ENTER))
            values = desktop.run(EDITOR_VALUES)
            assert values == {"title": TITLE, "description": DESCRIPTION,
                              "questions": [[kind, text, value] for kind, text, _, value in QUESTIONS]}, values

            def types_readable(shot, mode):
                # WebKitGTK paints a native select in its theme's colours, whatever the page's mode.
                boxes = desktop.run(TYPE_TEXT_BOXES)
                assert boxes, "no question type on screen"
                for value, x, y, width, height in boxes:
                    background, ratio = text_contrast(harness.region_pixels(shot, x, y, width, height))
                    assert ratio >= MINIMUM_CONTRAST, "the type %s in %s mode: %.2f:1 on %s" % (
                        value, mode, ratio, background)
            photograph(ctx, desktop, "survey-editor-new",
                       "return !!document.querySelector('[data-testid=\"survey-editor\"]');", types_readable)

            click_shown(desktop, '[data-testid="survey-save"]', "Save")
            shown = desktop.wait_for("const saved = (() => { %s })();"
                                     "return saved && saved.title === arguments[0] && saved;" % SAVED_VALUES,
                                     "the saved survey", TITLE)
            assert DESCRIPTION in shown["text"], shown
            for _, text, _, value in QUESTIONS:
                assert text in shown["text"], (text, shown)
            for option in QUESTIONS[1][3].split("\n"):
                assert option in shown["text"], (option, shown)
            assert shown["types"] == [kind for kind, _, _, _ in QUESTIONS], shown
            assert "stay on this screen" in shown["note"], shown
            saved["id"] = desktop.run("return decodeURIComponent(location.pathname.split('/').at(-1));")
            kept = surveys_call(ctx.settings, owner, {"actionType": "GET_SURVEY", "surveyId": saved["id"],
                                                      "organizationId": owner["organizationId"]})
            assert (kept["title"], [q["type"] for q in kept["questions"]]) == (
                TITLE, [kind for kind, _, _, _ in QUESTIONS]), kept
            photograph(ctx, desktop, "survey-saved",
                       "return !!document.querySelector('[data-testid=\"survey-answers-note\"]');")
        if not cases.check("a survey is written from My Day by clicks and shown once saved", survey_by_clicks):
            return

        def edited_again():
            click_shown(desktop, '[data-testid="page-back"]', "the way back")
            card = '[data-testid="survey-card"][data-id="%s"]' % saved["id"]
            desktop.wait_for(harness.MARK_SHOWN, "the saved survey in the list",
                             card + ' [data-testid="survey-card-title"]', TITLE)
            click_shown(desktop, card + " button", "its Edit", "Edit")
            click_shown(desktop, '[data-testid="survey-open-editor"]', "Edit on the survey")
            values = desktop.wait_for("const values = (() => { %s })();"
                                      "return values && values.title && values;" % EDITOR_VALUES,
                                      "the editor holding the survey")
            assert desktop.run("return location.pathname;").endswith("/app/surveys/edit/%s" % saved["id"])
            assert values == {"title": TITLE, "description": DESCRIPTION,
                              "questions": [[kind, text, value] for kind, text, _, value in QUESTIONS]}, values
        cases.check("the listed survey's Edit opens the editor with what was saved", edited_again)

        def integrations_by_clicks():
            click_shown(desktop, ".navigation-destination", "Settings in the navigation", "Settings")
            click_shown(desktop, '[data-testid="me-integrations"]', "Integrations on the profile")
            desktop.wait_for(harness.MARK_SHOWN, "the integrations page", '[data-testid="integrations-page"] h1',
                             "Integrations")
            assert desktop.run("return location.pathname;").endswith("/app/integrations")
            for card in CARDS:
                desktop.wait_for(harness.MARK_SHOWN, "the %s card" % card, '[data-testid="integration-card-%s"]' % card,
                                 None)
            toggles = desktop.run(SHOWN_TOGGLES)
            assert sorted({name for name, _ in toggles}) == sorted("integration-card-" + c for c in CARDS), toggles
            # Nothing is connected in a new organization, so no card stands on.
            assert not any(on for _, on in toggles), toggles
            photograph(ctx, desktop, "integrations",
                       "return !!document.querySelector('[data-testid=\"integrations-page\"]');")
        cases.check("the profile's Integrations shows every card, none on", integrations_by_clicks)
    finally:
        desktop.quit()
        home.remove()
