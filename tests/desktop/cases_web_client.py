"""The web client as the program serves it: from the asset table, inside the custom title bar."""
import harness


def run(ctx, cases):
    home = harness.Home()
    desktop = ctx.desktop(home)
    try:
        def mounted():
            report = desktop.wait_for_log(r"OSTRELLE-WEB mounted (.*)$", "the web client's mount report")
            assert '"titleBar":true' in report.group(1), report.group(0)
            origin = desktop.run("return location.origin + '|' + document.querySelector('script[type=module]').src;")
            assert origin.startswith("app://localhost|app://localhost/"), origin
        cases.check("the web client loads from the asset table and mounts with its title bar", mounted)

        def screenshot():
            desktop.wait_for_element(".title-bar")
            desktop.screenshot("%s/desktop-first-screen.png" % ctx.results)
        cases.check("the first screen can be captured", screenshot)
    finally:
        desktop.quit()
        home.remove()
