#!/usr/bin/env python3
"""Checks that the runtime's folders include one another in one direction only.

Every folder of src/ has a rank in LAYERS, bottom up; a file may include headers of its own
folder and of folders below it. An include of a higher folder (which would close a circle with
the higher folder's own includes) or of a folder missing from the list is reported with its file
and line, and the check fails.

Usage: check_layers.py [SRC_DIR]       (default: the src/ beside this script's tools/ folder)
       check_layers.py --self-test     (runs the check on small generated trees)
"""
import os
import re
import sys
import tempfile

# The allowed order, bottom up. A folder includes only the folders listed before it.
LAYERS = [
    "base",
    "platform",
    "files",
    "savedata",
    "app",
    "graphics",
    "text",
    "sound",
    "movie",
    "script",
    "stage",
    "story",
    "lookahead",
    "saves",
    "screens",
    "messages",
    "main",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc")


def check(src_dir):
    """Returns the list of problems, each 'file:line: text'."""
    rank = {name: i for i, name in enumerate(LAYERS)}
    problems = []
    for folder in sorted(os.listdir(src_dir)):
        path = os.path.join(src_dir, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            problems.append(f"{path}: folder '{folder}' is not in the layer list")
            continue
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                file_path = os.path.join(root, name)
                with open(file_path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        target = m.group(1).split("/", 1)[0]
                        if target not in rank:
                            problems.append(f"{file_path}:{number}: includes \"{m.group(1)}\" of "
                                            f"folder '{target}', which is not in the layer list")
                        elif rank[target] > rank[folder]:
                            problems.append(f"{file_path}:{number}: '{folder}' includes \"{m.group(1)}\" "
                                            f"of the higher folder '{target}'")
    return problems


def self_test():
    cases = [
        # (files to write, expected number of problems)
        ({"base/log.h": "", "app/app.cpp": '#include "base/log.h"\n'}, 0),
        ({"app/a.h": "", "base/log.cpp": '#include "app/a.h"\n'}, 1),
        ({"script/s.h": '#include "messages/m.h"\n', "messages/m.h": '#include "script/s.h"\n'}, 1),
        ({"base/x.cpp": '#include "nowhere/y.h"\n'}, 1),
        ({"extras/x.cpp": ""}, 1),
        ({"text/t.cpp": '#include <SDL.h>\n#include "t.h"\n  # include "graphics/g.h"\n'}, 0),
    ]
    failed = 0
    for files, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            for rel, text in files.items():
                os.makedirs(os.path.join(tmp, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(tmp, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            got = check(tmp)
            if len(got) != expected:
                failed += 1
                print(f"self-test: {sorted(files)} gave {len(got)} problems, expected {expected}: {got}")
            elif expected:
                # Each report names the file and the line of the include.
                for p in got:
                    if tmp not in p:
                        failed += 1
                        print(f"self-test: report without its file: {p}")
    print(f"layering self-test: {len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    src_dir = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
    problems = check(src_dir)
    for p in problems:
        print(p)
    if problems:
        print(f"layering check: {len(problems)} include(s) against the layer order")
        return 1
    print("layering check: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
