#!/usr/bin/env python3
"""Benchmark report: median times of a run, each frame as a multiple of its floor, and the targets."""
import json
import re
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# The cases the targets speak of, and the bound each must keep.
WORST_FRAME = "frame/1920x1080x32/lod4/wire/snake2999/look0"
DEFAULT_FRAME = "frame/640x480x16/lod3/solid/snake5/look0"
WORST_BOUND = 6.0
DEFAULT_BOUND = 8.0
DEFAULT_STRETCH = 3.5
# The large solid frame against its own floor.
LARGE_SOLID_BOUND = 3.0
# The large solid frame against the same frame drawn through the library's
# triangle(), as every frame was drawn before the game had its own filler.
FILLER_FRAME = "frame/1920x1080x32/lod4/solid/snake5/look0"
FILLER_BOUND = 0.55
PICK_BOUND = 0.3
TICK_BOUND_MS = 0.2
CREATE_BOUND_MS = 30.0
# Loading or saving a full table of best games.
TABLE_BOUND_MS = 5.0
# The headless check of a 20-minute game at lod 4, and a replay file
# exported and opened again.
CHECK_CASE = "check/lod4/20min"
CHECK_BOUND_MS = 1000.0
EXPORT_CASE = "replay_file/export_open"
EXPORT_BOUND_MS = 10.0
# A minute of play with snakes of several lengths: the longest may cost
# at most this many times the minute of a snake of 100 segments.
MINUTE_CASES = ["minute/snake10", "minute/snake100", "minute/snake1000", "minute/snake2999"]
MINUTE_LONG, MINUTE_SHORT = "minute/snake2999", "minute/snake100"
MINUTE_BOUND = 4.0
# The board: checks per second with the pool at every core against the
# limit that one check's processor time sets there (cores / check time),
# and the reads' 99th percentile at 64 connections.
POOL_SHARE_BOUND = 0.8
READ_P99_BOUND_MS = 10.0


def seconds_field(entry):
    """Processor time per operation: the library's own, or the thread time
    that the manual cases measure themselves and report as real time."""
    name = entry.get("run_name", entry["name"])
    wall = name.endswith("/manual_time") or name.endswith("/wall/real_time")
    return "real_time" if wall else "cpu_time"


def case_name(entry):
    """The registered name, without the suffixes the library adds."""
    name = entry.get("run_name", entry["name"])
    return re.sub(r"(/iterations:\d+)?(/repeats:\d+)?(/real_time|/manual_time)?$", "", name)


def medians(path):
    """Median time in ms of every case; a run without repetitions gives its one time."""
    with open(path) as f:
        data = json.load(f)
    times = {}
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            continue
        median = entry.get("run_type") == "aggregate" and entry.get("aggregate_name") == "median"
        single = entry.get("run_type", "iteration") == "iteration"
        name = case_name(entry)
        if median or (single and name not in times):
            times[name] = entry[seconds_field(entry)] * TO_MS[entry["time_unit"]]
    return data.get("context", {}), times


def machine_line(context):
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %s MHz, %s cores" % (model, context.get("mhz_per_cpu", "?"),
                                     context.get("num_cpus", "?"))


def floor_of(name):
    return "floor/" + name.split("/")[1]


def print_frames(times):
    print("median processor time per operation, ms")
    print()
    print("%-44s %10s %9s" % ("frame (clear + world_render + blit)", "ms", "x floor"))
    for name in sorted(n for n in times if n.startswith("frame/")):
        floor = times.get(floor_of(name))
        ratio = "%9.2f" % (times[name] / floor) if floor else "%9s" % "?"
        print("%-44s %10.4f %s" % (name[len("frame/"):], times[name], ratio))
    print()
    print("%-44s %10s %10s %9s" % ("floor (clear + blit), physical (memset + memcpy)",
                                   "floor", "physical", "ratio"))
    for name in sorted(n for n in times if n.startswith("floor/")):
        size = name[len("floor/"):]
        physical = times.get("physical/" + size)
        if physical:
            print("%-44s %10.4f %10.4f %9.2f" % (size, times[name], physical, times[name] / physical))
        else:
            print("%-44s %10.4f %10s %9s" % (size, times[name], "?", "?"))
    print()
    print("%-44s %10s %10s %9s" % ("frame: game's fillers, library's drawing", "game", "library",
                                   "ratio"))
    for name in sorted(n for n in times if n.startswith("library/")):
        case = name[len("library/"):]
        game = times.get("frame/" + case)
        if game:
            print("%-44s %10.4f %10.4f %9.3f" % (case, game, times[name], game / times[name]))
    print()


def print_game(times):
    print("%-44s %10s" % ("game", "ms"))
    for name in sorted(n for n in times if n.split("/")[0] in ("tick", "minute", "create", "pick",
                                                                 "table")):
        print("%-44s %10.4f" % (name, times[name]))
    print()


def print_glow(times):
    """The body sprites alone: the game's row loop against draw_trans_sprite."""
    print("%-44s %10s %10s %9s" % ("2999 glow sprites (depth/look)", "allegro", "fast", "speedup"))
    for name in sorted(n for n in times if n.startswith("glow/") and n.endswith("/fast")):
        case = name[len("glow/"):-len("/fast")]
        slow = times.get("glow/%s/allegro" % case)
        if slow:
            print("%-44s %10.4f %10.4f %9.2f" % (case, slow, times[name], slow / times[name]))
    print()


def pick_frame(name):
    """The solid frame with the short snake at the size and lod of a pick."""
    _, size, lod = name.split("/")
    return "frame/%s/%s/solid/snake5/look0" % (size, lod)


def check(label, value, bound, unit):
    if value is None:
        print("  %-52s not measured" % label)
        return True
    ok = value <= bound
    print("  %-52s %8.3f%s (bound %g%s) %s" % (label, value, unit, bound, unit,
                                               "ok" if ok else "MISSED"))
    return ok


def ratio(times, name):
    if name in times and floor_of(name) in times:
        return times[name] / times[floor_of(name)]
    return None


def print_targets(times):
    print("targets")
    ok = check("worst frame " + WORST_FRAME[len("frame/"):], ratio(times, WORST_FRAME),
               WORST_BOUND, "x")
    ok &= check("default frame " + DEFAULT_FRAME[len("frame/"):], ratio(times, DEFAULT_FRAME),
                DEFAULT_BOUND, "x")
    check("  stretch goal", ratio(times, DEFAULT_FRAME), DEFAULT_STRETCH, "x")
    check("large solid frame " + FILLER_FRAME[len("frame/"):], ratio(times, FILLER_FRAME),
          LARGE_SOLID_BOUND, "x")
    library = times.get("library/" + FILLER_FRAME[len("frame/"):])
    ok &= check(FILLER_FRAME[len("frame/"):] + " / library's",
                times[FILLER_FRAME] / library if library and FILLER_FRAME in times else None,
                FILLER_BOUND, "x")
    ok &= check("tick/snake2999", times.get("tick/snake2999"), TICK_BOUND_MS, " ms")
    print("  a minute of play's logic steps, ms: " +
          ", ".join("%s %s" % (name.split("snake")[1] + " segments",
                               "%.3f" % times[name] if name in times else "?")
                    for name in MINUTE_CASES))
    ok &= check(MINUTE_LONG + " / " + MINUTE_SHORT[len("minute/"):],
                times[MINUTE_LONG] / times[MINUTE_SHORT]
                if MINUTE_LONG in times and MINUTE_SHORT in times else None,
                MINUTE_BOUND, "x")
    ok &= check("create/lod4", times.get("create/lod4"), CREATE_BOUND_MS, " ms")
    for name in ("table/load", "table/save"):
        ok &= check(name, times.get(name), TABLE_BOUND_MS, " ms")
    ok &= check(CHECK_CASE, times.get(CHECK_CASE), CHECK_BOUND_MS, " ms")
    if CHECK_CASE in times:
        print("  per minute of play: %.1f ms" % (times[CHECK_CASE] / 20.0))
    ok &= check(EXPORT_CASE, times.get(EXPORT_CASE), EXPORT_BOUND_MS, " ms")
    for name in sorted(n for n in times if n.startswith("pick/") and n.endswith("/lod4")):
        frame = times.get(pick_frame(name))
        ok &= check(name + " / its frame", times[name] / frame if frame else None, PICK_BOUND, "x")
    return ok


def print_board(board):
    """The board's run: the pool at each size, the reads, the store and the memory."""
    pools = board.get("pools") or []
    one = next((p for p in pools if p["threads"] == 1), None)
    check_ms = one["check_cpu_ms"] if one else None
    print("board (%d cores, load average %.1f to %.1f)" % (
        board["cores"], board.get("load_average_start", -1), board.get("load_average_end", -1)))
    print("  the check in one process: %.3f ms; one check as the pool runs it (its child): %s ms"
          % (board["check_in_process_ms"], "%.3f" % check_ms if check_ms else "?"))
    print("  limit: the checkers each busy with nothing but the check in one process")
    print("  %-10s %12s %12s %9s %16s %16s" % ("checkers", "checks/s", "limit/s", "share",
                                               "child ms/check", "server ms/check"))
    for pool in pools:
        print("  %-10d %12.1f %12.1f %9.3f %16.3f %16.3f" % (
            pool["threads"], pool["checks_per_second"], pool["limit_per_second"],
            pool["share_of_limit"], pool["check_cpu_ms"], pool["server_cpu_ms"]))
    reads = board.get("reads") or {}
    print("  %-44s %12s %10s %8s" % ("reads at 64 connections", "requests/s", "p99 ms",
                                       "failed"))
    for kind in ("alone", "beside_uploads"):
        for run in reads.get(kind, []):
            print("  %-44s %12.0f %10.3f %8d" % (run["path"] + " " + kind.replace("_", " "),
                                                 run["requests_per_second"], run["p99_ms"],
                                                 run["bad"]))
    if "uploads_beside_per_second" in reads:
        print("  uploads checked beside the reads: %.1f/s" % reads["uploads_beside_per_second"])
    store = board.get("store") or {}
    if store:
        print("  store: %d games, %.0f bytes per game on disk (files %.0f bytes), %.0f puts/s"
              % (store["games"], store["bytes_per_game"], store["file_bytes_per_game"],
                 store["puts_per_second"]))
    if reads:
        print("  server's memory with them: %.1f MB at start, %.1f MB after the reads, "
              "%.1f MB at the end, peak %.1f MB" % (
                  reads["rss_start_kb"] / 1024.0, reads["rss_after_reads_kb"] / 1024.0,
                  reads["rss_end_kb"] / 1024.0, reads["rss_peak_kb"] / 1024.0))
    print()


def print_board_targets(board):
    ok = True
    pools = board.get("pools") or []
    every = next((p for p in pools if p["threads"] == board["cores"]), None)
    share = every["share_of_limit"] if every else None
    if share is None:
        print("  %-52s not measured" % "checks at every core / their limit")
    else:
        ok = share >= POOL_SHARE_BOUND
        print("  %-52s %8.3f (bound %g at least) %s" % (
            "checks at every core / their limit", share, POOL_SHARE_BOUND,
            "ok" if ok else "MISSED"))
    for kind in ("alone", "beside_uploads"):
        for run in (board.get("reads") or {}).get(kind, []):
            ok &= check("p99 of " + run["path"] + " " + kind.replace("_", " "), run["p99_ms"],
                        READ_P99_BOUND_MS, " ms")
    return ok


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: report.py RESULTS.json [BOARD.json]")
    context, times = medians(sys.argv[1])
    board = None
    if len(sys.argv) == 3:
        with open(sys.argv[2]) as f:
            board = json.load(f)
    print("machine: " + machine_line(context))
    print()
    print_frames(times)
    print_game(times)
    print_glow(times)
    if board:
        print_board(board)
    print_targets(times)
    if board:
        print_board_targets(board)


if __name__ == "__main__":
    main()
