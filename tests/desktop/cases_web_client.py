"""The web client as the program serves it: from the asset table, inside the custom title bar.

The title-bar buttons are checked on a display of their own with a real window manager (openbox):
minimising and maximising are requests to a window manager, so on a bare Xvfb nothing would answer
them and the window's state, seen from outside with xprop/xwininfo, could not change.
"""
import os
import re
import subprocess
import time

import harness

# What the title bar is drawn as: (CSS selector, expected background) for the bar and its buttons.
TITLE_BAR_COLOURS = [
    (".title-bar", (0x1C, 0x1C, 0x1E)),
    (".title-bar-close", (0xFF, 0x60, 0x5C)),
    (".title-bar-minimize", (0xFF, 0xBD, 0x44)),
    (".title-bar-maximize", (0x00, 0xCA, 0x4E)),
]
WM_SCREEN = (1600, 1000)


def element_centres(desktop, selectors):
    return desktop.run("""return arguments[0].map((css) => {
        const box = document.querySelector(css).getBoundingClientRect();
        return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2), box.width, box.height];
    });""", selectors)


def window_of(display, pid):
    """The program's top-level window among those the window manager manages."""
    def managed():
        listed = harness.x_tool(display, "xprop", "-root", "_NET_CLIENT_LIST").split("#", 1)[-1]
        for window in re.findall(r"0x[0-9a-f]+", listed):
            if re.search(r"= %d$" % pid, harness.x_tool(display, "xprop", "-id", window, "_NET_WM_PID").strip()):
                return True, window
        return False, listed
    return wait_until(managed, "a managed window of process %d" % pid)


def window_size(display, window):
    info = harness.x_tool(display, "xwininfo", "-id", window)
    return (int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1)))


def window_origin(display, window):
    info = harness.x_tool(display, "xwininfo", "-id", window)
    return (int(re.search(r"Absolute upper-left X: +(-?\d+)", info).group(1)),
            int(re.search(r"Absolute upper-left Y: +(-?\d+)", info).group(1)))


def net_wm_state(display, window):
    return harness.x_tool(display, "xprop", "-id", window, "_NET_WM_STATE", "WM_STATE")


def wait_until(check, what, timeout=harness.STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        ok, last = check()
        if ok:
            return last
        time.sleep(0.2)
    raise AssertionError("timed out waiting for %s (last: %r)" % (what, last))


def start_window_manager():
    xvfb, display = harness.start_xvfb("%dx%dx24" % WM_SCREEN)
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # openbox owns the screen's manager selection once it is ready.
    deadline = time.monotonic() + harness.STEP_TIMEOUT
    def ready():
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=dict(os.environ, DISPLAY=display),
                               capture_output=True, text=True, timeout=harness.STEP_TIMEOUT)
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in probe.stdout
    while not ready():
        if manager.poll() is not None or time.monotonic() > deadline:
            manager.kill()
            xvfb.terminate()
            raise RuntimeError("openbox did not start on %s (is the openbox package installed?): %s"
                               % (display, manager.communicate()[1][-500:]))
        time.sleep(0.2)
    return xvfb, manager, display


def check_first_screen(ctx, cases):
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def mounted():
            report = desktop.wait_for_log(r"OSTRELLE-WEB mounted (.*)$", "the web client's mount report")
            assert '"titleBar":true' in report.group(1), report.group(0)
            origin = desktop.run("return location.origin + '|' + document.querySelector('script[type=module]').src;")
            assert origin.startswith("app://localhost|app://localhost/"), origin
        cases.check("the web client loads from the asset table and mounts with its title bar", mounted)

        def drawn():
            # The route guard's splash covers everything until the start page shows.
            desktop.wait_for("return !!document.querySelector('[data-testid=\"auth-page\"] input')"
                             " && !document.querySelector('[data-testid=\"loading-splash\"]');", "the start page")
            shot = "%s/desktop-first-screen.png" % ctx.results
            desktop.settled_screenshot(shot)
            centres = element_centres(desktop, [css for css, _ in TITLE_BAR_COLOURS])
            bar = centres[0]
            width = desktop.run("return window.innerWidth;")
            assert (bar[2], bar[3]) == (width, 40), "title bar is %sx%s in a %s-wide window" % (bar[2], bar[3], width)
            for (css, expected), (x, y, w, h) in zip(TITLE_BAR_COLOURS, centres):
                if css != ".title-bar":
                    assert (w, h) == (12, 12), "%s is %sx%s" % (css, w, h)
                    x = x - 4  # beside the symbol, which shows only under the pointer
                # The bar itself is sampled in a bare area, right of the title.
                colour = harness.pixel(shot, width - 20 if css == ".title-bar" else x, y)
                assert harness.close_to(colour, expected), "%s is drawn as %s, not %s" % (css, colour, expected)
            # The page below the bar reaches the window's bottom edge: no strip of another colour.
            height = desktop.run("return window.innerHeight;")
            page = harness.pixel(shot, 5, 60)
            bottom = harness.pixel(shot, 5, height - 2)
            assert harness.close_to(bottom, page), "bottom edge %s differs from the page %s" % (bottom, page)
        cases.check("the title bar is drawn with its three buttons and the page fills the window", drawn)
    finally:
        desktop.quit()
        home.remove()


def check_title_bar_buttons(ctx, cases):
    xvfb, manager, display = start_window_manager()
    home = harness.Home()
    try:
        desktop = harness.Desktop(ctx.program, display, home)
        try:
            desktop.wait_for_log(r"OSTRELLE-WEB mounted", "the web client's mount report")
            pid = desktop.program_pids()[0]
            window = window_of(display, pid)
            normal = window_size(display, window)
            close_at = element_centres(desktop, [".title-bar-close"])[0][:2]

            def maximise():
                desktop.click(".title-bar-maximize")
                wait_until(lambda: ("_NET_WM_STATE_MAXIMIZED_VERT" in net_wm_state(display, window)
                                    and "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(display, window),
                                    net_wm_state(display, window)), "the maximised state")
                size = wait_until(lambda: (window_size(display, window) == WM_SCREEN, window_size(display, window)),
                                  "the window to fill the screen")
                assert size != normal, size
                desktop.click(".title-bar-maximize")
                wait_until(lambda: ("MAXIMIZED" not in net_wm_state(display, window), net_wm_state(display, window)),
                           "the maximised state to end")
                wait_until(lambda: (window_size(display, window) == normal, window_size(display, window)),
                           "the window's earlier size")
            cases.check("maximise toggles the window's maximised state as the window manager sees it", maximise)

            def double_press():
                # A real double click on a bare area of the bar, right of the title, through X.
                bare = desktop.run("return [window.innerWidth - 40, 20];")
                states = []
                for _ in range(2):
                    time.sleep(1)  # longer than the double-click time, so each pair counts from one again
                    harness.x_tool(display, "xdotool", "mousemove", "--window", window, str(bare[0]), str(bare[1]),
                                   "click", "--repeat", "2", "--delay", "120", "1")
                    maximised = not states or not states[-1]
                    wait_until(lambda m=maximised: (("_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(display, window))
                                                    == m, net_wm_state(display, window)),
                               "the maximised state to become %s" % maximised)
                    states.append(maximised)
                assert states == [True, False], states
            cases.check("a double press on the bare title bar toggles maximise", double_press)

            def drags():
                name = element_centres(desktop, [".title-bar-name"])[0][:2]
                bare = desktop.run("return [window.innerWidth - 40, 20];")
                # The page counts the releases it receives: one that reaches the page ends a press the
                # window manager did not take over as a move.
                desktop.run("window.__titleBarReleases = 0;"
                            "addEventListener('pointerup', () => { window.__titleBarReleases += 1; }, true);")
                for where, (x, y), moves in (("the product name", name, False), ("the bare bar", bare, True)):
                    before = window_origin(display, window)
                    releases = desktop.run("return window.__titleBarReleases;")
                    harness.x_tool(display, "xdotool", "mousemove", "--window", window, str(x), str(y),
                                   "mousedown", "1", "sleep", "0.3", "mousemove_relative", "10", "0", "sleep", "0.3",
                                   "mousemove_relative", "100", "60", "sleep", "0.3", "mouseup", "1")
                    if moves:
                        def followed():
                            after = window_origin(display, window)
                            moved = (after[0] - before[0], after[1] - before[1])
                            return moved[0] >= 80 and moved[1] >= 40, moved
                        wait_until(followed, "a drag from %s to move the window" % where)
                    else:
                        desktop.wait_for("return window.__titleBarReleases > arguments[0];",
                                         "the release on %s to reach the page" % where, releases)
                        after = window_origin(display, window)
                        moved = (after[0] - before[0], after[1] - before[1])
                        assert moved == (0, 0), "a press on %s moved the window by %s" % (where, moved)
            cases.check("a press and move on the bare title bar drags the window; one on the name does not", drags)

            def minimise():
                # A real click through X, not WebDriver's element click: WebKit answers that only after
                # the page's next rendering update, and an iconified window makes none. When the window
                # manager iconifies the window before that update (a busy machine), the answer never
                # comes. The check waits on the window's state instead.
                x, y = element_centres(desktop, [".title-bar-minimize"])[0][:2]
                harness.x_tool(display, "xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
                wait_until(lambda: ("Iconic" in net_wm_state(display, window)
                                    and "_NET_WM_STATE_HIDDEN" in net_wm_state(display, window),
                                    net_wm_state(display, window)), "the minimised state")
            cases.check("minimise iconifies the window", minimise)
        finally:
            desktop.quit()

        def close():
            # Run without the driver, so this test is the program's parent and sees its exit status.
            program = subprocess.Popen([ctx.program], env=home.env(display), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                offset = home.log_size()
                wait_until(lambda: ("OSTRELLE-WEB mounted" in home.log_text(offset), None), "the mount report")
                own = window_of(display, program.pid)
                harness.x_tool(display, "xdotool", "mousemove", "--window", own, str(close_at[0]), str(close_at[1]),
                               "click", "1")
                status = program.wait(harness.STEP_TIMEOUT)
                assert status == 0, "the program ended with status %d" % status
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
        cases.check("close ends the program with status 0", close)
    finally:
        home.remove()
        manager.terminate()
        manager.wait()
        xvfb.terminate()
        xvfb.wait()


def run(ctx, cases):
    check_first_screen(ctx, cases)
    check_title_bar_buttons(ctx, cases)
