#!/usr/bin/env python3
"""The table of bench/run: for each row of the pairs file, our benchmark beside its reference from
the JSON output of one benchmark program, with the ratio of their speeds. The programs run their
repetitions interleaved, so repetition i of ours and of the reference ran in the same round; the
ratio is taken per round and given as the median and the minimum over the rounds. Benchmarks that no
row names are listed below the table."""

import argparse
import fnmatch
import json
import os
import statistics
import sys

TIME_SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def read_pairs(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [x.strip() for x in line.split(" | ")]
            if len(fields) not in (4, 5):
                sys.exit(f"{path}:{number}: want program | case | ours | reference [| metric]")
            program, case, ours, ref = fields[:4]
            metric = fields[4] if len(fields) == 5 else "cpu"
            rows.append((program, case, ours, ref, metric))
    return rows


def load(path):
    """The JSON of a program; of one that ended early, the benchmarks it finished (the output is
    written as they finish, each entry closed by a brace at four spaces)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        return json.loads(text)
    except ValueError:
        end = text.rfind("\n    }")
        if end < 0:
            raise
        print(f"{path}: cut short, taking the benchmarks it finished", file=sys.stderr)
        return json.loads(text[: end + len("\n    }")] + "\n  ]\n}")


def read_runs(path):
    """{run name: {repetition index: entry}} of the iterations that ran without error."""
    data = load(path)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        runs.setdefault(b["run_name"], {})[b.get("repetition_index", 0)] = b
    return runs


def speed(entry, metric):
    """A value that grows with speed: 1 / seconds an iteration (CPU or real), or the counter."""
    if metric in ("cpu", "time"):
        seconds = entry["cpu_time" if metric == "cpu" else "real_time"] * TIME_SCALE[entry.get("time_unit", "ns")]
        return 1.0 / seconds if seconds > 0 else None
    value = entry.get(metric)
    return float(value) if value else None


def show(entry_values, metric):
    v = statistics.median(entry_values)
    if metric in ("cpu", "time"):
        s = 1.0 / v
        for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
            if s >= scale or unit == "ns":
                return f"{s / scale:.3g} {unit}"
    for prefix, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3), ("", 1.0)):
        if v >= scale or prefix == "":
            return f"{v / scale:.3g}{prefix}/s"
    return f"{v:.3g}"


def find(runs, pattern):
    names = [n for n in runs if n == pattern] or sorted(n for n in runs if fnmatch.fnmatchcase(n, pattern))
    return names[0] if names else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pairs", required=True)
    ap.add_argument("--note", action="append", default=[])
    ap.add_argument("results", nargs="+", help="bench_<program>.json files")
    args = ap.parse_args()

    programs = {}
    for path in args.results:
        name = os.path.basename(path)
        if name.startswith("bench_") and name.endswith(".json"):
            try:
                programs[name[len("bench_") : -len(".json")]] = read_runs(path)
            except (OSError, ValueError) as e:
                print(f"{path}: {e}", file=sys.stderr)

    for line in args.note:
        print(line)
    print()
    print("| case | ours | reference | ratio (median) | ratio (min) |")
    # Times are a median iteration's CPU or real time as the row's metric says; rates are per second.
    print("|---|---|---|---|---|")
    named = {p: set() for p in programs}
    for program, case, ours, ref, metric in read_pairs(args.pairs):
        runs = programs.get(program)
        if runs is None:
            continue
        a, b = find(runs, ours), find(runs, ref)
        named[program].update(n for n in (a, b) if n)
        if a is None or b is None:
            missing = ours if a is None else ref
            print(f"| {case} | {a or ours} | {b or ref} | did not run: {missing} | |")
            continue
        rounds = sorted(set(runs[a]) & set(runs[b]))
        sa = [speed(runs[a][i], metric) for i in rounds]
        sb = [speed(runs[b][i], metric) for i in rounds]
        ratios = [x / y for x, y in zip(sa, sb) if x and y]
        if not ratios:
            print(f"| {case} | {a} | {b} | no {metric} | |")
            continue
        col_a = f"{a} {show([x for x in sa if x], metric)}"
        col_b = f"{b} {show([y for y in sb if y], metric)}"
        print(f"| {case} | {col_a} | {col_b} | {statistics.median(ratios):.2f} | {min(ratios):.2f} |")

    rest = []
    for program, runs in sorted(programs.items()):
        for name in sorted(runs):
            if name not in named[program]:
                values = [speed(e, "cpu") for e in runs[name].values()]
                rest.append(f"| {program} | {name} | {show([v for v in values if v], 'cpu')} |")
    if rest:
        print()
        print("Benchmarks without a reference row (median CPU time an iteration):")
        print()
        print("| program | benchmark | time |")
        print("|---|---|---|")
        print("\n".join(rest))


if __name__ == "__main__":
    main()
