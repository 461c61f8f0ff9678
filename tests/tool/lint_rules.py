#!/usr/bin/env python3
"""Runs the built orvane program's lint command over a table of small broken
documents, one or more per rule, and checks each finding's position,
severity and rule id, in document order, in all three forms: text, JSON and
SARIF (the SARIF log also against the required fields of its 2.1.0 schema).
Also: examples/device.xml lints clean, examples/device-broken.xml gives
exactly its one error, and docs/lint.md has an entry for every rule.

    lint_rules.py --scratch DIR --source DIR -- COMMAND...

COMMAND runs the program (for orvane.exe: the Wine runner, then the .exe).
All documents go to one run per form, so a run under Wine stays short.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HEAD = b'<device_data>\n<xml_version value="1"/>\n'
SETTING = b'<setting><a value="1"/></setting>\n'
CONSTANT = b'<constant><rate fs_48000="48000"/></constant>\n'
PROFILE = b'<profile type="p"><tuning-cp><e value="1"/></tuning-cp></profile>'
ENDPOINT = b'<endpoint type="s" brand="B" model="M">' + PROFILE + b'</endpoint>\n'
TAIL = b'</device_data>\n'


def doc(head=HEAD, setting=SETTING, constant=CONSTANT, endpoint=ENDPOINT, more=b""):
    """A document that lints clean, with one part replaced. Lines: 1 root,
    2 xml_version, 3 setting, 4 constant, 5 endpoint, then `more`."""
    return head + setting + constant + endpoint + more + TAIL


def endpoint_with(profile_body, attributes=b'type="s" brand="B" model="M"'):
    return b"<endpoint " + attributes + b">" + profile_body + b"</endpoint>\n"


# (name, document bytes, expected findings as "LINE:COLUMN SEVERITY RULE")
CASES = [
    ("clean", doc(), []),
    ("empty file", b"", ["1:1 error empty-file"]),
    ("no element", b"  \n", ["1:1 error empty-file"]),
    ("UTF-16 file", "<device_data/>".encode("utf-16"), ["1:1 error byte-order-mark"]),
    ("UTF-32 file", "<device_data/>".encode("utf-32"), ["1:1 error byte-order-mark"]),
    ("unclosed element", b"<device_data>\n  <setting>\n", ["3:1 error unclosed-element"]),
    ("closing quote missing", b'<device_data>\n<a b="x/>\n', ["3:1 error parse-error"]),
    ("misspelt close tag", b"<device_data>\n  <endpoint>\n  </endpont>\n</device_data>\n",
     ["3:12 error parse-error"]),
    ("other root", b"<tuning>\n</tuning>\n", ["1:1 error root-not-device-data"]),
    ("no xml_version", doc(head=b"<device_data>\n\n"), ["1:1 error no-format-version"]),
    ("xml_version without value, misspelt",
     doc(head=b'<device_data>\n<xml_version vaule="1"/>\n'),
     ["2:1 error no-format-version", "2:14 warning misspelt-name"]),
    ("xml-version", doc(head=b'<device_data>\n<xml-version value="1"/>\n'),
     ["1:1 error no-format-version", "2:1 warning misspelt-name"]),
    ("no endpoint", doc(endpoint=b"\n"), ["1:1 error no-endpoint"]),
    ("first endpoint without brand", doc(endpoint=endpoint_with(PROFILE, b'type="s" model="M"')),
     ["5:1 error no-brand"]),
    ("first endpoint without model", doc(endpoint=endpoint_with(PROFILE, b'type="s" brand="B"')),
     ["5:1 error no-model"]),
    ("no setting", doc(setting=b"\n"), ["1:1 error no-settings"]),
    ("setting without value", doc(setting=b'<setting><a valu="1"/><b/></setting>\n'),
     ["3:10 error setting-without-value", "3:13 warning misspelt-name", "3:23 error setting-without-value"]),
    ("no frequency", doc(constant=b'<constant><rate target="1"/></constant>\n'), ["4:1 error no-frequency"]),
    ("no constant element", doc(constant=b"\n"), ["1:1 error no-frequency"]),
    ("preset of a missing constant",
     doc(endpoint=endpoint_with(b'<profile type="p"><tuning-cp><e preset="warm"/></tuning-cp></profile>')),
     ["5:72 error undefined-preset"]),
    ("constant without value", doc(constant=b'<constant><rate fs_48000="1"/><x/></constant>\n'),
     ["4:31 warning constant-without-value"]),
    ("constant defined twice",
     doc(constant=b'<constant><rate fs_48000="1"/><r2 fs_48000="2"/></constant>\n'),
     ["4:35 warning constant-redefined"]),
    ("endpoint without type", doc(more=b'<endpoint brand="B"/>\n'), ["6:1 warning endpoint-without-type"]),
    ("profile without type",
     doc(endpoint=endpoint_with(PROFILE + b'<profile><tuning-cp/></profile>')),
     ["5:105 warning profile-without-type"]),
    ("endpoint never reached", doc(more=ENDPOINT), ["6:1 warning unreachable"]),
    ("profile never reached: an earlier one in the same endpoint", doc(endpoint=endpoint_with(PROFILE + PROFILE)),
     ["5:105 warning unreachable"]),
    ("profile never reached: an earlier endpoint that asks for less",
     doc(more=endpoint_with(PROFILE, b'type="s" brand="B"')),
     ["6:1 warning unreachable"]),
    ("later endpoint that a query still reaches", doc(more=endpoint_with(PROFILE, b'type="s" brand="C"')), []),
    ("profile without sections", doc(endpoint=endpoint_with(PROFILE + b'<profile type="q"/>')),
     ["5:105 warning profile-without-sections"]),
    ("entries without value",
     doc(endpoint=endpoint_with(b'<profile type="p"><tuning-cp><e/><f mode="x"/></tuning-cp></profile>')),
     ["5:69 warning entry-without-value", "5:76 warning entry-without-value"]),
    ("value attributes that are not read",
     doc(endpoint=endpoint_with(b'<profile type="p"><tuning-cp><e mode="x" value="1"/>'
                                b'<g value="2"><h value="3"/></g></tuning-cp></profile>')),
     ["5:72 warning entry-without-value", "5:81 warning ignored-value", "5:95 warning ignored-value"]),
    ("misspelt vocabulary",
     doc(endpoint=b'<endpoint type="s" brand="B" model="M" operating-mode="n">'
                  b'<profle type="p"/><profile type="p"><tuning_cp/></profile></endpoint>\n'),
     ["5:40 warning misspelt-name", "5:59 warning misspelt-name", "5:95 warning misspelt-name",
      "5:77 warning profile-without-sections"]),
    ("attributes without quotes",
     doc(endpoint=endpoint_with(PROFILE, b'type="s" brand="B" model="M" operating_mode=night disabled')),
     ["5:40 warning unquoted-attribute", "5:61 warning unquoted-attribute"]),
    ("repeated attribute", doc(setting=b'<setting><a value="1" value="2"/></setting>\n'),
     ["3:23 warning repeated-attribute"]),
    ("line break and NUL in values", doc(setting=b'<setting><a value="x\r\ny"/><b value="x\x00y"/></setting>\n'),
     ["3:13 warning control-byte-in-value", "4:8 warning control-byte-in-value"]),
    ("references the reader leaves or decodes twice",
     doc(setting=b'<setting><a value="caf&#233;"/><b value="it&apos;s"/><c value="&amp;lt;"/></setting>\n'),
     ["3:13 note unresolved-reference", "3:35 note unresolved-reference", "3:57 note double-decoded-reference"]),
]

EXPECTED_MESSAGES = {
    "unclosed element": ["element <setting> opened at 2:3 is never closed"],
    "misspelt close tag": ["expecting close tag for :endpoint, but found :endpont"],
    "xml-version": ["no xml_version element: GetFormatVersion writes nothing",
                    "element <xml-version> is not read by the library: did you mean xml_version?"],
    "preset of a missing constant": [
        'preset "warm" names no constant of this document: the tuning query for this profile gives NULL, unless '
        "the host tuned another document first that defines it"],
    "references the reader leaves or decodes twice": [
        "the reader leaves &#233; as written: the value holds those bytes",
        "the reader leaves &apos; as written: the value holds those bytes",
        "the reader decodes &amp;lt; twice, to <"],
}

LINE = re.compile(rb"^(.*):(\d+):(\d+): (error|warning|note): (.*) \[([a-z0-9-]+)\]$")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()
    command = [os.fsencode(word) for word in options.command]
    scratch = os.path.abspath(options.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    paths = []
    for number, (name, data, _) in enumerate(CASES):
        path = os.path.join(scratch, "case-%02d.xml" % number)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path.encode("utf-8"))
    expected = {path: [tuple(item.split(" ")) for item in case[2]] for path, case in zip(paths, CASES)}
    for findings in expected.values():
        findings.sort(key=lambda item: tuple(int(n) for n in item[0].split(":")))

    failures = []

    def check(name, condition, detail=""):
        if not condition:
            failures.append(name + (": " + detail if detail else ""))

    def run(*arguments):
        return subprocess.run(command + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=300)

    # Text.
    text = run(b"lint", *paths)
    check("text: exit status 1", text.returncode == 1, str(text.returncode))
    got = {path: [] for path in paths}
    messages = {path: [] for path in paths}
    for line in text.stdout.splitlines():
        match = LINE.match(line)
        check("text: line form", match is not None, repr(line))
        if match and match.group(1) in got:
            got[match.group(1)].append((match.group(2) + b":" + match.group(3)).decode() + " " +
                                       match.group(4).decode() + " " + match.group(6).decode())
            messages[match.group(1)].append(match.group(5).decode("utf-8", "replace"))
    for path, (name, _, _) in zip(paths, CASES):
        want = [" ".join(item) for item in expected[path]]
        check("text: " + name, got[path] == want, "got %s, expected %s" % (got[path], want))
        if name in EXPECTED_MESSAGES:
            check("text message: " + name, messages[path] == EXPECTED_MESSAGES[name], repr(messages[path]))

    # JSON: the same findings, in the same order.
    listed = run(b"lint", b"--format", b"json", *paths)
    check("json: exit status 1", listed.returncode == 1, str(listed.returncode))
    diagnostics = json.loads(listed.stdout.decode("utf-8"))["diagnostics"]
    from_json = {path: [] for path in paths}
    for d in diagnostics:
        from_json[d["file"].encode("utf-8")].append("%d:%d %s %s" % (d["line"], d["column"], d["severity"], d["rule"]))
    for path, (name, _, _) in zip(paths, CASES):
        check("json: " + name, from_json[path] == got[path], "got %s, text %s" % (from_json[path], got[path]))

    # SARIF: the required fields of the 2.1.0 schema, then the same findings.
    sarif_run = run(b"lint", b"--format", b"sarif", *paths)
    check("sarif: exit status 1", sarif_run.returncode == 1, str(sarif_run.returncode))
    log = json.loads(sarif_run.stdout.decode("utf-8"))
    check("sarif: version", log.get("version") == "2.1.0")
    check("sarif: runs", isinstance(log.get("runs"), list) and len(log["runs"]) == 1)
    sarif = log["runs"][0]
    driver = sarif.get("tool", {}).get("driver", {})
    check("sarif: tool.driver.name", isinstance(driver.get("name"), str) and driver["name"])
    check("sarif: columnKind", sarif.get("columnKind") in ("utf16CodeUnits", "unicodeCodePoints"))
    rules = driver.get("rules", [])
    check("sarif: every rule has an id", all(isinstance(rule.get("id"), str) for rule in rules))
    from_sarif = {path: [] for path in paths}
    uris = {"file://" + path.decode("utf-8"): path for path in paths}
    for result in sarif.get("results", []):
        check("sarif: result.message.text", isinstance(result.get("message", {}).get("text"), str))
        check("sarif: result.level", result.get("level") in ("none", "note", "warning", "error"))
        index = result.get("ruleIndex", -1)
        check("sarif: ruleIndex names ruleId", 0 <= index < len(rules) and rules[index]["id"] == result.get("ruleId"))
        location = result["locations"][0]["physicalLocation"]
        region = location["region"]
        check("sarif: region starts at 1", region["startLine"] >= 1 and region["startColumn"] >= 1)
        path = uris.get(location["artifactLocation"]["uri"])
        check("sarif: artifact uri", path is not None, location["artifactLocation"]["uri"])
        if path is not None:
            # The documents are ASCII: code point columns equal byte columns.
            from_sarif[path].append("%d:%d %s %s" % (region["startLine"], region["startColumn"], result["level"],
                                                     result["ruleId"]))
    for path, (name, _, _) in zip(paths, CASES):
        check("sarif: " + name, from_sarif[path] == got[path], "got %s, text %s" % (from_sarif[path], got[path]))

    # Every rule is documented, and every documented rule exists.
    with open(os.path.join(options.source, "docs", "lint.md"), encoding="utf-8") as f:
        documented = re.findall(r"^### `([a-z0-9-]+)`", f.read(), re.MULTILINE)
    check("docs/lint.md lists the rules in order", documented == [rule["id"] for rule in rules],
          "%s against %s" % (documented, [rule["id"] for rule in rules]))

    # The examples; a file that cannot be read; the command line.
    device = os.path.join(options.source, "examples", "device.xml").encode("utf-8")
    broken = os.path.join(options.source, "examples", "device-broken.xml").encode("utf-8")
    clean = run(b"lint", device)
    check("examples/device.xml lints clean", clean.returncode == 0 and clean.stdout == b"", repr(clean.stdout))
    one = run(b"lint", broken)
    check("examples/device-broken.xml: its one error", one.returncode == 1 and one.stdout == broken +
          b":34:19: error: expecting close tag for :crossover, but found :crosover [parse-error]\n", repr(one.stdout))
    folder = run(b"lint", scratch.encode("utf-8"))
    check("a folder cannot be read", folder.returncode == 1 and
          folder.stdout == scratch.encode("utf-8") + b": error: cannot read the file: it is a directory "
                                                     b"[unreadable-file]\n", repr(folder.stdout))
    wrong = run(b"lint", device, b"--format", b"xml")
    check("unknown format", wrong.returncode == 2 and wrong.stdout == b"", repr(wrong.stderr))

    for failure in failures:
        print("FAIL " + failure)
    print("%d checks failed" % len(failures) if failures else "lint table: %d documents, all forms agree" % len(CASES))
    shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
