#!/usr/bin/env python3
"""Whole-process times of two commands run in turn (ours, peer, ours, peer, ...).

Each pair is timed back to back, so that the ratio peer time / our time is taken
pair by pair and holds when the machine's speed drifts; the figure quoted is the
median of those ratios, with their spread (lowest and highest). A prepare
command (removing the last run's output, say) runs before each timed run and is
not timed. Peak memory is the largest resident size of the command, measured
in the warm-up runs through GNU time (/usr/bin/time -f %M), which forks it from
a small process: a process started from this one would count Python's own
pages.

Prints one line that bench/run reads:

  NAME: ratio PEER_LABEL/zebavi = R (spread LO-HI over N pairs); zebavi S s, P MB; ...

Usage: pairwise_times.py [--runs N] [--warmup N] NAME
           OURS_COMMAND OURS_PREPARE PEER_LABEL PEER_COMMAND PEER_PREPARE
Commands are shell command lines (run with sh -c 'exec ...', so globs expand
and the shell is replaced by the command); a prepare of "" does nothing.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


GNU_TIME = "/usr/bin/time"


def run_once(command, prepare):
    """The command's wall seconds."""
    if prepare:
        subprocess.run(["sh", "-c", prepare], check=True)
    start = time.perf_counter()
    done = subprocess.run(["sh", "-c", "exec " + command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {command}\n"
                 + done.stderr.decode(errors="replace"))
    return seconds


def peak_mib(command, prepare):
    """The command's peak resident size in MiB, or None without GNU time."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    if prepare:
        subprocess.run(["sh", "-c", prepare], check=True)
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run([GNU_TIME, "-f", "%M", "-o", out.name, "sh", "-c", "exec " + command],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(out.read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "7")))
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("name")
    parser.add_argument("ours")
    parser.add_argument("ours_prepare")
    parser.add_argument("peer_label")
    parser.add_argument("peer")
    parser.add_argument("peer_prepare")
    a = parser.parse_args()

    # The warm-up runs measure the peaks (their times are not counted).
    ours_peak = peer_peak = None
    for _ in range(max(a.warmup, 1)):
        ours_peak = peak_mib(a.ours, a.ours_prepare)
        peer_peak = peak_mib(a.peer, a.peer_prepare)
    ours, peer, ratios = [], [], []
    for _ in range(a.runs):
        ours.append(run_once(a.ours, a.ours_prepare))
        peer.append(run_once(a.peer, a.peer_prepare))
        ratios.append(peer[-1] / ours[-1])
    median = statistics.median
    mib = lambda m: "n/a" if m is None else f"{m:.1f} MiB"
    print(f"{a.name}: ratio {a.peer_label}/zebavi = {median(ratios):.2f} "
          f"(spread {min(ratios):.2f}-{max(ratios):.2f} over {len(ratios)} pairs); "
          f"zebavi {median(ours):.3f} s, peak {mib(ours_peak)}; "
          f"{a.peer_label} {median(peer):.3f} s, peak {mib(peer_peak)}", flush=True)


if __name__ == "__main__":
    main()
