#!/usr/bin/env python3
"""Runs the Orvane benchmarks and prints the comparison tables.

1. Memory: writes the benchmark documents once, then opens the largest
   tuning document with each reader in a process of its own
   (orvane_memory_probe) and reports peak and retained resident memory.
2. Instructions: opens the 1 MB document once and three times under
   callgrind, each reader in its own process; half the difference is the
   cost of one open (--no-instructions skips it).
3. Speed: runs orvane_bench (15 repetitions of 0.2 s per job and reader,
   five per job on the 100 MB document, 31 of 0.1 s per size of a doubling
   benchmark) with its JSON written to a file, the jobs, the 100 MB jobs
   and the doubling benchmarks each in a process of their own (the jobs'
   and the ladders' repetitions interleaved), then prints, per job and
   size, the medians of Orvane and the three peers, Orvane's MB/s, its
   ratios to pugixml and rapidxml and whether the job's target is met; then
   the doubling-input benchmarks with the time ratio from one size to the
   next (about 2.0 means linear).
4. A summary: every target with its figure.

With --windows it runs the Windows driver (orvane_bench_windows.exe, from
the windows-bench build) under Wine instead and reports Orvane.dll against
rapidxml (15 repetitions of 0.2 s per job and reader, all interleaved),
and says which CPUs Wine ran on (make bench-windows keeps it on one).

Standard library only. Usage:
    bench/report.py [--build-dir DIR] [--quick] [--filter REGEX] [--json FILE]
                    [--save-json FILE] [--no-memory] [--no-instructions]
    bench/report.py --windows [--build-dir DIR] [--json FILE] [--save-json FILE]
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
from collections import OrderedDict

READERS = ("orvane", "pugixml", "tinyxml2", "rapidxml")
MIB = 1024 * 1024

LARGE_SIZES = ("1MB", "10MB", "100MB")


def at_most(factor, peer):
    """A target on the ratio of Orvane's median to one peer's."""
    return ("<= %.1fx %s" % (factor, peer), peer, factor)


# (job, size) -> the targets of that row, each (text, peer, factor): Orvane's
# median must be at most factor times the peer's. Size None: every size.
TARGETS = {
    ("open_close", "12KB"): [at_most(1.0, "pugixml")],
    ("open_close", "1MB"): [at_most(0.8, "pugixml")],
    ("open_close", "10MB"): [at_most(0.8, "pugixml"), at_most(0.8, "rapidxml")],
    ("open_close", "100MB"): [at_most(0.8, "pugixml")],
    ("open_tuning_close", "12KB"): [at_most(1.0, "pugixml")],
    ("tuning", None): [at_most(1.0, "pugixml")],
    ("settings", None): [at_most(1.0, "rapidxml")],
    ("open_references", None): [at_most(1.0, "rapidxml")],
}
# Under Wine, Orvane.dll against rapidxml in one driver.
WINDOWS_TARGETS = {
    ("open_close", "12KB"): [at_most(1.0, "rapidxml")],
    ("open_close", "1MB"): [at_most(0.9, "rapidxml")],
    ("open_close", "10MB"): [at_most(0.9, "rapidxml")],
}
# The jobs, in the order of the table; "format_version" must cost no more
# than Orvane's own open+close of the same file.
JOBS = ("open_close", "open_tuning_close", "tuning", "format_version", "settings", "open_references")

PEAK_LIMIT = 3.0
RETAINED_LIMIT = 2.7
DOUBLING_LIMIT = 2.2

# Every target checked, in order: (what, figure, target, met), for the
# summary at the end.
SUMMARY = []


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
            "repetitions": entry.get("repetitions"),
        })
    return medians


def row_targets(targets, job, size, ms, medians):
    """The row's target texts and whether each is met (None: not measured)."""
    orvane = ms.get("orvane")
    results = []
    if job == "format_version":
        open_close = medians.get(("open_close", "orvane", size), {}).get("ms")
        met = None if orvane is None or open_close is None else orvane <= open_close
        ratio = "%.2fx" % (orvane / open_close) if met is not None else "-"
        results.append(("<= Orvane open_close", ratio, met))
    for text, peer, factor in targets.get((job, size), targets.get((job, None), [])):
        other = ms.get(peer)
        met = None if orvane is None or other is None else orvane <= factor * other
        ratio = "%.2fx %s" % (orvane / other, peer) if met is not None else "-"
        results.append((text, ratio, met))
    return results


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


def ratio_to(ms, peer):
    orvane, other = ms.get("orvane"), ms.get(peer)
    return "%.2fx" % (orvane / other) if orvane and other else "-"


def print_job_table(medians, readers, targets, platform):
    rows = []
    previous = {}  # job -> Orvane's bytes per second at the previous size
    groups = OrderedDict()
    for parts, figures in medians.items():
        if len(parts) == 3 and parts[0] in JOBS and parts[1] in readers:
            groups.setdefault((parts[0], parts[2]), {})[parts[1]] = figures
    peers = [r for r in readers if r != "orvane"]
    ratio_peers = [p for p in ("pugixml", "rapidxml") if p in peers]
    # Interleaved repetitions report the benchmarks in any order.
    order = sorted(groups, key=lambda key: (JOBS.index(key[0]), label_bytes(key[1])))
    repetitions = sorted({f.get("repetitions") for g in groups.values() for f in g.values()
                          if f.get("repetitions")}, reverse=True)
    for job, size in order:
        figures = groups[(job, size)]
        errors = [r for r in readers if "error" in figures.get(r, {})]
        ms = {r: figures[r]["ms"] for r in readers if r in figures and "ms" in figures[r]}
        rate = figures.get("orvane", {}).get("bytes_per_second")
        # Orvane's time per byte against the previous size of the same job:
        # 1.00 means the time grew exactly with the input.
        scale = "-"
        if rate:
            if job in previous:
                scale = "%.2f" % (previous[job] / rate)
            previous[job] = rate
        checks = row_targets(targets, job, size, ms, medians)
        for text, ratio, met in checks:
            SUMMARY.append(("%s %s %s" % (platform, job, size), ratio, text, met))
        met = "-" if not checks else yes_no(None if any(c[2] is None for c in checks) else all(c[2] for c in checks))
        rows.append([job, size, format_spread(figures.get("orvane")), format_rate(rate)] +
                    [format_spread(figures.get(p)) for p in peers] +
                    [ratio_to(ms, p) for p in ratio_peers] +
                    [scale, "; ".join(c[0] for c in checks) or "-",
                     "error: " + ",".join(errors) if errors else met])
    if not rows:
        return
    counts = " or ".join(str(r) for r in repetitions) or "5"
    print("\nJobs (medians of %s repetitions, wall time, ± their coefficient of variation;"
          " MB/s = MiB of document per second)\n" % counts)
    print_table(["job", "size", "Orvane", "Orvane MB/s"] + peers +
                ["Orvane / %s" % p for p in ratio_peers] +
                ["time per byte vs smaller size", "target", "met?"], rows)


def label_bytes(label):
    """'12KB' -> 12000, '10MB' -> 10000000, '1000000' -> 1000000."""
    number = leading_number(label)
    unit = label[len(str(number)):] if number else ""
    return number * {"KB": 1000, "MB": 1000 * 1000}.get(unit, 1)


def leading_number(label):
    """'512_endpoints' -> 512, '65536' -> 65536."""
    digits = len(label) - len(label.lstrip("0123456789"))
    return int(label[:digits]) if digits else 0


def print_scaling_tables(medians):
    families = OrderedDict()
    for parts, figures in medians.items():
        if len(parts) >= 3 and parts[0] not in JOBS:
            families.setdefault("/".join(parts[:-1]), []).append((parts[-1], figures))
    for family, points in sorted(families.items()):
        # Interleaved repetitions report the sizes in any order.
        points.sort(key=lambda point: leading_number(point[0]))
        print("\n%s (input doubling, CPU time; time ratio ~2.0 means linear, target <= %.1f)\n" % (
            family, DOUBLING_LIMIT))
        rows = []
        previous = None
        worst = None
        steps = []
        for size, figures in points:
            if "error" in figures:
                rows.append([size, "error", "-", "-", "-"])
                previous = None
                continue
            step = figures["ms"] / previous if previous else None
            if step is not None:
                worst = step if worst is None else max(worst, step)
                steps.append(step)
            rows.append([size, format_ms(figures["ms"]), format_rate(figures.get("bytes_per_second")),
                         "-" if step is None else "%.2f" % step,
                         "-" if step is None else yes_no(step <= DOUBLING_LIMIT)])
            previous = figures["ms"]
        print_table(["input", "median", "MB/s", "time / previous", "met?"], rows)
        if worst is not None:
            # The mean step (geometric) is shown beside the worst, which is
            # the target: one noisy step can exceed the limit on a busy machine.
            mean = math.exp(sum(math.log(step) for step in steps) / len(steps))
            SUMMARY.append(("doubling " + family, "%.2f worst step (mean %.2f)" % (worst, mean),
                            "<= %.1f per doubling" % DOUBLING_LIMIT, worst <= DOUBLING_LIMIT))


def write_documents(bench, directory, quick):
    """Writes the benchmark documents into directory; returns the tuning documents' paths."""
    command = [bench, "--orvane_write_documents=" + directory] + (["--orvane_quick"] if quick else [])
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout.split()


def probe_memory(probe, written):
    largest = max(written, key=os.path.getsize)
    results = OrderedDict()
    for reader in READERS:
        output = subprocess.run([probe, largest, reader], check=True, stdout=subprocess.PIPE, text=True).stdout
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


def summarise_memory(name, results):
    figures = results["orvane"]
    size = figures["file_bytes"]
    peak = figures["peak_rss_bytes"] / size
    retained = figures["open_rss_bytes"] / size
    SUMMARY.append(("memory peak, " + name, "%.2fx file" % peak, "<= %.1fx file" % PEAK_LIMIT, peak <= PEAK_LIMIT))
    SUMMARY.append(("memory while open, " + name, "%.2fx file" % retained, "<= %.1fx file" % RETAINED_LIMIT,
                    retained <= RETAINED_LIMIT))


INSTRUCTION_READERS = ("orvane", "pugixml", "rapidxml")


def callgrind_instructions(probe, path, reader, opens):
    """Instructions callgrind counts for a probe process that opens path `opens` times."""
    completed = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", probe, "--opens=%d" % opens, path,
         reader], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in completed.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split("Collected :")[1].split()[0])
    raise RuntimeError("no instruction count in callgrind's output for %s" % reader)


def count_instructions(probe, written):
    """Instructions per open of the 1 MB document, per reader: half the
    difference between three opens and one, so start-up is left out."""
    path = next(p for p in written if os.path.basename(p) == "tuning_1MB.xml")
    counts = OrderedDict()
    for reader in INSTRUCTION_READERS:
        once = callgrind_instructions(probe, path, reader, 1)
        thrice = callgrind_instructions(probe, path, reader, 3)
        counts[reader] = (thrice - once) / 2
    return os.path.basename(path), os.path.getsize(path), counts


def print_instruction_table(name, size, counts):
    print("\nInstructions per open+close of %s (callgrind, each reader in its own process)\n" % name)
    orvane = counts["orvane"]
    rows = [[reader, "%.1f M" % (count / 1e6), "%.1f" % (count / size), "%.2fx" % (orvane / count)]
            for reader, count in counts.items()]
    print_table(["reader", "instructions", "per byte", "Orvane / reader"], rows)
    print("\ntarget: Orvane <= pugixml: %s" % yes_no(orvane <= counts["pugixml"]))


def summarise_instructions(name, size, counts):
    orvane, pugixml = counts["orvane"], counts["pugixml"]
    SUMMARY.append(("instructions, open of " + name, "%.2fx pugixml" % (orvane / pugixml), "<= 1.0x pugixml",
                    orvane <= pugixml))


def print_summary():
    if not SUMMARY:
        return
    print("\nTargets\n")
    print_table(["what", "Orvane", "target", "met?"], [[w, f, t, yes_no(m)] for w, f, t, m in SUMMARY])
    met = sum(1 for entry in SUMMARY if entry[3])
    print("\n%d of %d targets met" % (met, len(SUMMARY)))


def print_context(results):
    context = results.get("context", {})
    print("\nOrvane benchmarks: %s, %s CPUs at %s MHz, benchmark library built as %s" % (
        context.get("date", "?"), context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"),
        context.get("library_build_type", "?")))
    for key, value in sorted(context.items()):
        if key.startswith("document_"):
            print("  %s: %s" % (key[len("document_"):], value))


def run_json(command, save_json, json_on_stdout=False):
    """Runs a benchmark program, given the file its JSON goes to, and reads
    that JSON: the program writes the file itself, or prints the JSON."""
    with tempfile.TemporaryDirectory(prefix="orvane_bench_json_") as directory:
        out = os.path.join(directory, "results.json")
        with open(out, "w") as stdout:
            subprocess.run(command(out), check=True, stdout=stdout if json_on_stdout else None)
        with open(out) as source:
            text = source.read()
    # A filter that matches nothing in a group leaves its output empty.
    results = json.loads(text) if text.strip() else {"benchmarks": []}
    if save_json:
        with open(save_json, "w") as target:
            json.dump(results, target, indent=1)
    return results


def windows_main(args):
    build_dir = args.build_dir or os.path.join(repo_root(), "build", "windows-bench")
    if args.json:
        with open(args.json) as source:
            results = json.load(source)
    else:
        driver = os.path.join(build_dir, "orvane_bench_windows.exe")
        wine_run = os.path.join(repo_root(), "cmake", "wine-run.sh")

        results = run_json(lambda out: [wine_run, build_dir, driver], args.save_json, json_on_stdout=True)
    print_context(results)
    if not args.json:
        cpus = sorted(os.sched_getaffinity(0))
        print("  Wine ran on %s" % ("CPU %d alone" % cpus[0] if len(cpus) == 1 else "any of %d CPUs" % len(cpus)))
    print_job_table(load_medians(results), ("orvane", "rapidxml"), WINDOWS_TARGETS, "windows")
    print_summary()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", help="default build/linux-release (build/windows-bench with --windows)")
    parser.add_argument("--windows", action="store_true", help="run the Windows driver under Wine")
    parser.add_argument("--quick", action="store_true", help="leave out the 100 MB document")
    parser.add_argument("--filter", help="only benchmarks matching this regular expression")
    parser.add_argument("--json", help="report on this earlier benchmark JSON output instead of running")
    parser.add_argument("--save-json", help="also keep the benchmark's JSON output in this file")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory probe")
    parser.add_argument("--no-instructions", action="store_true", help="skip the callgrind instruction counts")
    args = parser.parse_args()
    if args.windows:
        return windows_main(args)

    build_dir = args.build_dir or os.path.join(repo_root(), "build", "linux-release")
    bench = os.path.join(build_dir, "orvane_bench")
    probe = os.path.join(build_dir, "orvane_memory_probe")

    memory = None
    instructions = None
    if not args.json and not (args.no_memory and args.no_instructions):
        with tempfile.TemporaryDirectory(prefix="orvane_memory_") as directory:
            written = write_documents(bench, directory, args.quick)
            if not args.no_memory:
                memory = probe_memory(probe, written)
                print_memory_table(*memory)
            if not args.no_instructions:
                instructions = count_instructions(probe, written)
                print_instruction_table(*instructions)
        sys.stdout.flush()

    if args.json:
        with open(args.json) as source:
            results = json.load(source)
    else:
        # The jobs, the jobs on the 100 MB document and the doubling ladders
        # each in a process of their own: the ladders run with freed memory
        # kept for reuse (see BenchMain.cpp). The jobs' and the ladders'
        # repetitions run interleaved in random order, so a burst of other
        # load on the machine falls on repetitions of many readers and sizes
        # instead of most of one's, and the medians' ratios stay steady. The
        # 100 MB jobs are not interleaved (see BenchRegistry.h).
        def command(group, *extra):
            return lambda out: ([bench, "--benchmark_out=" + out, "--benchmark_out_format=json",
                                 "--orvane_only=" + group] + list(extra) +
                                (["--orvane_quick"] if args.quick else []) +
                                (["--benchmark_filter=" + args.filter] if args.filter else []))
        interleaved = "--benchmark_enable_random_interleaving=true"
        results = run_json(command("jobs", interleaved), None)
        groups = ([] if args.quick else [command("large_jobs")]) + [command("doubling", interleaved)]
        for group in groups:
            results["benchmarks"] = results.get("benchmarks", []) + run_json(group, None).get("benchmarks", [])
        if args.save_json:
            with open(args.save_json, "w") as target:
                json.dump(results, target, indent=1)

    print_context(results)
    print_job_table(load_medians(results), READERS, TARGETS, "linux")
    print_scaling_tables(load_medians(results))
    if memory:
        print_memory_table(*memory)
        summarise_memory(*memory)
    if instructions:
        print_instruction_table(*instructions)
        summarise_instructions(*instructions)
    print_summary()


if __name__ == "__main__":
    main()
