#!/usr/bin/python3
"""Runs every shell example of the README and docs/ that is marked runnable.

A block is marked by an HTML comment on the line before its opening fence:

    <!-- runnable -->
    ```sh
    build/release/src/cli/orvalis-cli --seed 7 --count 100 --format png --out maps
    ```

A block that writes many files may say how the test makes it small: the comment then
lists replacements, `old => new`, separated by semicolons, each applied to the block's
text before it runs, and each of which must match:

    <!-- runnable: --count 100 => --count 2; seq 0 9999 => seq 0 1 -->

A block that needs a program the set-up may not manage to install names it, and is
skipped, with a line that says so, where the program is not on PATH:

    <!-- runnable, needs blender: --size 513 => --size 65 -->

Each block runs in a fresh `bash` with `set -eo pipefail`, as a reader who has run the
README's two commands would run it: in a scratch copy of the clone (the tree's files
linked in, `build/release` standing for the build under test), with
`build/release/src/cli` on PATH as the README says to put it, and HOME in the scratch
folder. A page's blocks run in its order in one such copy, so a block may use the files
an earlier block of its page wrote. A block passes when every command in it succeeds.

Run as: docs_examples.py <source tree> <build tree>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

MARKER = re.compile(r"^\s*<!--\s*runnable\b(?:\s*,\s*needs\s+(?P<needs>[\w.+-]+(?:\s+[\w.+-]+)*))?"
                    r"\s*(?::(?P<changes>.*?))?\s*-->\s*$")
FENCE = re.compile(r"^(?P<indent>\s*)```(?P<language>[A-Za-z]*)\s*$")
SHELLS = {"sh", "bash", "shell"}
# A block that runs for longer than this is taken as hung.
TIMEOUT_SECONDS = 600


class Block:
    def __init__(self, page, line, text, changes, needs):
        self.page = page
        self.line = line
        self.text = text
        self.changes = changes
        self.needs = needs

    def where(self):
        return f"{self.page}:{self.line}"


def changes_of(text):
    """The replacements a marker lists, as (old, new) pairs."""
    if not text or not text.strip():
        return []
    pairs = []
    for item in text.split(";"):
        if "=>" not in item:
            raise ValueError(f"a replacement needs 'old => new', not '{item.strip()}'")
        old, new = item.split("=>", 1)
        pairs.append((old.strip(), new.strip()))
    return pairs


def runnable_blocks(page, relative):
    """The marked blocks of one Markdown page, with the line of their opening fence."""
    lines = page.read_text(encoding="utf-8").splitlines()
    blocks = []
    i = 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        if not marker:
            i += 1
            continue
        fence = FENCE.match(lines[i + 1]) if i + 1 < len(lines) else None
        if not fence or fence.group("language") not in SHELLS:
            raise ValueError(f"{relative}:{i + 1}: a runnable mark must stand right above a "
                             "```sh block")
        indent = fence.group("indent")
        body = []
        j = i + 2
        while j < len(lines) and lines[j].strip() != "```":
            body.append(lines[j][len(indent):] if lines[j].startswith(indent) else lines[j])
            j += 1
        if j == len(lines):
            raise ValueError(f"{relative}:{i + 2}: the block is never closed")
        blocks.append(Block(relative, i + 2, "\n".join(body) + "\n",
                            changes_of(marker.group("changes")),
                            (marker.group("needs") or "").split()))
        i = j + 1
    return blocks


def scratch_clone(source, build, folder):
    """A folder that looks like the clone after the README's two commands."""
    clone = folder / "clone"
    clone.mkdir()
    for entry in source.iterdir():
        if entry.name not in {"build", ".git"}:
            (clone / entry.name).symlink_to(entry)
    (clone / "build").mkdir()
    (clone / "build" / "release").symlink_to(build)
    return clone


def run(block, clone, home):
    text = block.text
    for old, new in block.changes:
        if old not in text:
            return f"the replacement '{old} => {new}' matches nothing in the block"
        text = text.replace(old, new)
    environment = dict(os.environ)
    environment["HOME"] = str(home)
    environment["PATH"] = f"{clone}/build/release/src/cli:{environment['PATH']}"
    # Nothing of the run may land in the source tree.
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    try:
        done = subprocess.run(["bash", "-c", "set -eo pipefail\n" + text], cwd=clone,
                              env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return f"still running after {TIMEOUT_SECONDS} s"
    if done.returncode != 0:
        output = done.stdout.decode("utf-8", "replace")
        return f"ended with status {done.returncode}:\n{text}--- output:\n{output}"
    return None


def main():
    source = Path(sys.argv[1]).resolve()
    build = Path(sys.argv[2]).resolve()
    pages = [source / "README.md"] + sorted((source / "docs").rglob("*.md"))
    blocks = []
    try:
        for page in pages:
            blocks += runnable_blocks(page, page.relative_to(source))
    except ValueError as error:
        print(f"FAIL: {error}")
        return 1
    if not blocks:
        print("FAIL: no block of the README or docs/ is marked runnable")
        return 1

    failures = 0
    for page in dict.fromkeys(block.page for block in blocks):
        # A page's blocks run in its order in one clone, as a reader follows the page:
        # a block may read what an earlier one wrote.
        folder = Path(tempfile.mkdtemp(prefix="orvalis-docs-"))
        try:
            home = folder / "home"
            home.mkdir()
            clone = scratch_clone(source, build, folder)
            for block in (block for block in blocks if block.page == page):
                missing = [program for program in block.needs if not shutil.which(program)]
                if missing:
                    print(f"skipped: {block.where()}: {', '.join(missing)} not installed")
                    continue
                problem = run(block, clone, home)
                if problem:
                    failures += 1
                    print(f"FAIL: {block.where()}: {problem}")
                else:
                    print(f"ok: {block.where()}")
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
