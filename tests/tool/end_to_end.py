#!/usr/bin/env python3
"""Runs the built orvane program as a user runs it, and checks the exact
bytes it writes to stdout and stderr and its exit status.

    end_to_end.py --scratch DIR -- COMMAND...

COMMAND runs the program (for orvane.exe: the Wine runner, then the .exe).
What the in-process tests cannot see is checked here: the program's own
stdout keeps the library's CR LF and every byte of the JSON (no text-mode
translation on Windows), arguments reach it as UTF-8 (non-ASCII file names),
and errors and exit statuses leave the process as they should.
"""
import argparse
import os
import shutil
import subprocess
import sys

SPEAKER = b"""<device_data>
  <xml_version value="3.2"/>
  <setting>
    <volume value="7"/>
    <label value="A&amp;B"/>
  </setting>
  <constant><rate fs_48000="48000"/><warm target="1,2,3"/></constant>
  <endpoint type="speaker" operating_mode="normal" brand="Kestrel" model="K1">
    <profile type="music">
      <tuning-cp><level value="5"/><eq preset="warm"/></tuning-cp>
    </profile>
  </endpoint>
</device_data>
"""

# Texts holding a CR, a NUL, bytes above 0x7F and a decoded reference.
ODD_BYTES = b'<device_data><n a="x\r\xc3\xa9\x00&lt;">\xff</n></device_data>'

BROKEN = b"<device_data>\n  <endpoint>\n  </endpont>\n</device_data>\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scratch", required=True)
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()

    scratch = os.path.abspath(options.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    def write(name, data):
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        return path.encode("utf-8")

    speaker = write("speaker.xml", SPEAKER)
    accented = write("h\u00f6rer-\u00e9t\u00e9.xml", SPEAKER)
    odd = write("odd.xml", ODD_BYTES)
    broken = write("broken.xml", BROKEN)
    missing = os.path.join(scratch, "missing.xml").encode("utf-8")

    # (name, arguments, exit status, stdout, stderr; None: only not empty)
    cases = [
        ("settings keep CR LF", [b"settings", speaker], 0, b"volume=7\r\nlabel=A&B\r\n", b""),
        ("settings --lf", [b"settings", b"--lf", speaker], 0, b"volume=7\nlabel=A&B\n", b""),
        ("tuning", [b"tuning", speaker, b"--type", b"speaker", b"--profile", b"music"], 0,
         b"frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=5\r\neq=1,2,3\r\n", b""),
        ("constant", [b"constant", speaker, b"warm", b"frequency"], 0, b"warm=1,2,3\nfrequency=48000\n", b""),
        ("non-ASCII file name", [b"brand-model", accented], 0, b"brand=Kestrel\nmodel=K1\n", b""),
        ("tree --json keeps every byte", [b"tree", b"--json", odd], 0,
         b'{"prefix":"","name":"device_data","value":"","attributes":[],"children":['
         b'{"prefix":"","name":"n","value":"\\u00ff","attributes":[["a","x\\u000d\\u00c3\\u00a9\\u0000<"]],'
         b'"children":[]}]}\n', b""),
        ("check of a broken file", [b"check", broken], 1,
         broken + b":3:12: expecting close tag for :endpoint, but found :endpont\n", b""),
        ("version of a missing file", [b"version", missing], 1, b"",
         b"orvane: version: the library cannot open " + missing + b" (orvane check " + missing + b" tells why)\n"),
        ("explain ends with the library's text, CR LF kept",
         [b"explain", speaker, b"--type", b"speaker", b"--profile", b"music"], 0, None, b""),
        ("lint of a clean file", [b"lint", speaker], 0, b"", b""),
        ("lint of a broken file", [b"lint", broken], 1,
         broken + b":3:12: error: expecting close tag for :endpoint, but found :endpont [parse-error]\n", b""),
        ("lint of a missing file", [b"lint", b"--format", b"json", missing], 1, None, b""),
        ("unknown command", [b"frobnicate"], 2, b"", b"orvane: no command 'frobnicate'\nTry 'orvane --help'.\n"),
        ("help", [b"tree", b"--help"], 0, None, b""),
    ]

    command = [os.fsencode(word) for word in options.command]
    failures = 0
    for name, arguments, status, out, err in cases:
        run = subprocess.run(command + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, timeout=120)
        problems = []
        if run.returncode != status:
            problems.append(f"exit status {run.returncode}, expected {status}")
        for stream, got, expected in (("stdout", run.stdout, out), ("stderr", run.stderr, err)):
            if expected is None:
                if not got:
                    problems.append(f"{stream} is empty")
            elif got != expected:
                problems.append(f"{stream}:\n    got      {got!r}\n    expected {expected!r}")
        if name.startswith("explain") and not run.stdout.endswith(
                b"text, as ParseTuningData returns it:\nfrequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=5\r\n"
                b"eq=1,2,3\r\n"):
            problems.append(f"stdout does not end with the tuning text: {run.stdout[-120:]!r}")
        if name == "lint of a missing file" and b'"rule":"unreadable-file"' not in run.stdout:
            problems.append(f"stdout has no unreadable-file finding: {run.stdout!r}")
        print(("FAIL " if problems else "ok   ") + name)
        for problem in problems:
            print("     " + problem)
        failures += bool(problems)

    print(f"{len(cases) - failures} of {len(cases)} passed")
    shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
