#!/usr/bin/env python3
"""The table of bench/run: for each row of the pairs file, our benchmark beside its reference from
the JSON output of one benchmark program, with the ratio of their speeds. The programs run their
repetitions interleaved, so repetition i of ours and of the reference ran in the same round; the
ratio is taken per round and given as the median and the minimum over the rounds. Benchmarks that no
row names are listed below the table. A row that did not run (a benchmark missing from the output,
or without its metric) is shown so and makes the exit status 1."""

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


class Runs:
    """What one program ran without error: its iterations as {run name: {repetition index: entry}},
    and the aggregates of benchmarks that report only those as {name: {0: entry}} (the name ends in
    the aggregate's, as in "..._median")."""

    def __init__(self, data=None):
        self.iterations = {}
        self.aggregates = {}
        for b in (data or {}).get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            if b.get("run_type") == "iteration":
                self.iterations.setdefault(b["run_name"], {})[b.get("repetition_index", 0)] = b
            elif b.get("run_type") == "aggregate":
                self.aggregates[b["name"]] = {0: b}

    def find(self, pattern):
        """The rounds of the first run the pattern names: iterations first, then aggregates."""
        for table in (self.iterations, self.aggregates):
            names = [n for n in table if n == pattern] or sorted(n for n in table if fnmatch.fnmatchcase(n, pattern))
            if names:
                return names[0], table[names[0]]
        return None, None


def read_runs(path):
    return Runs(load(path))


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


def aim_of(reference):
    """The bound of a reference "<= N" (an aim for a counter that should stay low), else None."""
    if not reference.startswith("<="):
        return None
    try:
        return float(reference[2:].strip())
    except ValueError:
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pairs", required=True)
    ap.add_argument("--note", action="append", default=[])
    ap.add_argument("results", nargs="+", help="bench_<program>.json files")
    args = ap.parse_args()

    # A program named but without output (it failed before writing any) ran nothing: its rows did
    # not run.
    programs = {}
    for path in args.results:
        name = os.path.basename(path)
        if name.startswith("bench_") and name.endswith(".json"):
            try:
                programs[name[len("bench_") : -len(".json")]] = read_runs(path)
            except (OSError, ValueError) as e:
                print(f"{path}: {e}", file=sys.stderr)
                programs[name[len("bench_") : -len(".json")]] = Runs()

    for line in args.note:
        print(line)
    print()
    print("| case | ours | reference | ratio (median) | ratio (min) |")
    # Times are a median iteration's CPU or real time as the row's metric says; rates are per second.
    print("|---|---|---|---|---|")
    named = {p: set() for p in programs}
    failed = []
    for program, case, ours, ref, metric in read_pairs(args.pairs):
        runs = programs.get(program)
        if runs is None:
            continue
        aim = aim_of(ref)
        a, ra = runs.find(ours)
        b, rb = (ref, None) if aim is not None else runs.find(ref)
        named[program].update(n for n in (a, b) if n)
        if a is None or b is None:
            missing = ours if a is None else ref
            print(f"| {case} | {a or ours} | {b or ref} | did not run: {missing} | |")
            failed.append(f"{program}: {case}")
            continue
        if aim is not None:
            # A cost below its aim: the ratio is the aim over the cost, above 1 within the aim.
            costs = [float(e[metric]) for e in ra.values() if e.get(metric) is not None]
            ratios = [aim / c if c > 0 else float("inf") for c in costs]
            if not ratios:
                print(f"| {case} | {a} | {ref} | no {metric} | |")
                failed.append(f"{program}: {case}")
                continue
            col_a = f"{a} {metric} {statistics.median(costs):.3g}"
            print(f"| {case} | {col_a} | aim {ref} | {statistics.median(ratios):.2f} | {min(ratios):.2f} |")
            continue
        rounds = sorted(set(ra) & set(rb))
        sa = [speed(ra[i], metric) for i in rounds]
        sb = [speed(rb[i], metric) for i in rounds]
        ratios = [x / y for x, y in zip(sa, sb) if x and y]
        if not ratios:
            print(f"| {case} | {a} | {b} | no {metric} | |")
            failed.append(f"{program}: {case}")
            continue
        col_a = f"{a} {show([x for x in sa if x], metric)}"
        col_b = f"{b} {show([y for y in sb if y], metric)}"
        print(f"| {case} | {col_a} | {col_b} | {statistics.median(ratios):.2f} | {min(ratios):.2f} |")

    rest = []
    for program, runs in sorted(programs.items()):
        for name in sorted(runs.iterations):
            if name not in named[program]:
                values = [speed(e, "cpu") for e in runs.iterations[name].values()]
                rest.append(f"| {program} | {name} | {show([v for v in values if v], 'cpu')} |")
    if rest:
        print()
        print("Benchmarks without a reference row (median CPU time an iteration):")
        print()
        print("| program | benchmark | time |")
        print("|---|---|---|")
        print("\n".join(rest))

    if failed:
        print(f"\n{len(failed)} rows did not run:", file=sys.stderr)
        for f in failed:
            print(f"  {f}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
