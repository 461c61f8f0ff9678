#!/usr/bin/env python3
"""Runs the .NET binding under mono with the built library in a folder of its
own, under one file name, as a host machine would have it: libOrvane.so (the
NuGet package's layout) or libOrvane.so.0 (a run-time install).

    mono_test.py --mono MONO --library FILE --name NAME --scratch DIR \\
        suite --tests OrvaneTests.exe --fixtures DIR
    mono_test.py --mono MONO --library FILE --name NAME --scratch DIR \\
        readme --mcs MCS --assembly Orvane.Net.dll --source DIR

`suite` runs the test program and checks that the file it loaded is that
one; `readme` compiles the C# example of the README's .NET section, runs it
in the source folder and compares what it prints with the output the README
shows below it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def readme_example(source):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = re.split(r"\n##+ ", text.split("\n### .NET\n", 1)[1], 1)[0]
    code, shown = re.findall(r"```(?:csharp|text)\n(.*?)```", section, re.S)[:2]
    return code, shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mono", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--name", required=True, choices=["libOrvane.so", "libOrvane.so.0"])
    parser.add_argument("--scratch", required=True)
    modes = parser.add_subparsers(dest="mode", required=True)
    suite = modes.add_parser("suite")
    suite.add_argument("--tests", required=True)
    suite.add_argument("--fixtures", required=True)
    readme = modes.add_parser("readme")
    readme.add_argument("--mcs", required=True)
    readme.add_argument("--assembly", required=True)
    readme.add_argument("--source", required=True)
    options = parser.parse_args()

    scratch = os.path.abspath(options.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    native = os.path.join(scratch, "native")
    os.makedirs(native)
    library = os.path.join(native, options.name)
    shutil.copyfile(options.library, library)
    environment = dict(os.environ, LD_LIBRARY_PATH=native)

    if options.mode == "suite":
        return subprocess.run([options.mono, "--debug", options.tests, options.fixtures,
                               os.path.join(scratch, "files"), library], env=environment).returncode

    code, shown = readme_example(options.source)
    program = os.path.join(scratch, "program")
    os.makedirs(program)
    shutil.copy(options.assembly, program)
    with open(os.path.join(program, "Example.cs"), "w", encoding="utf-8") as example:
        example.write(code)
    subprocess.run([options.mcs, "-langversion:7", "-warnaserror+", "-r:" + os.path.join(program, "Orvane.Net.dll"),
                    "-out:" + os.path.join(program, "Example.exe"), os.path.join(program, "Example.cs")], check=True)
    printed = subprocess.run([options.mono, os.path.join(program, "Example.exe")], cwd=options.source,
                             env=environment, check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
    if printed != shown:
        print("The README's .NET example printed:\n" + printed + "\nThe README shows:\n" + shown, file=sys.stderr)
        return 1
    print("The README's .NET example prints what the README shows.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
