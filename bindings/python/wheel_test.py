#!/usr/bin/env python3
"""Builds the Linux wheel around a built libOrvane.so, installs it into a
fresh venv without any package index, and runs the test suite there against
the library inside the wheel.

    wheel_test.py --library libOrvane.so --version V --scratch DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, **options):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True, **options)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--scratch", required=True)
    options = parser.parse_args()

    scratch = os.path.abspath(options.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    dist = os.path.join(scratch, "dist")
    run([sys.executable, os.path.join(HERE, "..", "packages.py"), "wheel", "--library", options.library,
         "--platform", "linux_x86_64", "--version", options.version, "--out", dist])
    wheel = os.path.join(dist, f"orvane-{options.version}-py3-none-linux_x86_64.whl")

    # The system's site packages give the venv pytest and pip; the package
    # itself comes only from the wheel.
    venv = os.path.join(scratch, "venv")
    run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages", venv])
    python = os.path.join(venv, "bin", "python")
    run([python, "-m", "pip", "install", "--no-index", "--no-deps", "--no-cache-dir", "--quiet", wheel])

    environment = {k: v for k, v in os.environ.items() if k not in ("ORVANE_LIBRARY", "PYTHONPATH")}
    environment["ORVANE_EXPECT_BUNDLED"] = "1"
    run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", os.path.join(HERE, "tests")],
        cwd=scratch, env=environment)
    return 0


if __name__ == "__main__":
    sys.exit(main())
