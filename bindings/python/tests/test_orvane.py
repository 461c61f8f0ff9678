"""Tests of the orvane package against the built library.

CTest runs them twice: with the package from the source tree and the library
named by ORVANE_LIBRARY, and from the Linux wheel installed into a fresh
venv, where the library is the one inside the wheel
(ORVANE_EXPECT_BUNDLED=1).
"""
import gc
import importlib.metadata
import io
import os
import pathlib
import re
import shutil
import threading
from contextlib import redirect_stdout

import pytest

import orvane
from orvane import _native

SOURCE = pathlib.Path(__file__).resolve().parents[3]
MONITOR = SOURCE / "tests" / "fixtures" / "studio-monitor.xml"

MONITOR_SETTINGS = b"volume=7\r\nlabel=Caf\xe9 & bar\r\nnote=line one\r\nline two\r\nvolume=9"
MONITOR_STUDIO = (b"frequency=44100\r\n\r\n[tuning-cp] :\r\nlevel=-2\r\neq=3,1,0\r\n\r\n"
                  b"[tuning-vlldp] :\r\nbands=[lo:1][hi:-1]")
MONITOR_NIGHT = b"frequency=44100\r\n\r\n[tuning-cp] :\r\nlevel=-8\r\ntrim="


def write(directory, name, text):
    path = directory / name
    path.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
    return path


def device(body):
    return f"<device_data>{body}</device_data>"


def test_library_comes_from_the_wheel_when_installed():
    if os.environ.get("ORVANE_EXPECT_BUNDLED") != "1":
        pytest.skip("the package runs from the source tree")
    package = pathlib.Path(orvane.__file__).resolve().parent
    assert package != SOURCE / "bindings" / "python" / "src" / "orvane"
    orvane.constant("frequency")
    assert pathlib.Path(_native.library_path()) == package / "libOrvane.so"


def test_version_is_the_project_version():
    assert orvane.__version__ == os.environ["ORVANE_VERSION"]
    if os.environ.get("ORVANE_EXPECT_BUNDLED") == "1":
        assert importlib.metadata.version("orvane") == orvane.__version__


def test_every_query_on_a_document():
    with orvane.Document(MONITOR) as document:
        assert document.settings_bytes() == MONITOR_SETTINGS
        assert document.settings_text() == MONITOR_SETTINGS.decode("utf-8", "surrogateescape")
        # The note's own CR LF stays in its value; the repeated volume keeps its first value.
        assert document.settings() == {"volume": "7", "label": "Caf\udce9 & bar",
                                       "note": "line one\r\nline two"}
        assert list(document.settings()) == ["volume", "label", "note"]

        tuning = document.tuning("monitor", "mixing")
        assert tuning.text.encode() == MONITOR_STUDIO
        assert tuning.frequency == "44100"
        assert tuning.sections == {"tuning-cp": {"level": "-2", "eq": "3,1,0"},
                                   "tuning-vlldp": {"bands": "[lo:1][hi:-1]"}}
        assert list(tuning.sections["tuning-cp"]) == ["level", "eq"]
        assert document.tuning_bytes("monitor", "mixing") == MONITOR_STUDIO

        night = document.tuning("monitor", "mixing", mode="night", brand="S\u00f8rvik")
        assert night.text.encode() == MONITOR_NIGHT
        assert night.sections == {"tuning-cp": {"level": "-8", "trim": ""}}

    assert orvane.constant("frequency") == "44100"
    assert orvane.constant_bytes("bright") == b"3,1,0"
    assert orvane.constant("quiet") == ""
    assert orvane.constant("Frequency") is None
    assert orvane.constant_bytes("missing") is None
    assert orvane.format_version(MONITOR) == "4.0"
    assert orvane.brand_and_model(str(MONITOR)) == ("S\u00f8rvik", "M-5")


def test_bytes_round_trip_through_str():
    # The second endpoint's model holds the byte E9 alone: decoded with
    # surrogateescape, it selects that endpoint again, as str and as bytes.
    model = "M\udce9-6"
    assert model.encode("utf-8", "surrogateescape") == b"M\xe9-6"
    with orvane.Document(MONITOR) as document:
        label = document.settings()["label"]
        assert label.encode("utf-8", "surrogateescape") == b"Caf\xe9 & bar"
        assert document.tuning("monitor", "mixing", model=model).text.encode("utf-8", "surrogateescape") \
            == MONITOR_NIGHT
        assert document.tuning_bytes(b"monitor", b"mixing", model=b"M\xe9-6") == MONITOR_NIGHT


def test_non_ascii_paths(tmp_path):
    folder = tmp_path / "h\u00f6rer \u00e9t\u00e9 \u97f3"
    folder.mkdir()
    path = folder / "\u00fc\u00f1\u00ee-\U0001f50a.xml"
    shutil.copyfile(MONITOR, path)
    for given in (path, str(path), os.fsencode(path)):
        with orvane.Document(given) as document:
            assert document.settings_bytes() == MONITOR_SETTINGS
        assert orvane.format_version(given) == "4.0"
        assert orvane.brand_and_model(given) == ("S\u00f8rvik", "M-5")


@pytest.mark.parametrize("name, content", [
    ("missing", None),
    ("directory", "mkdir"),
    ("empty", b""),
    ("broken", b"<device_data><setting></setting></device_dta>"),
    ("not markup", b"just words"),
])
def test_files_that_do_not_open(tmp_path, name, content):
    path = tmp_path / name
    if content == "mkdir":
        path.mkdir()
    elif content is not None:
        path.write_bytes(content)
    with pytest.raises(orvane.OpenError, match="cannot open tuning file") as raised:
        orvane.Document(path)
    assert isinstance(raised.value, orvane.OrvaneError)
    assert "missing" in str(raised.value) and "well-formed" in str(raised.value)
    assert orvane.format_version(path) is None
    assert orvane.brand_and_model(path) == (None, None)


@pytest.mark.parametrize("name, body, call, message", [
    ("another root", "<other><setting><a value='1'/></setting></other>", "settings", "root"),
    ("no setting element", device("<xml_version value='1'/>"), "settings", "no \"setting\""),
    ("a setting without value", device("<setting><a other='1'/></setting>"), "settings", "\"value\""),
    ("another root", "<other><endpoint type='a'><profile type='b'/></endpoint></other>", "tuning",
     "match"),
    ("no such endpoint", device("<constant><r fs_48000='1'/></constant><endpoint type='a' "
                                "operating_mode='' brand='' model=''><profile type='b'/></endpoint>"),
     "tuning", "match"),
    ("a preset naming nothing", device("<constant><r fs_48000='1'/></constant><endpoint type='speaker' "
                                       "operating_mode='' brand='' model=''><profile type='music'>"
                                       "<tuning-cp><eq preset='nowhere'/></tuning-cp></profile>"
                                       "</endpoint>"),
     "tuning", "missing constant"),
])
def test_queries_that_give_nothing(tmp_path, name, body, call, message):
    with orvane.Document(write(tmp_path, "d.xml", body)) as document:
        with pytest.raises(orvane.QueryError, match=message) as raised:
            if call == "settings":
                document.settings()
            else:
                document.tuning("speaker", "music")
        assert isinstance(raised.value, orvane.OrvaneError)


def test_settings_shapes(tmp_path):
    with orvane.Document(write(tmp_path, "empty.xml", device("<setting/>"))) as document:
        assert document.settings() == {}
        assert document.settings_bytes() == b""
    with orvane.Document(write(tmp_path, "eq.xml", device("<setting><a value='x=y'/></setting>"))) as document:
        assert document.settings() == {"a": "x=y"}


def test_header_queries(tmp_path):
    long_version = "9." + "7" * 6000
    cases = [
        ("plain", device("<xml_version value='1.0'/><endpoint brand='B' model='M'/>"), "1.0", ("B", "M")),
        ("empty values", device("<xml_version value=''/><endpoint brand='' model=''/>"), "", ("", "")),
        ("missing", device("<endpoint model='M'/>"), None, (None, None)),
        ("brand only", device("<xml_version/><endpoint brand='B'/>"), None, ("B", None)),
        ("another root", "<other><xml_version value='1'/><endpoint brand='B' model='M'/></other>",
         None, (None, None)),
        # Longer than the first buffer: asked again with room for the file.
        ("long", device(f"<xml_version value='{long_version}'/><endpoint brand='B' model='{'m' * 5000}'/>"),
         long_version, ("B", "m" * 5000)),
        ("long, no model", device(f"<endpoint brand='{'b' * 4096}'/>"), None, ("b" * 4096, None)),
    ]
    for name, body, version, brand_model in cases:
        path = write(tmp_path, name + ".xml", body)
        assert orvane.format_version(path) == version, name
        assert orvane.brand_and_model(path) == brand_model, name


def test_closed_documents():
    document = orvane.Document(MONITOR)
    document.close()
    document.close()
    assert document.closed
    for call in (document.settings, document.settings_text, document.settings_bytes,
                 lambda: document.tuning("monitor", "mixing"),
                 lambda: document.tuning_bytes("monitor", "mixing")):
        with pytest.raises(ValueError, match="closed"):
            call()
    with orvane.Document(MONITOR) as document:
        pass
    assert document.closed

    # A document nobody closes is closed when it is collected.
    forgotten = orvane.Document(MONITOR)
    finalizer = forgotten._finalizer
    assert finalizer.alive
    del forgotten
    gc.collect()
    assert not finalizer.alive


def test_close_waits_for_a_call_in_progress(tmp_path):
    # A large settings text keeps ParseSettings busy while another thread closes.
    body = device("<setting>" + "".join(f"<s{i} value='{i}'/>" for i in range(200000)) + "</setting>")
    document = orvane.Document(write(tmp_path, "big.xml", body))
    results = []

    def read():
        try:
            results.append(len(document.settings()))
        except ValueError:
            results.append("closed first")

    reader = threading.Thread(target=read)
    reader.start()
    document.close()
    reader.join()
    assert results in ([200000], ["closed first"])


def test_argument_checks():
    with orvane.Document(MONITOR) as document:
        for bad in ("mon\0itor", b"mon\0itor"):
            with pytest.raises(ValueError, match="NUL"):
                document.tuning(bad, "mixing")
            with pytest.raises(ValueError, match="NUL"):
                document.tuning("monitor", "mixing", model=bad)
        for bad in (None, 5, ["monitor"]):
            with pytest.raises(TypeError):
                document.tuning(bad, "mixing")
            with pytest.raises(TypeError):
                orvane.constant(bad)
    for call in (orvane.Document, orvane.format_version, orvane.brand_and_model):
        with pytest.raises(ValueError, match="NUL"):
            call(str(MONITOR) + "\0.txt")
        with pytest.raises(TypeError):
            call(None)
    with pytest.raises(ValueError, match="NUL"):
        orvane.constant_bytes("frequency\0")


def test_threads_mixing_tuning_queries_and_constant_lookups(tmp_path):
    # Two documents whose constants differ: without the lock, one thread's
    # tuning query rewrites the table while another reads it, giving
    # frequencies from the wrong document and torn constant values.
    documents, expected, pads = [], [], []
    for index, letter in enumerate("ab"):
        pad = letter * 20000
        body = device(f"<constant><rate fs_48000='{48000 + index}'/><pad target='{pad}'/></constant>"
                      "<endpoint type='speaker' operating_mode='' brand='' model=''><profile type='music'>"
                      f"<tuning-cp><level value='{index}'/><eq preset='pad'/></tuning-cp></profile></endpoint>")
        documents.append(orvane.Document(write(tmp_path, f"{letter}.xml", body)))
        expected.append(f"frequency={48000 + index}\r\n\r\n[tuning-cp] :\r\nlevel={index}\r\neq={pad}".encode())
        pads.append(pad.encode())
    failures = []

    def work(thread):
        try:
            for step in range(300):
                which = (thread + step) % 2
                answer = documents[which].tuning_bytes("speaker", "music")
                if answer != expected[which]:
                    failures.append(("tuning", which, answer[:40]))
                if orvane.constant_bytes("pad") not in pads:
                    failures.append(("pad", thread, step))
                if orvane.constant("frequency") not in ("48000", "48001"):
                    failures.append(("frequency", thread, step))
        except Exception as error:  # reported below, with the thread's other failures
            failures.append(("error", repr(error)))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for document in documents:
        document.close()
    assert failures == []


def test_readme_example(monkeypatch):
    # The README's Python section: its example runs from the source folder and
    # prints what the README shows below it.
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    section = re.split(r"\n##+ ", readme.split("\n### Python\n", 1)[1], 1)[0]
    code, shown = re.findall(r"```(?:python|text)\n(.*?)```", section, re.S)[:2]
    monkeypatch.chdir(SOURCE)
    printed = io.StringIO()
    with redirect_stdout(printed):
        exec(compile(code, "README.md", "exec"), {})
    assert printed.getvalue() == shown
