"""Reports and goals inside the program, which has no address bar: from My Day, the side navigation
leads to the reports list and a seeded report, and to the goals, where the goal conversation makes a
goal from six answers and leads to it; every step is a click or typed text."""
import os
import re
import subprocess

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "..", "..", "emulators", "scripts", "seed.mjs")
ANSWERS = ["learn to sail", "the sea makes me calm", "I can sail alone in more wind",
           "20", "book a weekend course", "curious"]

SHOWN_COUNT = """
return [...document.querySelectorAll(arguments[0])].filter((element) => element.offsetParent !== null).length;
"""


def click_shown(desktop, css, what, text=None):
    desktop.wait_for(harness.MARK_SHOWN, what + " on screen", css, text)
    try:
        desktop.click("[data-shown]")
    except harness.DriverError as error:
        raise AssertionError("clicking %s: %s" % (what, error)) from None


def seeded_demo(ctx):
    """The seed command's demo account, whose organization holds two reports with notifications."""
    done = subprocess.run(["node", SEED], capture_output=True, text=True, timeout=120, check=True,
                          env=dict(os.environ))
    organization = re.search(r"Organization (\S+)", done.stdout).group(1)
    seed = ctx.settings["seed"]
    return {"email": seed["email"], "password": seed["password"], "organizationId": organization}


def run(ctx, cases):
    service = harness.LocalService(ctx.settings)
    demo = seeded_demo(ctx)
    owner = service.account_with_organization("desktop-goals")
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def report_by_clicks():
            desktop.sign_in_and_open(demo, "/%s/app/my-day" % demo["organizationId"])
            click_shown(desktop, ".navigation-destination", "Reports in the navigation", "Reports")
            desktop.wait_for(harness.MARK_SHOWN, "the seeded report, new", '[data-testid="report-row"].unread',
                             None)
            shot = os.path.join(ctx.results, "desktop-reports-list.png")
            desktop.settled_screenshot(shot)
            click_shown(desktop, '[data-testid="report-row"] span.truncate', "the weekly report",
                        "Your week in review")
            desktop.wait_for(harness.MARK_SHOWN, "the report's title", '[data-testid="report-title"]',
                             "Your week in review")
            assert "/app/my-day/report/" in desktop.run("return location.pathname;")
        cases.check("the reports list is reached from My Day and opens a report", report_by_clicks)

        def goal_by_clicks():
            desktop.sign_in_and_open(owner, "/%s/app/my-day" % owner["organizationId"])
            click_shown(desktop, ".navigation-destination", "Goals in the navigation", "Goals")
            click_shown(desktop, '[data-testid="goals-discuss"]', "Let's discuss your goal")
            assistant = '[data-testid="goal-chat-message"][data-role="assistant"]'
            for index, answer in enumerate(ANSWERS):
                desktop.wait_for("return [...document.querySelectorAll(arguments[0])]"
                                 ".some((m) => m.textContent.includes(arguments[1]));",
                                 "question %d" % (index + 1), assistant, "%d) " % (index + 1), timeout=60)
                assert desktop.run(SHOWN_COUNT, assistant) == index + 1, "one question at a time"
                desktop.wait_for(harness.MARK_SHOWN, "the answer box", '[data-testid="goal-chat-input"]', None)
                desktop.type("[data-shown]", answer)
                click_shown(desktop, '[data-testid="goal-chat-send"]', "Send")
            click_shown(desktop, '[data-testid="goal-chat-open"]', "Open the goal")
            desktop.wait_for(harness.MARK_SHOWN, "the goal's title", '[data-testid="goal-title"]', "Learn to sail")
            desktop.wait_for(harness.MARK_SHOWN, "the goal's progress", '[data-testid="goal-progress-value"]', "20%")
            shot = os.path.join(ctx.results, "desktop-goal.png")
            desktop.settled_screenshot(shot)
            goals = service.call(owner["idToken"], "dailyGoals", {
                "actionType": "FETCH_GOALS", "userId": owner["uid"], "organizationId": owner["organizationId"]})
            assert [goal["title"] for goal in goals] == ["Learn to sail"], goals
            assert goals[0]["summary"]["nextStep"] == "Book a weekend course.", goals
        cases.check("a goal is made in the goal conversation and opened, from My Day by clicks", goal_by_clicks)
    finally:
        desktop.quit()
        home.remove()
