#!/usr/bin/env python3
"""bench/run's table, from the logs of one run.

    report.py LOGS                      print the table (and write LOGS/table.md)
    report.py LOGS --write DOC          also put it in DOC between the markers
    report.py LOGS --check DOC          compare with the table in DOC; exit 1 when
                                        a row moved past its noise

Each row is a median over repetitions with its noise: half the spread of
the repetitions' values, the lowest and the highest left out when there are
five or more. A row moved past its noise when its two values differ by more
than the two noises together plus 3 % of the table's value (and the 0.005
of the table's rounding).
"""
import glob
import json
import os
import re
import statistics
import sys

BEGIN = "<!-- bench/run table: begin (generated, do not edit) -->"
END = "<!-- bench/run table: end -->"
FLOOR = 0.03
ROUNDING = 0.005  # the table's values have two decimals

# Pairs for programs that report times only: (ours, baseline, label); the
# value is the baseline's median time / ours.
PAIRS = {
    "bench_imaging_sdl": [],
    "bench_palette_crop_sdl": [
        ("BM_DibMapToPalette", "BM_SdlBlitBetweenPalettes", "DibMapToPalette vs SDL blit between palettes"),
        ("BM_DibMapToPalette", "BM_TableLoop", "DibMapToPalette vs a 256-entry table loop"),
        ("BM_DibFindOccupiedRectBlank", "BM_Memchr", "DibFindOccupiedRect (blank) vs memchr"),
        ("BM_DibFill", "BM_Memset", "DibFill vs memset"),
        ("BM_DibCropSmallArea", "BM_Memchr", "DibCrop (32x32 area) vs memchr"),
    ],
    "bench_read": [
        ("BM_GetChunkWalk/8192", "BM_PlainRead/8192/8192", "AVIGETCHUNK walk, 8 KiB chunks, vs read()"),
        ("BM_GetChunkWalk/65536", "BM_PlainRead/65536/65536", "AVIGETCHUNK walk, 64 KiB chunks, vs read()"),
        ("BM_GetSoundWalk/8192", "BM_PlainRead/8192/8192", "AVIGETSOUND walk, 8 KiB file, vs read()"),
        ("BM_GetSoundWalk/65536", "BM_PlainRead/65536/65536", "AVIGETSOUND walk, 64 KiB file, vs read()"),
    ],
}
# Cost per item at a large size against a small one: (large, small, item ratio, label).
FLAT = {
    "bench_read": [("BM_GetChunkPerCall/1000000", "BM_GetChunkPerCall/1000", 1000,
                    "AVIGETCHUNK per call at 1,000,000 chunks / at 1,000")],
}
MODES = ["COPY", "TRANSPARENT", "CHECKER", "SILHOUETTE", "INVERT", "XOR"]
for s, size in {0: "640x480", 1: "2048x2048"}.items():
    p = PAIRS["bench_imaging_sdl"]
    p.append((f"BM_DibCopyRect/size:{s}/mode:0/content:0", f"BM_MemcpyRows/size:{s}",
              f"{size} XFER_COPY vs memcpy"))
    for c, cname in {0: "half key", 1: "90% key"}.items():
        ours = lambda m: f"BM_DibCopyRect/size:{s}/mode:{m}/content:{c}"
        p.append((ours(1), f"BM_SdlBlit/size:{s}/variant:1/content:{c}",
                  f"{size} XFER_TRANSPARENT vs SDL colour key ({cname})"))
        p.append((ours(1), f"BM_SdlBlit/size:{s}/variant:2/content:{c}",
                  f"{size} XFER_TRANSPARENT vs SDL RLE colour key ({cname})"))
        for m in (0, 2, 3, 4, 5):
            p.append((ours(m), f"BM_SdlBlit/size:{s}/variant:0/content:{c}",
                      f"{size} XFER_{MODES[m]} vs SDL blit ({cname})"))
    for k, kname in {0: "2x", 1: "1/2", 2: "1.5x"}.items():
        p.append((f"BM_DibStretchRect/size:{s}/scale:{k}", f"BM_SdlSoftStretch/size:{s}/scale:{k}",
                  f"{size} DibStretchRect {kname} vs SDL_SoftStretch"))

UNIT = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def median_and_noise(values):
    """The median, and half the spread of the values (outliers left out)."""
    v = sorted(values)
    if not v:
        return None, None
    trimmed = v[1:-1] if len(v) >= 5 else v
    return statistics.median(v), (trimmed[-1] - trimmed[0]) / 2


def repetitions(benchmarks):
    """Per benchmark: its repetitions' times (ns) and counters, by repetition index."""
    times, counters = {}, {}
    for b in benchmarks:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = re.sub(r"/(real_time|manual_time|iterations:\d+)", "", b.get("run_name", b["name"]))
        rep = b.get("repetition_index", 0)
        times.setdefault(name, {})[rep] = b["real_time"] * UNIT[b.get("time_unit", "ns")]
        for k, v in b.items():
            if isinstance(v, (int, float)) and (k.startswith("ratio") or k == "ns_per_chunk"):
                counters.setdefault((name, k), {})[rep] = v
    return times, counters


def natural(key):
    """Sort key: numbers inside names by value (Random/19200 before Random/76800)."""
    return [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", "".join(map(str, key)))]


def paired(a, b, f):
    """f(a_i, b_i) for the repetitions both have."""
    return [f(a[i], b[i]) for i in sorted(a) if i in b and a[i] > 0 and b[i] > 0]


def program_rows(path, program=None):
    program = program or os.path.basename(path)[:-5]
    try:
        times, counters = repetitions(json.load(open(path))["benchmarks"])
    except (ValueError, KeyError):
        return [(program, "no results", None, None, "")]
    rows = []
    for (name, key), reps in sorted(counters.items(), key=lambda c: natural(c[0])):
        kind = "ns" if key == "ns_per_chunk" else "flat" if "Flat" in name else "ratio"
        value, noise = median_and_noise(list(reps.values()))
        rows.append((program, f"{name} [{key}]", value, noise, kind))
    for ours, base, label in PAIRS.get(program, []):
        if ours in times and base in times:
            value = statistics.median(times[base].values()) / statistics.median(times[ours].values())
            _, noise = median_and_noise(paired(times[base], times[ours], lambda b, o: b / o))
            rows.append((program, label, value, noise, "ratio"))
    for large, small, items, label in FLAT.get(program, []):
        if large in times and small in times:
            value = statistics.median(times[large].values()) / statistics.median(
                times[small].values()) / items
            _, noise = median_and_noise(
                paired(times[large], times[small], lambda l, s: l / s / items))
            rows.append((program, label, value, noise, "flat"))
    return rows


TIME = re.compile(r"Time \(mean ± σ\):\s+([\d.]+) (s|ms|µs)")
RANGE = re.compile(r"Range \(min … max\):\s+([\d.]+) (s|ms|µs)\s+…\s+([\d.]+) (s|ms|µs)")
SCALE = {"s": 1.0, "ms": 1e-3, "µs": 1e-6}
# bench/pairwise_times.py's line: the median of the pairwise ratios and their
# lowest and highest.
PAIRWISE = re.compile(r"^(.+): ratio (.+)/zebavi = ([\d.]+) \(spread ([\d.]+)-([\d.]+) over \d+ pairs\)")


def peer_rows(path):
    """hyperfine's mean, fastest and slowest run of each command, under each
    "== " heading of a script's output: each zebavi command against each
    other command. hyperfine runs one command's runs after the other's, so
    no run pairs with another: the noise is half the spread of the ratios
    that the two commands' fastest and slowest runs allow. A line of
    bench/pairwise_times.py gives its row at once: the median of the pairs'
    ratios, with half their spread as the noise."""
    script = "bench/" + os.path.basename(path)[:-5] + ".sh"
    groups, heading, current, name = [], "", {}, None

    def flush():
        nonlocal current
        if current:
            groups.append((heading, current))
        current = {}

    rows = []
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        if m := PAIRWISE.match(line):
            low, high = float(m.group(4)), float(m.group(5))
            rows.append((script, f"{heading}{m.group(1)} vs {m.group(2)}", float(m.group(3)),
                         (high - low) / 2, "ratio"))
        elif line.startswith("== "):
            flush()
            heading = line[3:].strip() + ": "
        elif m := re.match(r"Benchmark \d+: (.+)$", line):
            name = m.group(1)
        elif (m := TIME.search(line)) and name is not None:
            mean = float(m.group(1)) * SCALE[m.group(2)]
        elif (m := RANGE.search(line)) and name is not None:
            low = float(m.group(1)) * SCALE[m.group(2)]
            high = float(m.group(3)) * SCALE[m.group(4)]
            current[name] = (mean, low, high)
            name = None
        elif line.strip() == "Summary":
            flush()
    flush()
    for heading, t in groups:
        ours = [n for n in t if "zebavi" in n.lower()]
        for z in ours:
            for b in t:
                if b in ours:
                    continue
                (mz, lz, hz), (mb, lb, hb) = t[z], t[b]
                value = mb / mz
                noise = (hb / lz - lb / hz) / 2 if lz > 0 and hz > 0 else None
                rows.append((script, f"{heading}{z} vs {b}", value, noise, "ratio"))
    return rows


def collect(logs):
    rows = []
    for path in sorted(glob.glob(os.path.join(logs, "bench_*.json"))):
        rows.extend(program_rows(path))
    for path in sorted(glob.glob(os.path.join(logs, "*.peer"))):
        rows.extend(peer_rows(path))
    return rows


def table(rows, header):
    width = max([len(r[1]) for r in rows] + [20])
    src = max([len(r[0]) for r in rows] + [10])
    out = list(header)
    out.append(f"| {'source':{src}} | {'measurement':{width}} | {'value':>8} | {'noise':>7} | kind  |")
    out.append(f"|{'-' * (src + 2)}|{'-' * (width + 2)}|{'-' * 10}|{'-' * 9}|-------|")
    for source, what, value, noise, kind in rows:
        v = "     n/a" if value is None else f"{value:8.2f}"
        n = "    n/a" if noise is None else f"±{noise:.2f}".rjust(7)
        out.append(f"| {source:{src}} | {what:{width}} | {v} | {n} | {kind:5} |")
    return out


def header(logs):
    lines = []
    path = os.path.join(logs, "machine.txt")
    if os.path.exists(path):
        lines = [line.rstrip("\n") for line in open(path)]
    return lines + [""]


def read_table(doc):
    """(source, measurement) -> (value, noise) from the generated table in doc."""
    text = open(doc).read()
    if BEGIN not in text or END not in text:
        sys.exit(f"{doc} has no generated table (markers {BEGIN!r} ... {END!r})")
    block = text.split(BEGIN, 1)[1].split(END, 1)[0]
    rows, meta = {}, []
    for line in block.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 5 and cells[0] not in ("source", "") and not cells[0].startswith("-"):
            try:
                rows[(cells[0], cells[1])] = (float(cells[2]), float(cells[3].lstrip("±")))
            except ValueError:
                rows[(cells[0], cells[1])] = (None, None)
        elif line.startswith("- "):
            meta.append(line)
    return rows, meta


def check(rows, doc, logs):
    old, meta = read_table(doc)
    here = [line for line in header(logs) if line.startswith("- ")]
    for a, b in zip(meta, here):
        same_field = a.split(":")[0] == b.split(":")[0]
        if same_field and a != b and not a.startswith(("- run", "- load")):
            print(f"note: the table was made with {a[2:]!r}, this run: {b[2:]!r}")
    moved, missing, absolute = [], 0, 0
    for source, what, value, noise, kind in rows:
        if (source, what) not in old:
            print(f"new row (not in the table): {source} | {what}")
            continue
        # A time per item has no baseline in the run: it moves with the
        # machine's speed of the hour (8-25 % between runs here), which a
        # ratio divides out. Shown in the table, not checked.
        if kind == "ns":
            absolute += 1
            continue
        was, was_noise = old[(source, what)]
        if was is None or value is None:
            if (was is None) != (value is None):
                moved.append((source, what, was, was_noise, value, noise, None))
            continue
        limit = (was_noise or 0) + (noise or 0) + FLOOR * abs(was) + ROUNDING
        if abs(value - was) > limit:
            moved.append((source, what, was, was_noise, value, noise, limit))
    seen = {(r[0], r[1]) for r in rows}
    for key in old:
        if key not in seen:
            print(f"row of the table not measured: {key[0]} | {key[1]}")
            missing += 1
    for source, what, was, was_noise, value, noise, limit in moved:
        fmt = lambda v, n: "n/a" if v is None else f"{v:.2f} ±{n or 0:.2f}"
        print(f"MOVED  {source} | {what}: table {fmt(was, was_noise)}, now {fmt(value, noise)}"
              + ("" if limit is None else f" (limit {limit:.2f})"))
    checked = len(rows) - absolute
    print(f"{checked - len(moved)} of {checked} rows within their noise; {len(moved)} moved"
          + (f"; {missing} not measured" if missing else "")
          + (f"; {absolute} times per item (ns) not checked" if absolute else ""))
    return 1 if moved else 0


def combine(rounds):
    """One row per measurement from the rows of several rounds: the median of
    the rounds' values, and as noise the larger of the rounds' own noise and
    half the spread between the rounds (a shared machine drifts between runs
    some minutes apart more than within one)."""
    if len(rounds) == 1:
        return rounds[0]
    seen, order = {}, []
    for rows in rounds:
        for source, what, value, noise, kind in rows:
            key = (source, what)
            if key not in seen:
                seen[key] = (kind, [], [])
                order.append(key)
            if value is not None:
                seen[key][1].append(value)
                seen[key][2].append(noise or 0)
    out = []
    for key in order:
        kind, values, noises = seen[key]
        if not values:
            out.append((*key, None, None, kind))
            continue
        spread = (max(values) - min(values)) / 2
        out.append((*key, statistics.median(values), max(max(noises), spread), kind))
    return out


def round_dirs(logs):
    """The folders of a run's rounds (round-1, round-2, ...), or the folder itself."""
    found = sorted(glob.glob(os.path.join(logs, "round-*")), key=natural)
    return [d for d in found if os.path.isdir(d)] or [logs]


def main():
    # report.py LOGS [--write DOC | --check DOC]; LOGS holds one run's logs,
    # or one folder of them per round (round-1, ...).
    args = sys.argv[1:]
    logs = args[0]
    dirs = round_dirs(logs)
    rows = combine([collect(d) for d in dirs])
    head = header(dirs[0])
    if len(dirs) > 1:
        starts = [line.split("`, ", 1)[-1] for d in dirs for line in header(d)
                  if line.startswith("- run: ")]
        head = head[:-1] + [f"- rounds: {len(dirs)} ({'; '.join(starts)}); value: the "
                            "median of the rounds, noise: the larger of a round's own and half "
                            "the spread between rounds", ""]
    lines = table(rows, head)
    open(os.path.join(logs, "table.md"), "w").write("\n".join(lines) + "\n")
    if len(args) == 3 and args[1] == "--check":
        sys.exit(check(rows, args[2], dirs[0]))
    print("\n".join(lines))
    if len(args) == 3 and args[1] == "--write":
        text = open(args[2]).read()
        if BEGIN not in text or END not in text:
            sys.exit(f"{args[2]} has no markers for the table ({BEGIN!r} ... {END!r})")
        before, rest = text.split(BEGIN, 1)
        after = rest.split(END, 1)[1]
        open(args[2], "w").write(before + BEGIN + "\n" + "\n".join(lines) + "\n" + END + after)


if __name__ == "__main__":
    main()
