#!/usr/bin/env python3
"""Refuses every ctest entry of a build tree whose rules let ctest overrule a
failure. ctest's skip rules win over both the failure pattern and the exit
status, and a pass pattern makes it ignore the exit status, so:

  - an entry run through the GoogleTest runner carries the runner's failure
    rule, no skip rule but the runner's all-skipped verdict, no pass pattern
    and no skip status (the runner fails with status 1);
  - no other entry carries a skip pattern; a skip status stays, since the
    program chooses it.

usage: check_verdict_rules.py --ctest CTEST --build BUILD_DIR --runner RUN_GOOGLETEST.cmake
                              --skipped REGEX --failed REGEX
"""
import argparse
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    parser = argparse.ArgumentParser()
    for option in ("--ctest", "--build", "--runner", "--skipped", "--failed"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    # ctest --show-only rewrites the tree's Testing/ logs, which the ctest run
    # this check is part of is writing: it lists a copy of the test files.
    build = Path(args.build)
    with tempfile.TemporaryDirectory() as copy:
        for testfile in build.rglob("CTestTestfile.cmake"):
            target = Path(copy) / testfile.relative_to(build)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(testfile, target)
        listing = subprocess.run(
            [args.ctest, "--test-dir", copy, "--show-only=json-v1"],
            check=True, capture_output=True, text=True).stdout
    entries = json.loads(listing)["tests"]
    refused = []
    runner_entries = 0
    for entry in entries:
        name = entry["name"]
        rules = {p["name"]: p["value"] for p in entry.get("properties", [])}
        skip_rules = rules.get("SKIP_REGULAR_EXPRESSION", [])
        command = entry.get("command", [])
        if any(a == "-P" and b == args.runner for a, b in zip(command, command[1:])):
            runner_entries += 1
            if skip_rules != [args.skipped]:
                refused.append(f"{name}: skip rules {skip_rules}, not the runner's verdict alone")
            if args.failed not in rules.get("FAIL_REGULAR_EXPRESSION", []):
                refused.append(f"{name}: without the runner's failure rule")
            if "PASS_REGULAR_EXPRESSION" in rules:
                refused.append(f"{name}: a pass pattern, which makes ctest ignore the status")
            if "SKIP_RETURN_CODE" in rules:
                refused.append(f"{name}: a skip status, which the runner's failure can have")
            if rules.get("WILL_FAIL"):
                refused.append(f"{name}: WILL_FAIL")
        elif skip_rules:
            refused.append(f"{name}: skip rules {skip_rules}, which win over its failure")
    for line in refused:
        print("FAIL " + line)
    if not entries or not runner_entries:
        print(f"FAIL {args.build}: {len(entries)} entries, {runner_entries} through the runner")
        return 1
    if refused:
        return 1
    print(f"verdict rules: all {len(entries)} entries ({runner_entries} through the GoogleTest "
          "runner) let no skip or pass rule overrule a failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
