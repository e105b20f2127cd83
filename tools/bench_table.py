#!/usr/bin/env python3
"""Prints each benchmark's time as a ratio of its baseline ("NAME" against
"NAME/baseline", measured in the same run), one column per build.

Usage: bench_table.py LABEL=RESULTS.json [LABEL=RESULTS.json ...]
"""
import json
import sys


def medians(path):
    """name -> (time, unit) of the median aggregate of each benchmark."""
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b["run_name"].replace("/real_time", "")
        # Benchmarks measured in real time say so in their name; the others in CPU time.
        rows[name] = (b["real_time"] if name != b["run_name"] else b["cpu_time"], b.get("time_unit", "ns"))
    return rows


def number(value, width):
    """Small times keep two decimals, so sub-nanosecond pairs stay readable."""
    return f"{value:{width}.2f}" if value < 10 else f"{value:{width}.1f}"


def main(args):
    columns = []
    for arg in args:
        label, _, path = arg.partition("=")
        columns.append((label, medians(path)))
    names = sorted({n for _, rows in columns for n in rows if n + "/baseline" in rows})
    width = max([28] + [len(n) for n in names])
    print("\nratio against the baseline of the same run (median; lower is faster):")
    print(" " * (width + 2) + "".join(f"  {label:>35}" for label, _ in columns))
    print(" " * (width + 2) + "  {:>12} {:>14} {:>7}".format("time", "baseline", "ratio") * len(columns))
    for name in names:
        line = f"  {name:<{width}}"
        for _, rows in columns:
            if name in rows and name + "/baseline" in rows:
                (t, unit), (base, base_unit) = rows[name], rows[name + "/baseline"]
                # Each benchmark reports in its own unit; the pair shares it.
                line += f"  {number(t, 9)} {unit:<2} {number(base, 11)} {base_unit:<2} {t / base:7.2f}"
            else:
                line += f"  {'-':>12} {'-':>14} {'-':>7}"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
