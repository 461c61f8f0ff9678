#!/usr/bin/env python3
"""Builds and checks the bindings' packages, offline.

    packages.py wheel --library FILE --platform linux_x86_64|win_amd64 --version V --out DIR
    packages.py nupkg --assembly Orvane.Net.dll --windows-library Orvane.dll
                      --linux-library libOrvane.so --version V --out DIR
    packages.py check --version V PACKAGE...

A wheel is the orvane package with the native library beside it, built with
setuptools in a scratch copy (no build isolation, no package index). The
.nupkg is a zip: the managed assembly under lib/net45/, the native libraries
under runtimes/<rid>/native/, the .nuspec and the Open Packaging parts.
Each build checks what it made; `check` does so for given files.
Set SOURCE_DATE_EPOCH for archives whose timestamps do not change.
"""
import argparse
import os
import shutil
import struct
import sys
import tempfile
import time
import zipfile
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_SOURCE = os.path.join(HERE, "python")

PLATFORMS = {"linux_x86_64": ("libOrvane.so", "elf"), "win_amd64": ("Orvane.dll", "pe")}
NUPKG_ID = "Orvane.Net"
NUPKG_FRAMEWORK = "net45"
NUPKG_NATIVE = {"win-x64": ("Orvane.dll", "pe"), "linux-x64": ("libOrvane.so", "elf")}
PYTHON_FILES = ["orvane/__init__.py", "orvane/_native.py", "orvane/py.typed"]


class PackageError(Exception):
    pass


def binary_kind(data):
    """'elf' or 'pe' for an x86-64 binary, 'cli' for a managed assembly, else None."""
    if data[:4] == b"\x7fELF" and data[4] == 2 and struct.unpack_from("<H", data, 18)[0] == 0x3E:
        return "elf"
    if data[:2] == b"MZ" and len(data) > 0x40:
        header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[header:header + 4] == b"PE\0\0":
            machine = struct.unpack_from("<H", data, header + 4)[0]
            if b"BSJB" in data:  # the CLI metadata signature
                return "cli"
            if machine == 0x8664:
                return "pe"
    return None


def expect(condition, message):
    if not condition:
        raise PackageError(message)


def check_wheel(path, version):
    name = os.path.basename(path)
    platform = next((p for p in PLATFORMS if name == f"orvane-{version}-py3-none-{p}.whl"), None)
    expect(platform, f"{name}: not orvane-{version}-py3-none-<{'|'.join(PLATFORMS)}>.whl")
    library, kind = PLATFORMS[platform]
    dist_info = f"orvane-{version}.dist-info/"
    with zipfile.ZipFile(path) as wheel:
        names = sorted(wheel.namelist())
        expected = sorted(PYTHON_FILES + ["orvane/" + library] +
                          [dist_info + n for n in ("METADATA", "WHEEL", "top_level.txt", "RECORD")])
        expect(names == expected, f"{name}: holds {names}, expected {expected}")
        expect(binary_kind(wheel.read("orvane/" + library)) == kind,
               f"{name}: orvane/{library} is not an x86-64 {kind.upper()} library")
        tags = [line for line in wheel.read(dist_info + "WHEEL").decode().splitlines() if line.startswith("Tag:")]
        expect(tags == [f"Tag: py3-none-{platform}"], f"{name}: WHEEL says {tags}")
        metadata = wheel.read(dist_info + "METADATA").decode()
        expect(f"\nVersion: {version}\n" in metadata, f"{name}: METADATA lacks Version: {version}")


def check_nupkg(path, version):
    name = os.path.basename(path)
    expect(name == f"{NUPKG_ID}.{version}.nupkg", f"{name}: not {NUPKG_ID}.{version}.nupkg")
    lib = f"lib/{NUPKG_FRAMEWORK}/"
    natives = {f"runtimes/{rid}/native/{file}": kind for rid, (file, kind) in NUPKG_NATIVE.items()}
    expected = sorted(["[Content_Types].xml", "_rels/.rels", f"{NUPKG_ID}.nuspec",
                       lib + "Orvane.Net.dll", lib + "Orvane.Net.xml"] + list(natives))
    with zipfile.ZipFile(path) as package:
        names = sorted(package.namelist())
        expect(names == expected, f"{name}: holds {names}, expected {expected}")
        expect(binary_kind(package.read(lib + "Orvane.Net.dll")) == "cli",
               f"{name}: {lib}Orvane.Net.dll is not a managed assembly")
        for entry, kind in natives.items():
            expect(binary_kind(package.read(entry)) == kind, f"{name}: {entry} is not an x86-64 {kind.upper()} library")
        manifest = ElementTree.fromstring(package.read(f"{NUPKG_ID}.nuspec"))
        namespace = manifest.tag.partition("}")[0] + "}"
        metadata = manifest.find(namespace + "metadata")
        for field, value in (("id", NUPKG_ID), ("version", version)):
            found = metadata.findtext(namespace + field)
            expect(found == value, f"{name}: nuspec {field} is {found!r}, expected {value!r}")
        types = ElementTree.fromstring(package.read("[Content_Types].xml"))
        extensions = {element.get("Extension") for element in types}
        for extension in ("nuspec", "dll", "so", "xml", "rels"):
            expect(extension in extensions, f"{name}: [Content_Types].xml has no type for .{extension}")
        relations = package.read("_rels/.rels").decode()
        expect(f'Target="/{NUPKG_ID}.nuspec"' in relations, f"{name}: _rels/.rels does not name the nuspec")


def check(path, version):
    if path.endswith(".whl"):
        check_wheel(path, version)
    elif path.endswith(".nupkg"):
        check_nupkg(path, version)
    else:
        raise PackageError(f"{path}: neither a wheel nor a .nupkg")
    print(f"checked {path}")


def build_wheel(library, platform, version, out):
    library_file, _ = PLATFORMS[platform]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        # setuptools writes build/ and egg-info beside the sources: a copy
        # keeps the source tree clean.
        shutil.copy(os.path.join(PYTHON_SOURCE, "pyproject.toml"), scratch)
        shutil.copytree(os.path.join(PYTHON_SOURCE, "src"), os.path.join(scratch, "src"),
                        ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.dll"))
        shutil.copyfile(library, os.path.join(scratch, "src", "orvane", library_file))
        previous = os.getcwd()
        os.chdir(scratch)
        try:
            sys.path.insert(0, scratch)
            from setuptools import build_meta
            name = build_meta.build_wheel(os.path.abspath(os.path.join(previous, out)),
                                          config_settings={"--build-option": ["--plat-name", platform]})
        finally:
            os.chdir(previous)
    path = os.path.join(out, name)
    check(path, version)
    return path


CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="so" ContentType="application/octet" />
  <Default Extension="xml" ContentType="application/octet" />
</Types>
"""

RELATIONSHIPS = """<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{id}.nuspec" Id="R0" />
</Relationships>
"""

NUSPEC = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>{id}</id>
    <version>{version}</version>
    <authors>Orvane</authors>
    <description>Reads device tuning files through the Orvane library: the managed binding (Orvane.Net.dll) with Orvane.dll for win-x64 and libOrvane.so for linux-x64.</description>
    <tags>tuning native</tags>
  </metadata>
</package>
"""


def archive_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    stamp = time.gmtime(int(epoch)) if epoch else time.localtime()
    return max(stamp[:6], (1980, 1, 1, 0, 0, 0))


def build_nupkg(assembly, windows_library, linux_library, version, out):
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, f"{NUPKG_ID}.{version}.nupkg")
    documentation = os.path.splitext(assembly)[0] + ".xml"
    lib = f"lib/{NUPKG_FRAMEWORK}/"
    entries = [
        ("[Content_Types].xml", CONTENT_TYPES.encode()),
        ("_rels/.rels", RELATIONSHIPS.format(id=NUPKG_ID).encode()),
        (f"{NUPKG_ID}.nuspec", NUSPEC.format(id=NUPKG_ID, version=version).encode()),
        (lib + "Orvane.Net.dll", assembly),
        (lib + "Orvane.Net.xml", documentation),
        ("runtimes/win-x64/native/Orvane.dll", windows_library),
        ("runtimes/linux-x64/native/libOrvane.so", linux_library),
    ]
    stamp = archive_time()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, content in entries:
            if isinstance(content, str):
                with open(content, "rb") as source:
                    content = source.read()
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            package.writestr(info, content)
    check(path, version)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    wheel = commands.add_parser("wheel")
    wheel.add_argument("--library", required=True)
    wheel.add_argument("--platform", required=True, choices=sorted(PLATFORMS))
    nupkg = commands.add_parser("nupkg")
    nupkg.add_argument("--assembly", required=True)
    nupkg.add_argument("--windows-library", required=True)
    nupkg.add_argument("--linux-library", required=True)
    checking = commands.add_parser("check")
    checking.add_argument("packages", nargs="+")
    for command in (wheel, nupkg, checking):
        command.add_argument("--version", required=True)
    for command in (wheel, nupkg):
        command.add_argument("--out", required=True)
    options = parser.parse_args()
    try:
        if options.command == "wheel":
            print(build_wheel(options.library, options.platform, options.version, options.out))
        elif options.command == "nupkg":
            print(build_nupkg(options.assembly, options.windows_library, options.linux_library,
                              options.version, options.out))
        else:
            for package in options.packages:
                check(package, options.version)
    except PackageError as error:
        print(f"packages.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
