"""What survives a restart: a signed-in account across a restart of the program, and of both the
program and the local service; and a program that a person has open across the end of a test's own program."""
import os
import subprocess

import harness

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SERVICE_TIMEOUT = 240


def service(command):
    """Stops or starts the suite's local service, on its data directory (the suite's environment)."""
    done = subprocess.run([os.path.join(REPO, "emulators", "service.sh"), command], capture_output=True, text=True,
                          timeout=SERVICE_TIMEOUT)
    assert done.returncode == 0, "service.sh %s failed: %s%s" % (command, done.stdout[-2000:], done.stderr[-2000:])


STORED_SIGN_IN = """return new Promise((done) => {
    const open = indexedDB.open('firebaseLocalStorageDb');
    open.onerror = () => done(false);
    open.onsuccess = () => {
        const db = open.result;
        if (!db.objectStoreNames.contains('firebaseLocalStorage')) return done(false);
        const all = db.transaction('firebaseLocalStorage').objectStore('firebaseLocalStorage').getAll();
        all.onsuccess = () => done(all.result.some((row) => row.value && row.value.uid === arguments[0]));
        all.onerror = () => done(false);
    };
});"""


def check_sign_in_survives(ctx, cases, what, account_name, between_runs):
    """Signs in, quits, runs `between_runs`, starts the program again and checks that the stored
    account opens My Day with its organization's store, without signing in."""
    account = harness.LocalService(ctx.settings).account_with_organization(account_name)
    my_day = "/%s/app/my-day" % account["organizationId"]
    home = harness.Home()
    try:
        def survives():
            first = ctx.desktop(home)
            try:
                first.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the local test hooks")
                uid = first.run_async("return await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);",
                                      account["email"], account["password"])
                assert uid == account["uid"], uid
                # Signed-in state is written to the page's IndexedDB before the sign-in resolves.
                first.wait_for(STORED_SIGN_IN, "the stored sign-in", account["uid"])
            finally:
                first.quit()
            between_runs()
            second = ctx.desktop(home)
            try:
                # The service may have just started: its first calls can take long on a loaded machine.
                second.wait_for("return location.pathname === arguments[0];", "My Day of the stored account",
                                my_day, timeout=90)
                state = second.wait_for("const s = window.__OSTRELLE_LOCAL__.dailyAppState();"
                                        "return s && s.initialized && s;", "the initialised store", timeout=90)
                active = (state["actual"].get("activeOrganization") or {}).get("id")
                assert active == account["organizationId"], state["actual"]
                assert second.run("return location.pathname;") == my_day, "signed out after the store loaded"
            finally:
                second.quit()
        cases.check(what, survives)
    finally:
        home.remove()


def restart_service():
    service("stop")
    service("start")


def check_quit_spares_other_programs(ctx, cases):
    own_home, person_home = harness.Home(), harness.Home()
    # Started as a person would, outside any driver, in a home of its own.
    person = subprocess.Popen([ctx.program], env=person_home.env(ctx.display), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        def spared():
            desktop = ctx.desktop(own_home)
            ours = desktop.program_pids()
            assert ours and person.pid not in ours, (ours, person.pid)
            desktop.quit()
            assert person.poll() is None, "the person's program ended with status %s" % person.returncode
            assert not desktop.program_pids(), desktop.program_pids()
        cases.check("quitting a test's program leaves the program a person has open", spared)
    finally:
        person.terminate()
        try:
            person.wait(harness.STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            person.kill()
            person.wait()
        own_home.remove()
        person_home.remove()


def run(ctx, cases):
    check_quit_spares_other_programs(ctx, cases)
    check_sign_in_survives(ctx, cases, "a signed-in account survives a restart of the program", "restart",
                           lambda: None)
    check_sign_in_survives(ctx, cases, "a signed-in account survives a restart of the program and of the local service",
                           "service-restart", restart_service)
