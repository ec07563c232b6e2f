"""The pictures of collect and compare, all drawn with Matplotlib's Agg
backend (no display needed) in one style."""

import math
import textwrap

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402
from matplotlib.colors import LinearSegmentedColormap  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402
from matplotlib.ticker import (FormatStrFormatter, FuncFormatter, LogLocator,  # noqa: E402
                               NullFormatter)

from .stats import ranks, wilson  # noqa: E402

OUTCOME_COLORS = {"containment": "#1b9e77", "dissemination": "#d95f02",
                  "clearance": "#7570b3"}
STYLE = {"font.size": 10, "axes.grid": True, "grid.alpha": 0.3, "figure.dpi": 100,
         "savefig.dpi": 100}


def _colors(count):
    cmap = plt.get_cmap("tab10" if count <= 10 else "tab20")
    return [cmap(i % cmap.N) for i in range(count)]


def _wrap(text, width=36):
    """A legend entry or title on lines of at most width characters, so
    that long arm names do not squeeze the plot."""
    return textwrap.fill(text, width)


def _save(fig, png):
    fig.savefig(png)
    plt.close(fig)
    return png


def outcome_map(png, names, points, outcomes):
    """The fractions of each outcome per point: against the parameter with
    95 % Wilson intervals (one parameter), or a heat map per outcome (two)."""
    runs = sorted({len(o) for o in points.values()})
    per_point = str(runs[0]) if len(runs) == 1 else f"{runs[0]}-{runs[-1]}"
    title = f"Outcome map: {per_point} runs per point"
    with plt.rc_context(STYLE):
        if len(names) == 1:
            return _save(_outcome_lines(names[0], points, outcomes, title), png)
        return _save(_outcome_heat(names, points, outcomes, title), png)


def _outcome_lines(name, points, outcomes, title):
    ordered = sorted(points.items(), key=lambda item: float(item[0][0]))
    x = np.array([float(p[0]) for p, _ in ordered])
    low, high = x.min(), x.max()
    logx = low > 0 and high / low >= 10
    fig, ax = plt.subplots(figsize=(9, 6), layout="constrained")
    for i, outcome in enumerate(outcomes):
        fractions, below, above = [], [], []
        for _, runs in ordered:
            n = len(runs)
            k = runs.count(outcome)
            lo, hi = wilson(k, n)
            fractions.append(k / n)
            below.append(k / n - lo)
            above.append(hi - k / n)
        # The three outcomes side by side, so that their intervals do not
        # hide each other.
        shifted = x * (1 + 0.04 * (i - 1)) if logx else x + (high - low) * 0.01 * (i - 1)
        ax.errorbar(shifted, fractions, yerr=[below, above], color=OUTCOME_COLORS[outcome],
                    marker="o", lw=2, capsize=3, label=outcome)
    if logx:
        ax.set_xscale("log")
        ax.set_xlim(low / 1.5, high * 1.5)
    else:
        margin = (high - low) * 0.05 or abs(low) * 0.05 or 1
        ax.set_xlim(low - margin, high + margin)
    ax.set_xticks(x, [p[0] for p, _ in ordered])
    ax.minorticks_off()
    ax.set_ylim(-0.03, 1.03)
    ax.set_xlabel(name + (" (log scale)" if logx else ""))
    ax.set_ylabel("fraction of runs")
    ax.set_title(title + ", 95 % Wilson intervals")
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1))
    return fig


def _outcome_heat(names, points, outcomes, title):
    def order(values):
        return sorted(values, key=lambda v: float(v))

    xs = order({p[0] for p in points})
    ys = order({p[1] for p in points})
    cmap = LinearSegmentedColormap.from_list("runs", ["white", "#6baed6"])
    # Points of the grid without runs: gray, apart from a fraction of 0.
    cmap.set_bad("#d9d9d9")
    fig, axes = plt.subplots(1, len(outcomes), figsize=(15, 4.6), layout="constrained")
    for ax, outcome in zip(axes, outcomes):
        grid = np.full((len(ys), len(xs)), np.nan)
        for (px, py), runs in points.items():
            grid[ys.index(py), xs.index(px)] = runs.count(outcome) / len(runs)
        image = ax.imshow(grid, origin="lower", cmap=cmap, vmin=0, vmax=1, aspect="equal")
        for r in range(len(ys)):
            for c in range(len(xs)):
                text = "no runs" if math.isnan(grid[r, c]) else f"{grid[r, c] * 100:.0f}%"
                ax.text(c, r, text, ha="center", va="center")
        ax.set_xticks(range(len(xs)), xs)
        ax.set_yticks(range(len(ys)), ys)
        ax.grid(False)
        ax.set_xlabel(names[0])
        ax.set_ylabel(names[1])
        ax.set_title(outcome)
    fig.colorbar(image, ax=axes, label="fraction of runs", shrink=0.8)
    fig.suptitle(title)
    return fig


def prcc_over_time(png, table, outputs, parameters, days, note):
    """One panel per output: the PRCC of every parameter against the day,
    significant values filled, the others hollow. table: collect.PrccRow
    rows; note: N, the correction and its threshold."""
    series = {(r.output, r.parameter, r.day): (r.prcc, r.significant) for r in table}
    return _over_time(png, outputs, parameters, days, note, "PRCC",
                      "PRCC of each parameter over time",
                      lambda output, name, day: series[(output, name, day)],
                      (-1.05, 1.05), zero=True)


def _over_time(png, outputs, parameters, days, note, ylabel, title, value, ylim, zero=False,
               styles=None):
    """The panels of an index over time, one per output, a line per
    parameter; value(output, name, day) gives (index, significant)."""
    colors = _colors(len(parameters))
    styles = styles or {}
    columns = 3 if len(outputs) > 4 else len(outputs)
    rows = math.ceil(len(outputs) / columns)
    with plt.rc_context(STYLE):
        fig = plt.figure(figsize=(4.6 * columns, 3.4 * rows + 1.6), layout="constrained")
        # The panels above, the legend in a strip of its own below them.
        top, bottom = fig.subfigures(2, 1, height_ratios=[3.4 * rows + 0.4, 1.2])
        axes = top.subplots(rows, columns, sharex=True, sharey=True, squeeze=False)
        x = np.array(days, dtype=float)
        for ax, output in zip(axes.flat, outputs):
            if zero:
                ax.axhline(0, color="black", lw=0.8)
            defined = False
            for name, color in zip(parameters, colors):
                pairs = [value(output.name, name, d) for d in days]
                y = np.array([v for v, _ in pairs], dtype=float)
                chosen = np.array([bool(s) for _, s in pairs])
                defined = defined or not np.all(np.isnan(y))
                ls = styles.get(name, "-")
                ax.plot(x, y, color=color, lw=1.5, ls=ls)
                ax.plot(x[chosen], y[chosen], "o", color=color, ms=6)
                ax.plot(x[~chosen], y[~chosen], "o", color=color, ms=6,
                        markerfacecolor="white")
            ax.set_ylim(*ylim)
            _finish_panel(ax, output, days, defined, 0.75,
                          "undefined: the output\ndoes not vary between samples")
        _label_panels(axes, len(outputs), ylabel)
        handles = [Line2D([], [], color=c, lw=1.5, ls=styles.get(n, "-"), label=n)
                   for n, c in zip(parameters, colors)]
        handles += [Line2D([], [], ls="", marker="o", color="gray", label="significant"),
                    Line2D([], [], ls="", marker="o", color="gray", markerfacecolor="white",
                           label="not significant")]
        bottom.legend(handles=handles, loc="upper center", ncol=min(4, len(handles)),
                      frameon=False)
        bottom.text(0.5, 0.02, note, ha="center", va="bottom", fontsize=9, wrap=True)
        top.suptitle(title)
        return _save(fig, png)


def _finish_panel(ax, output, days, defined, note_y, note):
    """A panel of a picture over time: the days with a margin (days without
    a value stay visible as gaps), its title, and a note where the output
    has no value at all."""
    span = max(days) - min(days)
    margin = span * 0.04 or 1
    ax.set_xlim(min(days) - margin, max(days) + margin)
    if not defined:
        ax.text(0.5, note_y, note, transform=ax.transAxes, ha="center", va="center",
                color="gray")
    ax.set_title(output.title)


def _label_panels(axes, used, ylabel):
    """Hides the panels no output uses; labels the outer axes."""
    for ax in axes.flat[used:]:
        ax.set_visible(False)
    for ax in axes[-1]:
        ax.set_xlabel("day")
    for ax in axes[:, 0]:
        ax.set_ylabel(ylabel)


def efast_over_time(png, table, outputs, parameters, days, note):
    """One panel per output: each parameter's first-order index (solid) and
    total index (dashed) against the day, markers filled where the index
    stands significantly above the dummy's; the dummy in black. table:
    collect.EfastRow rows."""
    rows = {(r.output, r.parameter, r.day): r for r in table}
    colors = _colors(len(parameters) - 1) + ["black"]
    columns = 3 if len(outputs) > 4 else len(outputs)
    lines = math.ceil(len(outputs) / columns)
    x = np.array(days, dtype=float)
    with plt.rc_context(STYLE):
        fig = plt.figure(figsize=(4.6 * columns, 3.4 * lines + 1.8), layout="constrained")
        top, bottom = fig.subfigures(2, 1, height_ratios=[3.4 * lines + 0.4, 1.4])
        axes = top.subplots(lines, columns, sharex=True, sharey=True, squeeze=False)
        for ax, output in zip(axes.flat, outputs):
            defined = False
            for name, color in zip(parameters, colors):
                series = [rows[(output.name, name, d)] for d in days]
                for values, chosen, ls in (([r.s1 for r in series],
                                            [r.significant_s1 for r in series], "-"),
                                           ([r.st for r in series],
                                            [r.significant_st for r in series], "--")):
                    y = np.array(values, dtype=float)
                    c = np.array(chosen, dtype=bool)
                    defined = defined or not np.all(np.isnan(y))
                    ax.plot(x, y, color=color, lw=1.4, ls=ls)
                    ax.plot(x[c], y[c], "o", color=color, ms=5)
                    ax.plot(x[~c], y[~c], "o", color=color, ms=5, markerfacecolor="white")
            ax.set_ylim(-0.03, 1.03)
            _finish_panel(ax, output, days, defined, 0.5,
                          "undefined: the output\ndoes not vary along the curves")
        _label_panels(axes, len(outputs), "share of the variance")
        handles = [Line2D([], [], color=c, lw=1.5, label=n) for n, c in zip(parameters, colors)]
        handles += [Line2D([], [], color="gray", lw=1.4, ls="-", label="first order S1"),
                    Line2D([], [], color="gray", lw=1.4, ls="--", label="total ST"),
                    Line2D([], [], ls="", marker="o", color="gray",
                           label="above the dummy (significant)"),
                    Line2D([], [], ls="", marker="o", color="gray", markerfacecolor="white",
                           label="not significant")]
        bottom.legend(handles=handles, loc="upper center", ncol=min(4, len(handles)),
                      frameon=False)
        bottom.text(0.5, 0.02, note, ha="center", va="bottom", fontsize=9, wrap=True)
        top.suptitle("eFAST indices of each parameter over time")
        return _save(fig, png)


def prcc_bars(png, output, day, rows, note):
    """The PRCCs of one output at one day as horizontal bars with their 95 %
    intervals; significant bars solid and starred, the others hatched."""
    names = [r.parameter for r in rows]
    values = np.array([r.prcc for r in rows])
    chosen = [r.significant for r in rows]
    with plt.rc_context(STYLE):
        fig, ax = plt.subplots(figsize=(9, 1.9 + 0.5 * len(names)), layout="constrained")
        y = np.arange(len(names))[::-1]
        shown = np.nan_to_num(values)
        bars = ax.barh(y, shown, color=["#2166ac" if s else "#d1e5f0" for s in chosen],
                       edgecolor="#2166ac")
        low = np.array([r.low for r in rows])
        high = np.array([r.high for r in rows])
        has = ~np.isnan(low)
        ax.errorbar(values[has], y[has], xerr=[values[has] - low[has], high[has] - values[has]],
                    fmt="none", ecolor="black", elinewidth=1, capsize=3)
        for bar, s, v, hi, lo in zip(bars, chosen, values, high, low):
            if not s:
                bar.set_hatch("//")
            if math.isnan(v):
                label, x, align = "undefined (no variation)", 0.02, "left"
            else:
                label = f"{v:+.2f}" + (" *" if s else "")
                end = hi if not math.isnan(hi) else v
                start = lo if not math.isnan(lo) else v
                x, align = (max(v, end) + 0.03, "left") if v >= 0 else (min(v, start) - 0.03,
                                                                       "right")
            ax.text(x, bar.get_y() + bar.get_height() / 2, label, va="center", ha=align)
        ax.axvline(0, color="black", lw=0.8)
        ax.set_xlim(-1.3, 1.3)
        ax.set_yticks(y, names)
        ax.set_xlabel("PRCC with its 95 % interval (Fisher's z)")
        ax.set_title(f"PRCC of {output.title}, day {day}\n{note}", fontsize=9)
        ax.legend(handles=[Patch(facecolor="#2166ac", label="significant *"),
                           Patch(facecolor="#d1e5f0", edgecolor="#2166ac", hatch="//",
                                 label="not significant")],
                  loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)
        return _save(fig, png)


def rank_scatter(png, output, day, names, values, y, rows):
    """The ranks of an output (each sample's mean over its seeds) against
    the ranks of each parameter, a panel per parameter with its PRCC: a
    relation that rises and falls shows here and hides from the PRCC."""
    present = ~np.isnan(y)
    columns = min(4, len(names))
    lines = math.ceil(len(names) / columns)
    prccs = {r.parameter: r for r in rows}
    with plt.rc_context(STYLE):
        fig, axes = plt.subplots(lines, columns,
                                 figsize=(max(7.0, 3.4 * columns), 3.1 * lines + 0.6),
                                 squeeze=False, layout="constrained", sharey=True)
        ry = ranks(y[present]) if present.any() else np.array([])
        for ax, (j, name) in zip(axes.flat, enumerate(names)):
            rx = ranks(values[present, j])
            ax.plot(rx, ry, "o", ms=4, color="#2166ac", alpha=0.8)
            r = prccs[name]
            label = "PRCC undefined" if math.isnan(r.prcc) else \
                f"PRCC {r.prcc:+.2f}" + (" *" if r.significant else "")
            ax.set_title(f"{name}\n{label}", fontsize=9)
            ax.set_xlabel("rank of the parameter")
        for ax in axes[:, 0]:
            ax.set_ylabel(f"rank of {output.name}")
        for ax in axes.flat[len(names):]:
            ax.set_visible(False)
        fig.suptitle(f"{output.title}, day {day}: ranks over {int(present.sum())} samples "
                     "(each sample's mean over its seeds)")
        return _save(fig, png)


# Arms drawn later lie on top: each a thinner line of another dash, so that
# arms lying on top of each other stay visible as one line inside another.
ARM_LINES = [("-", 4.0), ((0, (6, 3)), 2.6), ((0, (1.5, 2)), 2.2), ((0, (6, 2, 1.5, 2)), 1.6),
             ((0, (3, 3)), 1.2)]


def compare(png, arms, differences, since, title, first, paired):
    """Above: the living load per day of each arm, the median of its runs as
    a line and their interquartile range as a band, each with its legend
    entry; the intervention day marked. Below: each arm's difference from
    the first (the median of the per-seed differences when paired, else
    the difference of the medians) with its bootstrap 95 % band. arms:
    (label, days, median, q25, q75); differences: (label, 3 x days: the
    difference, its low and high). A load over many decades gets a
    logarithmic axis, linear below one bacterium, so that zero stays on
    it."""
    colors = _colors(len(arms))
    top = max((float(np.nanmax(a[4])) for a in arms if np.any(~np.isnan(a[4]))), default=0.0)
    positive = [float(np.nanmin(a[2][a[2] > 0])) for a in arms if np.any(a[2] > 0)]
    logy = top > 0 and positive and top / min(positive) >= 100
    with plt.rc_context(STYLE):
        fig, (ax, below) = plt.subplots(2, 1, figsize=(9, 8.5), sharex=True,
                                        height_ratios=[3, 2], layout="constrained")
        handles = []
        for i, ((label, days, median, low, high), color) in enumerate(zip(arms, colors)):
            ls, lw = ARM_LINES[i % len(ARM_LINES)]
            ax.fill_between(days, low, high, color=color, alpha=0.18, lw=0)
            # The band's edges in the arm's colour and dash: a band hidden
            # under another arm's still shows its outline.
            ax.plot(days, low, color=color, lw=0.8, ls=ls, alpha=0.8)
            ax.plot(days, high, color=color, lw=0.8, ls=ls, alpha=0.8)
            ax.plot(days, median, color=color, lw=lw, ls=ls, zorder=3 + i)
            handles.append(Line2D([], [], color=color, lw=lw, ls=ls, label=_wrap(f"{label}: median")))
            handles.append(Patch(facecolor=color, alpha=0.3, edgecolor=color,
                                 label=_wrap(f"{label}: 25-75 %")))
        mark = since is not None and since > 0
        if mark:
            for axis in (ax, below):
                axis.axvline(since, color="black", lw=1, ls=(0, (4, 4)))
            handles.append(Line2D([], [], color="black", lw=1, ls=(0, (4, 4)),
                                  label=f"intervention (day {since:g})"))
        if logy:
            ax.set_yscale("symlog", linthresh=1)
        ax.set_ylim(bottom=0)
        ax.set_ylabel("living Mtb (extracellular + intracellular)"
                      + (" (log scale above 1)" if logy else ""))
        ax.set_title(_wrap(title, 70))
        ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)

        below.axhline(0, color="black", lw=0.8)
        diff_handles = []
        for i, (label, d) in enumerate(differences, start=1):
            color = colors[i]
            ls, lw = ARM_LINES[i % len(ARM_LINES)]
            days = arms[i][1]
            below.fill_between(days, d[1], d[2], color=color, alpha=0.2, lw=0)
            below.plot(days, d[0], color=color, lw=min(lw, 2.2), ls=ls)
            diff_handles.append(Line2D([], [], color=color, lw=min(lw, 2.2), ls=ls,
                                       label=_wrap(f"{label} - {first}")))
            diff_handles.append(Patch(facecolor=color, alpha=0.3,
                                      label=_wrap(f"{label} - {first}: bootstrap 95 %")))
        if differences:
            below.legend(handles=diff_handles, loc="upper left", bbox_to_anchor=(1.01, 1),
                         fontsize=8)
            values = np.concatenate([d.ravel() for _, d in differences])
            spread = float(np.nanmax(np.abs(values))) if np.any(~np.isnan(values)) else 0.0
            if spread >= 100:
                below.set_yscale("symlog", linthresh=1)
            elif spread == 0:
                below.set_ylim(-1, 1)
                # The medians and their intervals: single runs may still differ.
                below.text(0.5, 0.75, "every median difference and its interval 0",
                           transform=below.transAxes, ha="center", color="gray")
        else:
            below.text(0.5, 0.5, "one arm: nothing to compare", transform=below.transAxes,
                       ha="center", color="gray")
        below.set_xlabel("day")
        below.set_ylabel(("median of the per-seed differences" if paired
                          else "difference of the medians") + f"\nagainst {first}")
        return _save(fig, png)


def posterior(png, prior, values, weights, truth, rows, note):
    """A calibration's last generation: on the diagonal each parameter's
    weighted histogram over its prior range with the median and the 90 %
    credible interval, below it every pair of parameters as a scatter
    (marker size by weight); the true values in red when given. values:
    particles x parameters, the model's values."""
    names = prior.names
    k = len(names)
    w = np.asarray(weights, dtype=float)
    sizes = 10 + 190 * w / w.max() if len(w) else []

    def limits(j):
        """The prior's range; an integer's reaches to the end of its last
        integer's bin."""
        r = prior.ranges[j]
        if r.integer:
            return math.ceil(r.low), math.floor(r.high) + 1
        return r.low, r.high

    def axis_scale(ax, j, which):
        if prior.ranges[j].log:
            (ax.set_xscale if which == "x" else ax.set_yscale)("log")
            # Plain numbers at 1, 2 and 5 of each decade; matplotlib's own
            # labels of the minor ticks ("2x10^-2 3x10^-2 4x10^-2") overlap
            # on a range of one decade.
            axis = ax.xaxis if which == "x" else ax.yaxis
            axis.set_major_locator(LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
            axis.set_major_formatter(FormatStrFormatter("%g"))
            axis.set_minor_formatter(NullFormatter())

    with plt.rc_context(STYLE):
        fig, axes = plt.subplots(k, k, figsize=(max(6.5, 3.2 * k), max(4.5, 3.0 * k)),
                                 squeeze=False, layout="constrained")
        for i in range(k):
            for j in range(k):
                ax = axes[i, j]
                if j > i:
                    ax.set_visible(False)
                    continue
                if i == j:
                    r, median, low, high, _ = rows[j]
                    lo, hi = limits(j)
                    if r.integer:
                        bins = np.arange(lo, hi + 1)
                    elif r.log:
                        bins = np.logspace(math.log10(lo), math.log10(hi), 21)
                    else:
                        bins = np.linspace(lo, hi, 21)
                    ax.hist(values[:, j], bins=bins, weights=w, color="#2166ac", alpha=0.75)
                    ax.axvspan(low, high, color="#fdb863", alpha=0.35, lw=0, zorder=0,
                               label="90 % credible interval")
                    ax.axvline(median, color="black", lw=1.5, label="weighted median")
                    if names[j] in truth:
                        ax.axvline(truth[names[j]], color="#d7191c", lw=2, ls="--",
                                   label="true value")
                    axis_scale(ax, j, "x")
                    ax.set_xlim(lo, hi)
                    ax.set_title(names[j], fontsize=9)
                    ax.set_ylabel("weight")
                    if i == 0:
                        ax.legend(fontsize=7, loc="upper right")
                    continue
                ax.scatter(values[:, j], values[:, i], s=sizes, color="#2166ac", alpha=0.5,
                           edgecolors="none")
                if names[j] in truth and names[i] in truth:
                    ax.plot(truth[names[j]], truth[names[i]], marker="x", color="#d7191c",
                            ms=12, mew=3)
                axis_scale(ax, j, "x")
                axis_scale(ax, i, "y")
                ax.set_xlim(*limits(j))
                ax.set_ylim(*limits(i))
                ax.set_xlabel(names[j])
                ax.set_ylabel(names[i])
        fig.suptitle("Posterior within the prior's ranges\n" + note, fontsize=10)
        return _save(fig, png)


def counts_over_decades(values, target):
    """The largest value of a panel of non-negative values and its target
    when they span more than three decades (from 1, or from the smallest
    positive value); else 0."""
    v = np.asarray(values, dtype=float)
    v = v[np.isfinite(v)]
    ends = [target.low, target.high] if target.is_range else [target.value - 2 * target.sd,
                                                               target.value + 2 * target.sd]
    every = np.concatenate([v, [e for e in ends if math.isfinite(e)]])
    if not len(every) or every.min() < 0:
        return 0.0
    positive = every[every > 0]
    if not len(positive) or positive.max() / max(positive.min(), 1.0) <= 1000:
        return 0.0
    return float(positive.max())


def predictive(png, targets, values, note):
    """Every target (its range, or its value with +-1 and +-2 sd) with the
    values of the last generation's particles, a panel per target."""
    columns = min(3, len(targets))
    lines = math.ceil(len(targets) / columns)
    with plt.rc_context(STYLE):
        fig, axes = plt.subplots(lines, columns,
                                 figsize=(max(6.5, 4.2 * columns), 3.2 * lines + 0.8),
                                 squeeze=False, layout="constrained")
        rng = np.random.default_rng(1)
        for ax, (j, t) in zip(axes.flat, enumerate(targets)):
            v = values[:, j] if len(values) else np.array([])
            if t.is_range:
                ax.axhspan(t.low, t.high, color="#1b9e77", alpha=0.3, lw=0, label="target range")
            else:
                ax.axhspan(t.value - 2 * t.sd, t.value + 2 * t.sd, color="#1b9e77", alpha=0.15,
                           lw=0, label="target +-2 sd")
                ax.axhspan(t.value - t.sd, t.value + t.sd, color="#1b9e77", alpha=0.3, lw=0,
                           label="target +-1 sd")
                ax.axhline(t.value, color="#1b9e77", lw=1.5)
            ax.plot(rng.uniform(-0.3, 0.3, len(v)), v, "o", ms=4, color="#2166ac", alpha=0.6,
                    label="particles")
            ax.set_xlim(-1, 1)
            ax.set_xticks([])
            top = counts_over_decades(v, t)
            if top:
                # Bacterial loads from 0 to 10^5: a target of 10 to 1,000
                # stays visible.
                ax.set_yscale("symlog", linthresh=1)
                ax.set_ylim(-0.3, top * 2.5)
                ax.yaxis.set_major_formatter(FuncFormatter(lambda y, _: f"{y:,.0f}"))
                ax.set_ylabel("symmetric log scale", fontsize=7)
            ax.set_title(t.label, fontsize=9)
            ax.legend(fontsize=7, loc="best")
        for ax in axes.flat[len(targets):]:
            ax.set_visible(False)
        fig.suptitle("Posterior predictive\n" + note, fontsize=10)
        return _save(fig, png)
