"""Chord benchmark: render the set, run both detectors, score them.

  run.py make OUT            MIDI, truth, rendered and mastered MP3 per song
  run.py detect OUT CLI      `chords SONG --detect` and `--detect --basic`
  run.py score OUT           mir_eval scores, side by side

Needs fluidsynth, the GM soundfont and mir_eval (scripts/setup.sh --bench);
mir_eval is Debian's, so this runs under /usr/bin/python3.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import midi  # noqa: E402
import songs  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
# EQ, a short echo, compression and a limiter: what a record's master does.
MASTER = ("equalizer=f=90:t=q:w=1:g=3,equalizer=f=3500:t=q:w=1.5:g=2,"
          "aecho=0.8:0.6:70|190:0.22|0.12,"
          "acompressor=threshold=-20dB:ratio=4:attack=8:release=120:makeup=2,alimiter=limit=0.9")


def make(out, which=None):
    os.makedirs(out, exist_ok=True)
    todo = songs.SONGS + [songs.LONG]
    for d in todo:
        if which and d["name"] not in which:
            continue
        base = os.path.join(out, d["name"])
        truth = midi.Song(d).render(base + ".mid")
        with open(base + ".truth.json", "w") as f:
            json.dump(truth, f)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", base + ".wav",
                        SOUNDFONT, base + ".mid"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-i", base + ".wav", "-af", MASTER,
                        "-ar", "44100", "-b:a", "192k", base + ".mp3"], check=True)
        os.remove(base + ".wav")
        print("made", d["name"], "%.1f s" % truth["end"], file=sys.stderr)


def detect(out, cli, which=None):
    # While tuning one detector the other's sheets need not be made again.
    tags = os.environ.get("CHORDSET_DETECTORS", "full basic").split()
    home = tempfile.mkdtemp()
    try:
        for d in songs.SONGS:
            if which and d["name"] not in which:
                continue
            mp3 = os.path.join(out, d["name"] + ".mp3")
            sheet = os.path.join(out, d["name"] + ".chords.toml")
            for tag, extra in (("full", []), ("basic", ["--basic"])):
                if tag not in tags:
                    continue
                subprocess.run([cli, "chords", mp3, "--detect"] + extra, check=True,
                               env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL)
                shutil.move(sheet, os.path.join(out, d["name"] + "." + tag + ".toml"))
    finally:
        shutil.rmtree(home)


def read_sheet(path):
    sheet = {"key": "", "bpm": 0.0, "meter": 4, "downbeat": -1.0, "tuning": 0.0, "chords": [], "sections": []}
    cur = None
    for line in open(path):
        line = line.strip()
        if line.startswith("[[chord]]"):
            cur = {}
            sheet["chords"].append(cur)
        elif line.startswith("[[section]]"):
            cur = {}
            sheet["sections"].append(cur)
        elif "=" in line and not line.startswith("#"):
            k, v = [s.strip() for s in line.split("=", 1)]
            v = v.strip('"') if v.startswith('"') else (v == "true" if v in ("true", "false") else float(v))
            (cur if cur is not None else sheet)[k] = v
    return sheet


HARTE = {"": "maj", "m": "min", "7": "7", "maj7": "maj7", "m7": "min7", "6": "maj6", "m6": "min6",
         "sus2": "sus2", "sus4": "sus4", "add9": "maj(9)", "dim": "dim", "dim7": "dim7", "m7b5": "hdim7",
         "5": "5", "9": "9", "7sus4": "sus4(b7)", "aug": "aug"}
DEGREE = ["1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7"]
SPELL = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]


def harte(name):
    ch = midi.parse(name)
    if ch is None:
        return "N"
    root, qual, bass = ch
    label = SPELL[root] + ":" + HARTE.get(qual, "maj")
    if bass != root:
        label += "/" + DEGREE[(bass - root) % 12]
    return label


def key_label(key):
    ch = midi.parse(key) if key else None
    if ch is None:
        return None
    return SPELL[ch[0]] + (" minor" if ch[1].startswith("m") and not ch[1].startswith("maj") else " major")


def score_song(truth, sheet):
    import mir_eval
    import numpy as np
    end = truth["end"]
    ref_iv = np.array([[a, b] for a, b, _ in truth["chords"]])
    ref_lab = [harte(n) for _, _, n in truth["chords"]]
    ch = sheet["chords"]
    est_iv = np.array([[c["t"], ch[i + 1]["t"] if i + 1 < len(ch) else max(end, c["t"] + 0.01)]
                       for i, c in enumerate(ch)])
    est_lab = [harte(c["name"]) for c in ch]
    est_iv, est_lab = mir_eval.util.adjust_intervals(est_iv, est_lab, ref_iv.min(), ref_iv.max(),
                                                     "N", "N")
    merged = mir_eval.util.merge_labeled_intervals(ref_iv, ref_lab, est_iv, est_lab)
    iv, ref, est = merged
    dur = mir_eval.util.intervals_to_durations(iv)
    out = {}
    for metric in ("majmin", "sevenths", "root"):
        comp = getattr(mir_eval.chord, metric)(ref, est)
        out[metric] = (mir_eval.chord.weighted_accuracy(comp, dur), float(np.sum(dur[comp >= 0])),
                       float(np.sum(dur[comp > 0] * comp[comp > 0])))
    est_key = key_label(sheet["key"])
    out["key"] = mir_eval.key.weighted_score(truth["key"], est_key) if est_key else 0.0
    out["tempo"] = 1.0 if abs(sheet["bpm"] - truth["bpm"]) <= 0.04 * truth["bpm"] else 0.0
    out["meter"] = 1.0 if int(sheet["meter"]) == truth["meter"] else 0.0
    bar = sheet["meter"] * 60.0 / sheet["bpm"] if sheet["bpm"] > 0 else 0
    grid = []
    if bar > 0:
        t = sheet["downbeat"] if sheet["downbeat"] >= 0 else ch[0]["t"]
        while t > bar:
            t -= bar
        while t <= end:
            grid.append(t)
            t += bar
    out["downbeat"] = mir_eval.beat.f_measure(np.array(truth["downbeats"]), np.array(grid))
    # a seventh named over a plain triad, as a share of the triads' time
    tri = [d for d, r in zip(dur, ref) if r.split("/")[0].endswith((":maj", ":min"))]
    tri_sev = [d for d, r, e in zip(dur, ref, est)
               if r.split("/")[0].endswith((":maj", ":min")) and "7" in e.split("/")[0]]
    out["7ontriad"] = (float(sum(tri_sev)) / sum(tri) if tri else 0.0, float(sum(tri)), float(sum(tri_sev)))
    out["tuning"] = abs(sheet.get("tuning", 0.0) - truth.get("cents", 0))
    out["sections"] = section_scores(truth, sheet) if truth.get("form") else None
    out["bpm"] = (truth["bpm"], sheet["bpm"])
    out["meters"] = (truth["meter"], int(sheet["meter"]))
    return out


def section_scores(truth, sheet):
    """Inner boundaries within 1 s (F) and pairwise label F, as mir_eval counts them."""
    import mir_eval
    import numpy as np
    end = truth["end"]
    ref_iv = np.array([[a, b] for a, b, _ in truth["sections"]])
    ref_lab = [lab for _, _, lab in truth["sections"]]
    secs = sheet["sections"]
    if not secs:
        return (0.0, 0.0)
    est_iv = np.array([[c["t"], secs[i + 1]["t"] if i + 1 < len(secs) else end] for i, c in enumerate(secs)])
    est_lab = [c["name"] for c in secs]
    est_iv, est_lab = mir_eval.util.adjust_intervals(est_iv, est_lab, 0.0, end, "none", "none")
    ref_iv, ref_lab = mir_eval.util.adjust_intervals(ref_iv, ref_lab, 0.0, end, "none", "none")
    _, _, bf = mir_eval.segment.detection(ref_iv, est_iv, window=1.0, trim=True)
    _, _, pf = mir_eval.segment.pairwise(ref_iv, ref_lab, est_iv, est_lab)
    return (bf, pf)


COLS = ("majmin", "sevenths", "root", "key", "tempo", "meter", "downbeat", "7ontriad", "tuning")


def score(out, which=None):
    import warnings
    warnings.filterwarnings("ignore")
    rows, sums = [], {}
    for d in songs.SONGS:
        if which and d["name"] not in which:
            continue
        truth = json.load(open(os.path.join(out, d["name"] + ".truth.json")))
        res = {tag: score_song(truth, read_sheet(os.path.join(out, d["name"] + "." + tag + ".toml")))
               for tag in ("basic", "full")}
        rows.append((d["name"], d["split"], res))
    head = "%-18s %-5s " % ("song", "split") + " ".join("%15s" % c for c in COLS) + "   bpm ref/basic/full"
    print(head)
    print("%-24s " % "" + " ".join("%15s" % "basic   full" for _ in COLS))
    for name, split, res in rows:
        cells = []
        for c in COLS:
            b, f = (res[t][c][0] if isinstance(res[t][c], tuple) else res[t][c] for t in ("basic", "full"))
            k = 1 if c == "tuning" else 100
            cells.append("%7.1f %7.1f" % (k * b, k * f))
        bpm = "%.1f/%.1f/%.1f m%d/%d/%d" % (res["basic"]["bpm"][0], res["basic"]["bpm"][1], res["full"]["bpm"][1],
                                             res["basic"]["meters"][0], res["basic"]["meters"][1],
                                             res["full"]["meters"][1])
        sec = res["full"]["sections"]
        if sec is not None:
            bpm += "  sections F %.2f pairwise %.2f" % sec
        print("%-18s %-5s " % (name, split) + " ".join(cells) + "   " + bpm)
    for label, pick in (("all", None), ("tune", "tune"), ("check", "check")):
        sel = [r for r in rows if pick is None or r[1] == pick]
        if not sel:
            continue
        cells = []
        for c in COLS:
            vals = []
            for t in ("basic", "full"):
                if c in ("majmin", "sevenths", "root", "7ontriad"):
                    tot = sum(r[2][t][c][1] for r in sel)
                    vals.append(sum(r[2][t][c][2] for r in sel) / tot if tot else 0)
                else:
                    vals.append(sum(r[2][t][c] for r in sel) / len(sel))
            k = 1 if c == "tuning" else 100
            cells.append("%7.1f %7.1f" % (k * vals[0], k * vals[1]))
        secs = [r[2]["full"]["sections"] for r in sel if r[2]["full"]["sections"] is not None]
        tail = ""
        if secs:
            tail = "   sections F %.2f pairwise %.2f" % (sum(x[0] for x in secs) / len(secs),
                                                        sum(x[1] for x in secs) / len(secs))
        print("%-24s " % ("overall " + label) + " ".join(cells) + tail)
    for label, prefix in (("harmonic-rich plain triads", "triads_"), ("low-voiced rich plain triads", "low_")):
        for split in (None, "tune", "check"):
            rich = [r for r in rows if r[0].startswith(prefix) and split in (None, r[1])]
            if not rich:
                continue
            vals = [sum(r[2][t]["7ontriad"][2] for r in rich) / sum(r[2][t]["7ontriad"][1] for r in rich)
                    for t in ("basic", "full")]
            print("sevenths named on %s%s: basic %.1f %%, full %.1f %%"
                  % (label, " (%s)" % split if split else "", 100 * vals[0], 100 * vals[1]))


if __name__ == "__main__":
    cmd, out = sys.argv[1], sys.argv[2]
    if cmd == "make":
        make(out, sys.argv[3:])
    elif cmd == "detect":
        detect(out, sys.argv[3], sys.argv[4:])
    elif cmd == "score":
        score(out, sys.argv[3:])
