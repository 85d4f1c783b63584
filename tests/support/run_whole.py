#!/usr/bin/env python3
"""Runs every test program of a build folder whole, all its cases in one process, with the command and
environment CTest gives its tests. CTest runs each gtest case in a process of its own; a case that
leaves process-wide state behind for the next only shows in a whole run (or through the state guard,
tests/support/stateguard.h).

usage: tests/support/run_whole.py <build folder> [regex of program names] [-- extra test arguments]
Extra arguments, e.g. `-- --gtest_shuffle --gtest_repeat=2`, go to every program. The output of a program
that fails is kept in <build folder>/Testing/Temporary/whole-<program>.log."""
import json
import os
import re
import subprocess
import sys
import time


def programs(build):
    """One command per test program: a gtest case's command without its filter, or a whole test."""
    listing = subprocess.run(['ctest', '--show-only=json-v1'], cwd=build, capture_output=True, text=True,
                             check=True)
    runs = {}
    for test in json.loads(listing.stdout)['tests']:
        command = test.get('command') or []
        if not command:
            print(f"not built: {test['name']}")
            continue
        properties = {p['name']: p['value'] for p in test.get('properties', [])}
        environment = properties.get('ENVIRONMENT', [])
        folder = properties.get('WORKING_DIRECTORY', build)
        if '--gtest_also_run_disabled_tests' in command:  # one case of a discovered program
            runs.setdefault(os.path.basename(command[0]), ([command[0]], environment, folder))
        else:
            runs[test['name']] = (command, environment, folder)
    return runs


def main():
    args = sys.argv[1:]
    extra = []
    if '--' in args:
        extra = args[args.index('--') + 1:]
        args = args[:args.index('--')]
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    wanted = re.compile(args[1]) if len(args) > 1 else None
    failed = []
    for name, (command, environment, folder) in programs(build).items():
        if wanted and not wanted.search(name):
            continue
        env = dict(os.environ)
        env.update(entry.split('=', 1) for entry in environment)
        start = time.monotonic()
        run = subprocess.run(list(command) + extra, cwd=folder, env=env, capture_output=True, text=True)
        seconds = time.monotonic() - start
        summary = [line for line in run.stdout.splitlines()
                   if re.match(r'\[==========\] \d+ tests?|\[  (PASSED|FAILED)  \] \d+ tests?', line)]
        verdict = 'passed' if run.returncode == 0 else 'FAILED'
        print(f"{name:40s} {verdict:6s} {seconds:6.1f} s  {' '.join(summary)}", flush=True)
        if run.returncode != 0:
            failed.append(name)
            log = os.path.join(build, 'Testing', 'Temporary', f'whole-{name}.log')
            os.makedirs(os.path.dirname(log), exist_ok=True)
            with open(log, 'w') as out:
                out.write(run.stdout + '\n--- standard error ---\n' + run.stderr)
            print(f"    output: {log}")
    if failed:
        print(f"{len(failed)} failed: {' '.join(failed)}")
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
