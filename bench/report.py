#!/usr/bin/env python3
"""Runs the Orvane benchmarks and prints the comparison tables.

1. Memory: writes the benchmark documents once, then opens the largest
   tuning document with each reader in a process of its own
   (orvane_memory_probe) and reports peak and retained resident memory.
2. Speed: runs orvane_bench (five repetitions per benchmark) with its JSON
   written to a file, then prints, per job and size, the medians of Orvane
   and the two peers, Orvane's MB/s, the ratio to the best peer and whether
   the job's target is met; then the doubling-input benchmarks with the time
   ratio from one size to the next (about 2.0 means linear).

Standard library only. Usage:
    bench/report.py [--build-dir DIR] [--quick] [--filter REGEX] [--json FILE]
                    [--save-json FILE] [--no-memory]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from collections import OrderedDict

READERS = ("orvane", "pugixml", "tinyxml2")
PEERS = ("pugixml", "tinyxml2")
MIB = 1024 * 1024

# Job name -> (target text, test over the row's medians). A test returns
# True/False, or None when a figure it needs was not measured.
JOBS = OrderedDict([
    ("open_close", "<= 1.5x pugixml, >= 2.5x faster than tinyxml2"),
    ("open_tuning_close", "<= 1.5x pugixml"),
    ("tuning", "<= 1.0x pugixml"),
    ("format_version", "<= Orvane open_close of the same file"),
    ("settings", "<= 1.0x pugixml"),
    ("open_references", "<= 2.0x pugixml"),
])

PEAK_LIMIT = 3.5
RETAINED_LIMIT = 2.5


def repo_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def split_name(run_name):
    """'open_close/orvane/10MB/repeats:5/real_time' -> ['open_close', 'orvane', '10MB']."""
    return [part for part in run_name.split("/") if ":" not in part and part != "real_time"]


def load_medians(results):
    """{name parts tuple: {'ms':..., 'bytes_per_second':..., 'error':...}} in run order."""
    medians = OrderedDict()
    for entry in results.get("benchmarks", []):
        parts = tuple(split_name(entry.get("run_name", entry["name"])))
        if entry.get("error_occurred"):
            medians[parts] = {"error": entry.get("error_message", "error")}
            continue
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") == "cv":
            medians.setdefault(parts, {})["cv"] = entry.get("real_time")
            continue
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        # Jobs that read files are timed on the wall clock (UseRealTime); the
        # in-memory benchmarks on CPU time, which other load disturbs less.
        clock = "real_time" if "/real_time" in entry.get("run_name", entry["name"]) else "cpu_time"
        medians.setdefault(parts, {}).update({
            "ms": to_ms(entry[clock], entry["time_unit"]),
            "bytes_per_second": entry.get("bytes_per_second"),
        })
    return medians


def target_met(job, size, row, medians):
    orvane, pugixml, tinyxml2 = (row.get(r) for r in READERS)
    if orvane is None:
        return None
    if job == "open_close":
        if pugixml is None or tinyxml2 is None:
            return None
        return orvane <= 1.5 * pugixml and tinyxml2 >= 2.5 * orvane
    if job == "open_tuning_close":
        return None if pugixml is None else orvane <= 1.5 * pugixml
    if job in ("tuning", "settings"):
        return None if pugixml is None else orvane <= pugixml
    if job == "format_version":
        open_close = medians.get(("open_close", "orvane", size), {}).get("ms")
        return None if open_close is None else orvane <= open_close
    if job == "open_references":
        return None if pugixml is None else orvane <= 2.0 * pugixml
    return None


def format_ms(ms):
    if ms is None:
        return "-"
    if ms >= 100:
        return "%.0f ms" % ms
    if ms >= 1:
        return "%.2f ms" % ms
    return "%.1f us" % (ms * 1000)


def format_spread(figures):
    """The median with the repetitions' coefficient of variation."""
    if not figures or "ms" not in figures:
        return "-"
    cv = figures.get("cv")
    return format_ms(figures["ms"]) + ("" if cv is None else " ±%.0f%%" % (cv * 100))


def format_rate(bytes_per_second):
    return "-" if not bytes_per_second else "%.0f" % (bytes_per_second / MIB)


def yes_no(value):
    return {True: "yes", False: "NO", None: "-"}[value]


def print_table(headers, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(headers, *rows)]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(headers))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))


def print_job_table(medians):
    rows = []
    previous = {}  # job -> Orvane's bytes per second at the previous size
    groups = OrderedDict()
    for parts, figures in medians.items():
        if len(parts) == 3 and parts[0] in JOBS and parts[1] in READERS:
            groups.setdefault((parts[0], parts[2]), {})[parts[1]] = figures
    for (job, size), readers in groups.items():
        errors = [r for r in READERS if "error" in readers.get(r, {})]
        ms = {r: readers[r]["ms"] for r in READERS if r in readers and "ms" in readers[r]}
        orvane = ms.get("orvane")
        peers = [ms[p] for p in PEERS if p in ms]
        best_peer = min(peers) if peers else None
        ratio = "%.2fx" % (orvane / best_peer) if orvane and best_peer else "-"
        tinyxml2_ratio = "%.2fx" % (ms["tinyxml2"] / orvane) if orvane and "tinyxml2" in ms else "-"
        rate = readers.get("orvane", {}).get("bytes_per_second")
        # Orvane's time per byte against the previous size of the same job:
        # 1.00 means the time grew exactly with the input.
        scale = "-"
        if rate:
            if job in previous:
                scale = "%.2f" % (previous[job] / rate)
            previous[job] = rate
        met = target_met(job, size, ms, medians)
        rows.append([job, size, format_spread(readers.get("orvane")), format_rate(rate),
                     format_spread(readers.get("pugixml")), format_spread(readers.get("tinyxml2")), ratio,
                     tinyxml2_ratio, scale,
                     JOBS[job],
                     "error: " + ",".join(errors) if errors else yes_no(met)])
    if not rows:
        return
    print("\nJobs (medians of 5 repetitions, wall time, ± their coefficient of variation;"
          " MB/s = MiB of document per second)\n")
    print_table(["job", "size", "Orvane", "Orvane MB/s", "pugixml", "tinyxml2", "Orvane / best peer",
                 "tinyxml2 / Orvane", "time per byte vs smaller size", "target", "met?"], rows)


def print_scaling_tables(medians):
    families = OrderedDict()
    for parts, figures in medians.items():
        if len(parts) >= 3 and parts[0] not in JOBS:
            families.setdefault("/".join(parts[:-1]), []).append((parts[-1], figures))
    for family, points in families.items():
        print("\n%s (input doubling, CPU time; time ratio ~2.0 means linear)\n" % family)
        rows = []
        previous = None
        for size, figures in points:
            if "error" in figures:
                rows.append([size, "error", "-", "-"])
                previous = None
                continue
            step = "%.2f" % (figures["ms"] / previous) if previous else "-"
            rows.append([size, format_ms(figures["ms"]), format_rate(figures.get("bytes_per_second")), step])
            previous = figures["ms"]
        print_table(["input", "median", "MB/s", "time / previous"], rows)


def probe_memory(probe, build_dir, bench, quick):
    with tempfile.TemporaryDirectory(prefix="orvane_memory_") as directory:
        command = [bench, "--orvane_write_documents=" + directory] + (["--orvane_quick"] if quick else [])
        written = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout.split()
        largest = max(written, key=os.path.getsize)
        results = OrderedDict()
        for reader in READERS:
            output = subprocess.run([probe, largest, reader], check=True, stdout=subprocess.PIPE,
                                    text=True).stdout
            results[reader] = {k: int(v) for k, v in (line.split("=") for line in output.split())}
        return os.path.basename(largest), results


def print_memory_table(name, results):
    print("\nMemory opening %s (each reader in its own process; RSS)\n" % name)
    rows = []
    for reader, figures in results.items():
        size = figures["file_bytes"]
        peak = figures["peak_rss_bytes"] / size
        retained = figures["open_rss_bytes"] / size
        met = "-"
        if reader == "orvane":
            met = yes_no(peak <= PEAK_LIMIT and retained <= RETAINED_LIMIT)
        rows.append([reader, "%.1f MB" % (size / MIB), "%.1f MB" % (figures["peak_rss_bytes"] / MIB),
                     "%.2fx" % peak, "%.1f MB" % (figures["open_rss_bytes"] / MIB), "%.2fx" % retained, met])
    print_table(["reader", "file", "peak RSS", "peak / file", "RSS while open", "open / file",
                 "met? (peak <= %.1fx, open <= %.1fx)" % (PEAK_LIMIT, RETAINED_LIMIT)], rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(repo_root(), "build", "linux-release"))
    parser.add_argument("--quick", action="store_true", help="leave out the 100 MB document")
    parser.add_argument("--filter", help="only benchmarks matching this regular expression")
    parser.add_argument("--json", help="report on this earlier orvane_bench JSON output instead of running")
    parser.add_argument("--save-json", help="also keep orvane_bench's JSON output in this file")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory probe")
    args = parser.parse_args()

    bench = os.path.join(args.build_dir, "orvane_bench")
    probe = os.path.join(args.build_dir, "orvane_memory_probe")

    memory = None
    if not args.no_memory and not args.json:
        memory = probe_memory(probe, args.build_dir, bench, args.quick)
        print_memory_table(*memory)
        sys.stdout.flush()

    if args.json:
        with open(args.json) as source:
            results = json.load(source)
    else:
        with tempfile.TemporaryDirectory(prefix="orvane_bench_json_") as directory:
            out = os.path.join(directory, "results.json")
            command = [bench, "--benchmark_out=" + out, "--benchmark_out_format=json"]
            if args.quick:
                command.append("--orvane_quick")
            if args.filter:
                command.append("--benchmark_filter=" + args.filter)
            subprocess.run(command, check=True)
            with open(out) as source:
                results = json.load(source)
        if args.save_json:
            with open(args.save_json, "w") as target:
                json.dump(results, target, indent=1)

    medians = load_medians(results)
    context = results.get("context", {})
    print("\nOrvane benchmarks: %s, %s CPUs at %s MHz, benchmark library built as %s" % (
        context.get("date", "?"), context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"),
        context.get("library_build_type", "?")))
    for key, value in sorted(context.items()):
        if key.startswith("document_"):
            print("  %s: %s" % (key[len("document_"):], value))
    print_job_table(medians)
    print_scaling_tables(medians)
    if memory:
        print_memory_table(*memory)


if __name__ == "__main__":
    main()
