#!/usr/bin/env python3
"""Turns the figures of bench/run.sh into a table (printed), build/bench/results.md and an SVG
plot of the device list's growth. Only the standard library."""

import argparse
import json
import math
import statistics


def parse_figures(path):
    rows = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            rows.append((words[0], fields))
    return rows


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        out[b["run_name"]] = b
    return out


def ns(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def fmt_time(nanoseconds):
    if nanoseconds >= 1e6:
        return f"{nanoseconds / 1e6:.2f} ms"
    if nanoseconds >= 1e3:
        return f"{nanoseconds / 1e3:.2f} µs"
    return f"{nanoseconds:.0f} ns"


def fmt_tick(nanoseconds):
    for unit, scale in (("ms", 1e6), ("µs", 1e3), ("ns", 1)):
        if nanoseconds >= scale:
            return f"{nanoseconds / scale:g} {unit}"
    return f"{nanoseconds:g} ns"


def goal_text(met, goal):
    return f"{goal}: {'met' if met else 'NOT met'}"


def fmt_rate(r):
    return f"{r:,.0f}/s"


def svg_plot(path, series, title, mvg_path):
    """Log-log lines: series is [(label, colour, [(x, y_ns)])]. Also writes the same drawing as
    ImageMagick draw primitives (MVG) to mvg_path, for a PNG without an SVG renderer."""
    mvg = []
    width, height, left, right, top, bottom = 760, 360, 70, 240, 40, 50
    xs = [x for _, _, pts in series for x, _ in pts]
    ys = [y for _, _, pts in series for _, y in pts if y > 0]
    x0, x1 = math.log10(min(xs)), math.log10(max(xs))
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))

    def px(x):
        return left + (math.log10(x) - x0) / (x1 - x0) * (width - left - right)

    def py(y):
        return height - bottom - (math.log10(y) - y0) / (y1 - y0) * (height - top - bottom)

    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'font-family="DejaVu Sans, sans-serif" font-size="12">',
             f'<rect width="{width}" height="{height}" fill="white"/>',
             f'<text x="{left}" y="22" font-size="14">{title}</text>']
    mvg.append(f"fill black stroke none font-size 14 text {left},22 '{title}'")
    for e in range(y0, y1 + 1):
        y = py(10 ** e)
        parts.append(f'<line x1="{left}" y1="{y:.1f}" x2="{width - right}" y2="{y:.1f}" '
                     f'stroke="#ddd"/>')
        mvg.append(f"fill none stroke '#dddddd' stroke-width 1 line {left},{y:.1f} {width - right},{y:.1f}")
        mvg.append(f"fill black stroke none font-size 12 text-anchor end "
                   f"text {left - 6},{y + 4:.1f} '{fmt_tick(10 ** e)}'")
        parts.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">'
                     f'{fmt_tick(10 ** e)}</text>')
    for x in sorted(set(xs)):
        parts.append(f'<line x1="{px(x):.1f}" y1="{top}" x2="{px(x):.1f}" '
                     f'y2="{height - bottom}" stroke="#ddd"/>')
        parts.append(f'<text x="{px(x):.1f}" y="{height - bottom + 18}" '
                     f'text-anchor="middle">{x:,}</text>')
        mvg.append(f"fill none stroke '#dddddd' stroke-width 1 line {px(x):.1f},{top} {px(x):.1f},{height - bottom}")
        mvg.append(f"fill black stroke none font-size 12 text-anchor middle "
                   f"text {px(x):.1f},{height - bottom + 18} '{x:,}'")
    parts.append(f'<text x="{(left + width - right) / 2:.0f}" y="{height - 10}" '
                 f'text-anchor="middle">devices in the list</text>')
    mvg.append(f"fill black stroke none font-size 12 text-anchor middle "
               f"text {(left + width - right) / 2:.0f},{height - 10} 'devices in the list'")
    for i, (label, colour, pts) in enumerate(series):
        d = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in pts)
        dash = ' stroke-dasharray="6,4"' if "listed" in label else ""
        parts.append(f'<polyline points="{d}" fill="none" stroke="{colour}" '
                     f'stroke-width="2"{dash}/>')
        for x, y in pts:
            parts.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="3" fill="{colour}"/>')
        ly = top + 10 + i * 20
        parts.append(f'<line x1="{width - right + 12}" y1="{ly}" x2="{width - right + 36}" '
                     f'y2="{ly}" stroke="{colour}" stroke-width="2"{dash}/>')
        parts.append(f'<text x="{width - right + 42}" y="{ly + 4}">{label}</text>')
        dash_mvg = "stroke-dasharray 6 4" if dash else "stroke-dasharray none"
        mvg.append(f"fill none stroke '{colour}' stroke-width 2 {dash_mvg} polyline {d}")
        mvg.append(f"line {width - right + 12},{ly} {width - right + 36},{ly}")
        mvg.append("stroke-dasharray none")
        for x, y in pts:
            mvg.append(f"fill '{colour}' stroke none circle {px(x):.1f},{py(y):.1f} "
                       f"{px(x) + 3:.1f},{py(y):.1f}")
        mvg.append(f"fill black stroke none font-size 12 text-anchor start "
                   f"text {width - right + 42},{ly + 4} '{label}'")
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")
    with open(mvg_path, "w") as f:
        f.write("\n".join(mvg) + "\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--json", required=True)
    p.add_argument("--figures", required=True)
    p.add_argument("--machine", required=True)
    p.add_argument("--markdown", required=True)
    p.add_argument("--svg", required=True)
    p.add_argument("--mvg", required=True)
    a = p.parse_args()

    m = medians(a.json)
    fig = parse_figures(a.figures)
    lines = []

    def table(head, rows):
        lines.append("| " + " | ".join(head) + " |")
        lines.append("|" + "|".join("---" for _ in head) + "|")
        for r in rows:
            lines.append("| " + " | ".join(str(c) for c in r) + " |")
        lines.append("")

    lines.append(f"Measured on {a.machine}.")
    lines.append("")

    # Receive path.
    cg = {f["subject"]: int(f["instructions"]) / int(f["datagrams"])
          for kind, f in fig if kind == "callgrind"}
    rows = []
    for arg, name in (("1", "tagged"), ("0", "untagged")):
        path = m[f"BM_ReceivePath/{arg}"]
        floor = m[f"BM_ReceiveFloor/{arg}"]
        ratio = ns(path) / ns(floor)
        rows.append([f"{name} ({path['record_bytes']:.0f} B record)", fmt_time(ns(path)),
                     fmt_time(ns(floor)), f"{ratio:.2f}×", goal_text(ratio <= 1.3, "≤ 1.3×"),
                     f"{cg.get('receive-' + name, 0):,.0f}",
                     f"{cg.get('floor-' + name, 0):,.0f}"])
    lines.append("**Receive path per datagram** (loopback, packet log to a real file; floor: the "
                 "same send and receive, then the record's bytes written with one open, write "
                 "and close)")
    lines.append("")
    table(["datagram", "receive path", "floor", "ratio", "goal", "instructions (callgrind)",
           "floor instructions"], rows)

    # End to end: the best rate of each side over its rounds.
    e2e = {}
    for kind, f in fig:
        if kind != "e2e":
            continue
        best = e2e.get(f["label"])
        if best is None or float(f["rate_per_s"]) > float(best["rate_per_s"]):
            e2e[f["label"]] = f
    if e2e:
        bare = e2e.get("bare-receive-and-log-loop")
        tool = e2e.get("torva")
        rows = []
        for label, f in (("bare receive-and-log loop", bare), ("torva (Qt, offscreen)", tool)):
            if not f:
                continue
            bound = "≥ " if f["sender_limited"] == "1" else ""
            logged = ""
            if f["confirm_logged"] != "-1":
                logged = f"{int(f['confirm_logged']):,} of {int(f['confirm_sent']):,} logged"
                drops = int(f["confirm_drops"])
                if drops:
                    logged += (f" (the confirming trial lost {drops:,} in the kernel's queue; "
                               "every datagram received has its record)"
                               if int(f["confirm_logged"]) + drops == int(f["confirm_sent"])
                               else f" ({drops:,} lost in the kernel's queue)")
            rounds = sum(1 for kind, g in fig if kind == "e2e" and g["label"] == f["label"])
            rows.append([label, bound + fmt_rate(float(f["rate_per_s"])),
                         f"{f['senders']} senders, best of {rounds}", logged, ""])
        if bare and tool:
            ratio = float(tool["rate_per_s"]) / float(bare["rate_per_s"])
            qualifier = "≤ " if bare["sender_limited"] == "1" else ""
            rows.append(["ratio", f"{qualifier}{ratio:.2f}", "", "",
                         goal_text(ratio >= 0.8 and not qualifier, "≥ 0.8")])
        lines.append("**End to end over UDP** (veth and bridge in network namespaces, tagged "
                     "discovers from 100 MACs; highest paced rate with no drop and the queue "
                     "empty within 2 % of a 1 s trial; the bare loop receives each datagram "
                     "and writes as many bytes with one open, write and close)")
        lines.append("")
        table(["receiver", "datagrams handled without loss", "load", "check", "goal"], rows)

    # Saturation: both receivers up at once, flooded in turns; the median of the pairs' ratios.
    pairs = {}
    for kind, f in fig:
        if kind == "saturation":
            pairs.setdefault(f["pair"], {})[f["label"]] = float(f["handled_per_s"])
    ratios = sorted(p["torva"] / p["bare"] for p in pairs.values()
                    if p.get("torva") and p.get("bare"))
    if ratios:
        mid = len(ratios) // 2
        median = ratios[mid] if len(ratios) % 2 else (ratios[mid - 1] + ratios[mid]) / 2
        tools = sorted(p["torva"] for p in pairs.values() if p.get("torva"))
        bares = sorted(p["bare"] for p in pairs.values() if p.get("bare"))
        rows = [["torva (Qt, offscreen)", f"{fmt_rate(tools[0])} to {fmt_rate(tools[-1])}", ""],
                ["bare receive-and-log loop", f"{fmt_rate(bares[0])} to {fmt_rate(bares[-1])}",
                 ""],
                [f"ratio, median of {len(ratios)} pairs",
                 f"{median:.2f} (pairs: {ratios[0]:.2f} to {ratios[-1]:.2f})",
                 goal_text(median >= 0.8, "≥ 0.8")]]
        lines.append("**Whole loop at saturation** (both receivers up at once, each in a namespace "
                     "of its own; 1 s floods of 250,000 tagged discovers a second from 4 senders, "
                     "the tool and the bare loop in turns; datagrams handled per second of "
                     "sending and draining)")
        lines.append("")
        table(["receiver", "handled per second", "goal"], rows)

    # Device list.
    qt = {int(f["devices"]): f for kind, f in fig if kind == "qt_list"}
    win = {}
    for kind, f in fig:
        if kind == "win32_list":
            win.setdefault(f["window"], {})[int(f["devices"])] = f
    sizes = (10, 1000, 10000)

    fronts = [("Qt list widget (offscreen)", qt, "#c0392b")]
    for window, colour in (("shown", "#2471a3"), ("hidden", "#7d3c98")):
        if win.get(window):
            fronts.append((f"Win32 list view under Wine, window {window}", win[window], colour))
    rows = []
    series = []
    for name, figures, colour in fronts:
        new_pts = [(n, float(figures[n]["new_ns_per_upsert"])) for n in sizes if n in figures]
        upd_pts = [(n, float(figures[n]["update_ns_per_upsert"])) for n in sizes if n in figures]
        for what, pts in (("new device", new_pts), ("listed device", upd_pts)):
            if not pts:
                continue
            at = dict(pts)
            cells = [fmt_time(at[n]) if n in at else "" for n in sizes]
            ratio = at[10000] / at[10] if 10 in at and 10000 in at else None
            rows.append([f"{name}: {what}"] + cells +
                        [f"{ratio:.1f}×" if ratio else "", goal_text(ratio is not None and
                                                                     ratio <= 5, "≤ 5×")])
            short = name.split(" ")[0] + ("" if "Qt" in name else f" ({name.split()[-1]})")
            series.append((f"{short}: {what}", colour, pts))
    fake_rows = []
    for n in sizes:
        fill = m.get(f"BM_FakeListFill/{n}")
        upd = m.get(f"BM_FakeListUpdate/{n}")
        fake_rows.append([f"{n:,}", fmt_time(ns(fill) / n) if fill else "",
                          fmt_time(ns(upd)) if upd else "",
                          f"{fill['bytes_per_device']:,.0f} B" if fill else "",
                          f"{float(qt[n]['heap_bytes_per_device']):,.0f} B" if n in qt else ""])
    lines.append("**Device list**: time per UpsertDevice for a new device (the last 100 of a "
                 "fill to that size, random order) and for a device already listed, with the "
                 "ratio of 10,000 devices to 10")
    lines.append("")
    table(["front end", "10", "1,000", "10,000", "10,000 / 10", "goal"], rows)
    shown = win.get("shown", {})
    if shown and all("redraw_ns" in shown[n] for n in sizes if n in shown):
        cells = ", ".join(f"{fmt_time(float(shown[n]['redraw_ns']))} at {n:,}"
                          for n in sizes if n in shown)
        lines.append("The Win32 list holds its redraw from the first new device for at most "
                     "50 ms, then draws once: that drawing, with the window shown, took " +
                     cells + " devices, once per burst whatever its length.")
        lines.append("")
    lines.append("The unit tests' fake list (a walk from the top, the reference order) and heap "
                 "per device:")
    lines.append("")
    table(["devices", "fake: new device", "fake: listed device", "fake: heap/device",
           "Qt: heap/device"], fake_rows)
    svg_plot(a.svg, series, "Time per UpsertDevice against the size of the device list", a.mvg)

    # The batches through the real front ends, against one camera of the same run.
    one_qt = [float(f["median_s"]) for kind, f in fig
              if kind == "ok_to_ack" and f["label"] == "qt" and f["interval_ms"] == "1000"]
    one_cli = sorted(float(f["seconds"]) for kind, f in fig
                     if kind == "batch_cli" and f["cameras"] == "1" and f["exit"] == "0")
    one_wine = [float(f["median_s"]) for kind, f in fig
                if kind == "ok_to_ack" and f["label"] == "wine" and f["interval_ms"] == "1000"]
    one = {"batch_qt": one_qt[0] if one_qt else None,
           "batch_cli": statistics.median(one_cli) if one_cli else None,
           "batch_wine": one_wine[0] if one_wine else None}
    names = {"batch_qt": "Qt window (offscreen)", "batch_cli": "`torva provision --plan`",
             "batch_wine": "`TORVA.EXE` under Wine"}
    rows = []
    loop_rows = []
    stop_rows = []
    for kind, f in fig:
        if kind not in names or f["cameras"] == "1":
            continue
        cameras = int(f["cameras"])
        seconds = float(f["seconds"])
        if "stop_ack_ms" in f:
            ack = float(f["stop_ack_ms"])
            stop_rows.append([names[kind], f"{cameras} cameras, Stop {int(f['stop_after_ms']) / 1000:g} s after OK",
                              f"{ack:.1f} ms" if ack >= 0 else "no acknowledgement",
                              f"{float(f['stop_to_summary_s']):.2f} s",
                              goal_text(0 <= ack <= 500, "≤ 0.5 s")])
            continue
        goal = 1.5 if cameras <= 10 else 2.0
        base = one[kind]
        ratio = seconds / base if base else float("nan")
        rows.append([names[kind], f"{cameras}", f"{seconds:.1f} s", f"{base:.1f} s" if base else "–",
                     f"{ratio:.2f}×", f"{f['set_up']} of {cameras}",
                     goal_text(ratio <= goal and f["set_up"] == f["cameras"], f"≤ {goal:g}×")])
        if "longest_gap_ms" in f and cameras == 10:
            gap = float(f["longest_gap_ms"])
            loop_rows.append([names[kind], f"{cameras}", f"{gap:.1f} ms", f["ticks"],
                              goal_text(gap <= 100, "≤ 100 ms")])
    if rows:
        lines.append("**Batch through the real front ends** (simulated cameras asking every 1 s, "
                     "in namespaces; Qt and Wine: OK on Set Up Several Cameras to the summary, "
                     "against one camera's OK to ACK; command line: start to exit, against one camera's "
                     "`provision --mac --address`)")
        lines.append("")
        table(["front end", "cameras", "batch", "one camera", "ratio", "set up", "goal"], rows)
    if loop_rows:
        lines.append("**Loop held during the batch** (from OK to the summary, the longest gap "
                     "between two ticks of a 50 ms timer: on Qt a QTimer in the bench's process "
                     "beside the window; under Wine the driver's message to the main window every "
                     "50 ms, between two answers)")
        lines.append("")
        table(["front end", "cameras", "longest gap", "ticks", "goal"], loop_rows)
    if stop_rows:
        lines.append("**Stop** (a user's click queued to the window's loop from a thread, to the status line \"Stopping: "
                     "...\" or the summary)")
        lines.append("")
        table(["front end", "run", "press to acknowledgement", "press to summary", "goal"],
              stop_rows)

    # Start-up, memory, sizes.
    rows = []
    for kind, f in fig:
        if kind == "startup":
            shown = f["shown_ms"] if f["shown_ms"] != "-1.0" else "–"
            bound_ms = float(f["bound_ms"])
            rss = int(f["idle_rss_kb"]) / 1024
            rows.append([f["label"], f"{f['bound_ms']} ms", f"{shown} ms" if shown != "–" else shown,
                         f"{rss:.1f} MiB", f["runs"],
                         goal_text(bound_ms <= 35 and rss <= 30.0, "≤ 35 ms, ≤ 30 MiB")])
    if rows:
        lines.append("**Start-up** (Qt offscreen in a namespace; medians): to port 67 bound, to "
                     "the main window shown, resident memory after 2 s idle")
        lines.append("")
        table(["program", "port bound", "window shown", "idle RSS", "runs", "goal"], rows)
    # One camera's road: the probe (4 s) and the offer's pauses (3 s + 10 s) are the tool's,
    # the wait for the camera's next DISCOVER at most its interval; 0.3 s of slack.
    rows = []
    for kind, f in fig:
        if kind == "ok_to_ack":
            goal = 4 + 13 + int(f["interval_ms"]) / 1000 + 0.3
            front = {"qt": "Qt `torva` (offscreen)", "wine": "`TORVA.EXE` under Wine"}[f["label"]]
            front += f", every {int(f['interval_ms']) / 1000:g} s"
            rows.append([front, f"{f['min_s']} to {f['max_s']} s (median {f['median_s']} s)",
                         f"{f['ok_to_offer_s']} s", f"{f['request_to_ack_s']} s",
                         f"{f['runs']} of {f['of']}",
                         goal_text(float(f["max_s"]) <= goal, f"≤ {goal:.1f} s")])
    if rows:
        lines.append("**One camera, OK to the camera's DHCPACK** (a simulated camera asking every "
                     "3 s, or 1 s where the interval says so, in namespaces; OK pressed at points "
                     "spread over its interval)")
        lines.append("")
        table(["front end", "OK to ACK", "OK to OFFER (median)", "REQUEST to ACK (median)", "runs",
               "goal: probe + pauses + interval + 0.3 s"], rows)
    rows = [[f["name"], f"{int(f['bytes']) / 1024:,.0f} KiB", f"{int(f['stripped']) / 1024:,.0f} KiB",
             goal_text(int(f["stripped"]) <= 300 * 1024, "≤ 300 KiB stripped")
             if f["name"] == "TORVA.EXE" else ""]
            for kind, f in fig if kind == "size"]
    if rows:
        lines.append("**Binary sizes**")
        lines.append("")
        table(["binary", "as built", "stripped", "goal"], rows)

    text = "\n".join(lines)
    print(text)
    with open(a.markdown, "w") as f:
        f.write("# Performance figures (bench/run.sh)\n\n" + text)


if __name__ == "__main__":
    main()
