#!/usr/bin/env python3
"""Screenshots of the note editor with a picture and a video inside the program, light and dark, at a
desktop and a phone size. Not a test: scripts/editor-screens.sh runs it, and a person looks at the files.

Usage: editor_screens.py PROGRAM OUTDIR   (needs web/dist, the built program and the running local service)
"""
import os
import subprocess
import sys

import harness
import run as desktop_run

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [(1200, 700), (390, 844)]

# Pastes a file into the editor the way the clipboard hands it over. A picture is drawn on a canvas.
PASTE = """
  const [name, type, base64] = arguments;
  let bytes;
  if (base64) {
    bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  } else {
    const canvas = Object.assign(document.createElement('canvas'), { width: 480, height: 270 });
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, 480, 270);
    gradient.addColorStop(0, '#0ca678');
    gradient.addColorStop(1, '#7048e8');
    context.fillStyle = gradient;
    context.fillRect(0, 0, 480, 270);
    bytes = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  }
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name, { type }));
  const editor = document.querySelector('.note-editor');
  editor.focus();
  editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
"""
STORED_MEDIA = """return [...document.querySelectorAll('.media-box img, .media-box video')]
  .filter((el) => el.getAttribute('src')?.startsWith('http')).length >= 2;"""


def main(program, outdir):
    os.makedirs(outdir, exist_ok=True)
    ctx = desktop_run.Context(program, outdir, "")
    account = harness.LocalService(ctx.settings).account_with_organization("screens")
    video = subprocess.run(["node", os.path.join(HERE, "make_video.mjs")], capture_output=True, text=True,
                           timeout=120, check=True).stdout.strip().splitlines()[-1]
    xvfb, display = harness.start_xvfb()
    home = harness.Home()
    desktop = harness.Desktop(program, display, home)
    try:
        desktop.wait_for("return !!window.__OSTRELLE_LOCAL__;", "the web client")
        new_note = "/%s/app/note/new?type=note" % account["organizationId"]
        desktop.run_async("await window.__OSTRELLE_LOCAL__.signIn(arguments[0], arguments[1]);"
                          "setTimeout(() => location.assign(arguments[2]), 0);",
                          account["email"], account["password"], new_note)
        desktop.wait_for_element("[data-testid='entry-create-content']", timeout=90)
        for css, text in (("[data-testid='title-editor']", "Launch plan"),
                          (".note-editor", "The plan, with a picture and a clip.")):
            element = desktop.wait_for_element(css)
            desktop.click(css)
            desktop._session("POST", "/element/%s/value" % element, {"text": text})
        desktop.run_async(PASTE, "picture.png", "image/png", "")
        desktop.wait_for("return !!document.querySelector('.media-box img[src^=\"http\"]');", "the uploaded picture")
        desktop.run("document.querySelector('.note-editor').focus();")
        desktop.run_async(PASTE, "clip.webm", "video/webm", video)
        desktop.wait_for(STORED_MEDIA, "the uploaded picture and video", timeout=90)
        desktop.click("[data-testid='entry-save']")
        desktop.wait_for("return !location.pathname.endsWith('/new');", "the saved note")
        for width, height in SIZES:
            for mode in ("light", "dark"):
                desktop.run("localStorage.setItem('ostrelle-color-mode', arguments[0]); location.reload();", mode)
                desktop.wait_for("return document.readyState === 'complete'"
                                 " && document.documentElement.classList.contains(arguments[0] + '-mode');",
                                 "the note in %s mode" % mode, mode)
                desktop.window_rect(width, height)
                desktop.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];",
                                 "a %dx%d window" % (width, height), width, height)
                desktop.wait_for(STORED_MEDIA, "the note's picture and video")
                desktop.wait_for("const v = document.querySelector('.media-box video');"
                                 "return [...document.querySelectorAll('.media-box img')].every((i) => i.complete"
                                 " && i.naturalWidth > 0) && v && v.readyState >= 2;", "the media drawn")
                desktop.run("document.querySelector('.media-box video').scrollIntoView({block: 'center'});")
                path = os.path.join(outdir, "editor-%dx%d-%s.png" % (width, height, mode))
                desktop.settled_screenshot(path)
                print(path, flush=True)
    finally:
        desktop.quit()
        home.remove()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main(*sys.argv[1:3])
