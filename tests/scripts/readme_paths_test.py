#!/usr/bin/env python3
"""Every path a README names in backticks exists in the tree, so the maps do not drift from the code."""
import os
import pathlib
import re
import subprocess
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# What reads as a path: a name with a slash, or a file name with a source extension. Build output,
# data-directory paths (written `<data>/…`), addresses (`/v1.0/me`) and MIME types are not paths here.
TOKEN = re.compile(r"`([^`\n]+)`")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.\-/]+$")
SOURCE = re.compile(r"\.(ts|vue|mjs|js|cpp|h|sh|py|json|md|css|html|cmake|in)$")
NOT_A_PATH = re.compile(r"^(image|video|audio|text|application)/|^(build|dist|web/dist)(/|$)|^[/.\-]")


def tracked(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True, text=True, check=True)
    files = set(out.stdout.split())
    folders = {str(pathlib.PurePosixPath(f).parents[i]) for f in files for i in range(f.count("/"))}
    return files, folders


def named_paths(text):
    for match in TOKEN.finditer(text):
        token = match.group(1)
        if not PATHLIKE.match(token) or NOT_A_PATH.search(token):
            continue
        if "/" in token or SOURCE.search(token):
            yield token


def resolves(token, readme, files, folders):
    """A path counts from the README's folder or any folder above it; a bare file name, or a path
    whose start the README's text gives, may lie anywhere under the README's top folder."""
    name = token.rstrip("/")
    here = pathlib.PurePosixPath(readme).parent
    for base in [here, *here.parents]:
        candidate = str(base / name) if str(base) != "." else name
        if candidate in files or candidate in folders:
            return True
    top = readme.split("/")[0] + "/" if "/" in readme else ""
    return any(p.startswith(top) and (p == name or p.endswith("/" + name)) for p in files | folders)


def broken_paths(root):
    files, folders = tracked(root)
    readmes = sorted(f for f in files if os.path.basename(f) == "README.md")
    broken = []
    for readme in readmes:
        text = (pathlib.Path(root) / readme).read_text(encoding="utf-8")
        broken += [f"{readme}: {t}" for t in named_paths(text) if not resolves(t, readme, files, folders)]
    return broken


class ReadmePathsTest(unittest.TestCase):
    def test_every_named_path_exists(self):
        self.assertEqual(broken_paths(ROOT), [])

    def test_reading_rules(self):
        cases = [
            ("`web/core/gateway/` and `replies.ts`", ["web/core/gateway/", "replies.ts"]),
            ("`image/png`, `build/release`, `<data>/run/x.json`, `/v1.0/me`", []),
            ("`make test`, `useWidget`, `N passed`", []),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(list(named_paths(text)), expected)


if __name__ == "__main__":
    unittest.main()
