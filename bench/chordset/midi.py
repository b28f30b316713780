"""Arranges a song description into a General MIDI file and its truth.

A song is a list of sections; each section holds chords with their lengths in
beats. The arranger plays them with a comping instrument, a bass line, a lead
melody louder than the comping (chord tones on strong beats, passing and
neighbour tones between them) and drums, in one of a few styles. The truth
(chord spans, bar lines, tempo, meter, key) comes from the same description,
never from the audio.
"""
import math
import random
import struct

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
QUALITY = {
    "": [0, 4, 7], "m": [0, 3, 7], "7": [0, 4, 7, 10], "maj7": [0, 4, 7, 11],
    "m7": [0, 3, 7, 10], "6": [0, 4, 7, 9], "m6": [0, 3, 7, 9], "sus2": [0, 2, 7],
    "sus4": [0, 5, 7], "add9": [0, 4, 7, 14], "dim": [0, 3, 6], "dim7": [0, 3, 6, 9],
    "m7b5": [0, 3, 6, 10], "5": [0, 7, 12], "9": [0, 4, 7, 10, 14], "7sus4": [0, 5, 7, 10],
}
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]


def note_pc(text, i=0):
    """Pitch class of the note at text[i:], and the index after it."""
    pc = NOTE[text[i]]
    i += 1
    while i < len(text) and text[i] in "#b":
        pc += 1 if text[i] == "#" else -1
        i += 1
    return pc % 12, i


def parse(name):
    """(root, quality, bass) of a chord name such as D/F#, Bbm7 or N.C."""
    if name in ("N.C.", "N"):
        return None
    root, i = note_pc(name)
    qual, bass = name[i:], root
    if "/" in qual:
        qual, b = qual.rsplit("/", 1)
        bass, _ = note_pc(b)
    return root, qual, bass


class Track:
    def __init__(self, channel, program):
        self.channel, self.program, self.events = channel, program, []

    def note(self, tick, length, pitch, vel):
        if length <= 0:
            return
        self.events.append((int(tick), 1, 0x90 | self.channel, pitch, vel))
        self.events.append((int(tick + length), 0, 0x80 | self.channel, pitch, 0))


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    data, last = b"", 0
    for tick, _, *msg in sorted(events, key=lambda e: (e[0], e[1])):
        data += varlen(tick - last) + bytes(msg)
        last = tick
    data += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def write_midi(path, ppq, tempo_map, meter, tracks, cents=0):
    num, den = (6, 3) if meter == 6 else (meter, 2)
    meta = [(0, 0, 0xFF, 0x58, 4, num, den, 24, 8)]
    for tick, uspq in tempo_map:
        meta.append((tick, 0, 0xFF, 0x51, 3, (uspq >> 16) & 255, (uspq >> 8) & 255, uspq & 255))
    chunks = [track_chunk(meta)]
    for t in tracks:
        ev = list(t.events)
        if t.channel != 9:
            ev.append((0, -1, 0xC0 | t.channel, t.program))
            if cents:  # the whole record off concert pitch (bend range 2 semitones)
                bend = max(0, min(16383, 8192 + int(round(cents / 200.0 * 8192))))
                ev.append((0, -1, 0xE0 | t.channel, bend & 127, bend >> 7))
        ev.append((0, -1, 0xB0 | t.channel, 7, 110))
        chunks.append(track_chunk(ev))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), ppq) + b"".join(chunks))


def near(pc, centre):
    """The MIDI note of pitch class pc closest to centre."""
    n = centre - ((centre - pc) % 12)
    return n + 12 if centre - n > 6 else n


class Song:
    """One song: description in, MIDI file and truth out."""

    def __init__(self, d):
        self.d = d
        self.meter = d["meter"]
        self.bpm = d["bpm"]            # beats per minute; for 6/8 the eighths
        self.ppq = 960 if self.meter == 6 else 480
        self.tpb = 480                 # ticks per beat
        self.rng = random.Random(d["seed"])
        self.style = d["style"]
        self.swing = d.get("swing", False)

    # --- time ---
    def tempo_at(self, beat):
        drift = self.d.get("drift", 0.0)
        total = self.total_beats
        breath = self.d.get("breath", 0.0)  # tempo that swells and settles every 8 bars
        wave = 1.0 + breath * math.sin(2.0 * math.pi * beat / (8.0 * self.meter))
        return self.bpm * (1.0 - drift + 2.0 * drift * beat / max(total, 1)) * wave

    def build_tempo(self):
        """Tempo per bar; seconds of every beat boundary."""
        self.tempo_map, self.beat_secs, t = [], [], 0.0
        beat_quarters = 0.5 if self.meter == 6 else 1.0
        for b in range(self.total_beats + 1):
            bpm = self.tempo_at(b)
            if b % self.meter == 0:
                uspq = int(round(60e6 / bpm / beat_quarters))
                self.tempo_map.append((b * self.tpb, uspq))
                bar_bpm = 60e6 / uspq / beat_quarters
            self.beat_secs.append(t)
            t += 60.0 / bar_bpm

    def secs(self, beat):
        i = int(beat)
        if i >= len(self.beat_secs) - 1:
            i = len(self.beat_secs) - 2
        return self.beat_secs[i] + (beat - i) * (self.beat_secs[i + 1] - self.beat_secs[i])

    def tick(self, beat):
        """Tick of a position in beats, with swung off-beat eighths."""
        whole = int(beat)
        frac = beat - whole
        if self.swing and self.meter == 6:
            # a lilting 6/8: the middle eighth of each group comes late
            if frac < 1e-6 and whole % 3 == 1:
                frac = 0.25
        elif self.swing and abs(frac - 0.5) < 1e-6:
            frac = 2.0 / 3.0
        return int(round((whole + frac) * self.tpb))

    # --- arrangement ---
    def timeline(self):
        """(start beat, beats, chord name, section dict) for every chord."""
        out, beat = [], self.d.get("pickup", 0)
        self.parts = []  # (start beat, end beat, label) of every played section
        for sec in self.d["sections"]:
            for _ in range(sec.get("repeat", 1)):
                first = beat
                for name, beats in sec["chords"]:
                    out.append((beat, beats, name, sec))
                    beat += beats
                self.parts.append((first, beat, sec.get("label", "S%d" % id(sec))))
        self.total_beats = beat + self.meter  # one bar of ring-out
        return out

    def render(self, midi_path):
        tl = self.timeline()
        self.build_tempo()
        prog = self.d["programs"]
        comp, bass = Track(0, prog["comp"]), Track(1, prog["bass"])
        lead, drums = Track(2, prog["lead"]), Track(9, 0)
        pad = Track(3, prog["pad"]) if "pad" in prog else None
        c = self.d.get("voice_centre", 64)
        voicing = [c - 4, c, c + 3]
        self.lo, self.hi = c - 14, c + 15
        for start, beats, name, sec in tl:
            ch = parse(name)
            if ch is None:
                continue
            root, qual, bass_pc = ch
            pcs = [(root + iv) % 12 for iv in QUALITY[qual]]
            voicing = self.voice(pcs, voicing)
            if not sec.get("sparse"):
                self.play_comp(comp, start, beats, voicing)
                if pad:
                    self.play_pad(pad, start, beats, voicing)
            self.play_bass(bass, start, beats, root, bass_pc, pcs)
            self.play_lead(lead, start, beats, pcs, sec)
        self.play_drums(drums, self.d.get("pickup", 0), tl[-1][0] + tl[-1][1])
        tracks = [t for t in (comp, bass, lead, drums, pad) if t is not None]
        write_midi(midi_path, self.ppq, self.tempo_map, self.meter, tracks, self.d.get("cents", 0))
        return self.truth(tl)

    def voice(self, pcs, prev):
        """Chord tones placed near the previous voicing (smooth voice leading)."""
        centre = sum(prev) // len(prev)
        notes = set()
        for pc in pcs:
            # A tone that falls outside the comping range moves by an octave
            # into it: every chord tone the truth names is played.
            n = near(pc, centre)
            while n < self.lo:
                n += 12
            while n > self.hi:
                n -= 12
            notes.add(n)
        return sorted(notes)

    def play_comp(self, t, start, beats, v):
        s, vel = self.style, self.d.get("comp_vel", 62)
        rng = self.rng
        if s in ("arp", "sixeight"):
            # eighths: two per quarter beat, one per beat of 6/8
            per = 1 if self.meter == 6 else 2
            seq = v + [v[1] + 12 if len(v) > 1 else v[0] + 12] + list(reversed(v[1:-1]))
            for k in range(int(beats * per)):
                t.note(self.tick(start + k / per), self.tpb * 1.8 / per, seq[k % len(seq)],
                       vel + rng.randint(-6, 6))
        elif s == "waltz":
            for b in range(beats):
                if (start + b) % self.meter != 0:
                    for n in v:
                        t.note(self.tick(start + b), self.tpb * 0.6, n, vel)
        elif s == "jazz":
            hits = [0, 1.5] if beats >= 2 else [0]
            for h in hits:
                if h < beats:
                    for n in v:
                        t.note(self.tick(start + h), self.tpb * 0.7, n, vel + rng.randint(-8, 4))
        elif s in ("rock", "shuffle"):
            low = [n - 12 for n in (v[:3] if s == "rock" else v)]
            for k in range(int(beats * 2)):
                for n in low:
                    t.note(self.tick(start + k / 2), self.tpb * 0.45, n, vel + (8 if k % 2 == 0 else 0))
        elif s == "edm":
            for n in v:
                t.note(self.tick(start), self.tpb * beats - 20, n, vel)
        elif s == "block":  # held chords, struck again every bar
            b = 0
            while b < beats:
                span = min(self.meter, beats - b)
                for n in v:
                    t.note(self.tick(start + b), self.tpb * span - 20, n, vel)
                b += span
        else:  # strum: down on beats, up on some off-beats
            for k in range(int(beats * 2)):
                if k % 2 == 0 or rng.random() < 0.5:
                    for j, n in enumerate(v):
                        t.note(self.tick(start + k / 2) + 12 * j, self.tpb * 0.45, n, vel - 10 * (k % 2))

    def play_pad(self, t, start, beats, v):
        for n in v:
            t.note(self.tick(start), self.tpb * beats - 10, n + 12, self.d.get("pad_vel", 45))

    def play_bass(self, t, start, beats, root, bass_pc, pcs):
        s, vel = self.style, self.d.get("bass_vel", 92)
        b0 = near(bass_pc, 40)
        if s == "jazz" or s == "shuffle":  # walking: chord tones, then a step into the next chord
            line = [b0, near(pcs[1 % len(pcs)], 43), near(pcs[2 % len(pcs)], 43), b0 + 2]
            step = 1
            for k in range(int(beats / step)):
                t.note(self.tick(start + k * step), self.tpb * 0.9, line[k % 4], vel)
        elif s in ("rock", "edm"):
            for k in range(int(beats * 2)):
                if s == "edm" and k % 2 == 0:
                    continue
                t.note(self.tick(start + k / 2), self.tpb * 0.4, b0, vel)
        elif s == "waltz":
            for b in range(beats):
                if (start + b) % self.meter == 0:
                    n = b0 if ((start + b) // self.meter) % 2 == 0 or bass_pc != root else near(pcs[2], 38)
                    t.note(self.tick(start + b), self.tpb * 0.9, n, vel)
        elif s == "sixeight":
            for b in range(beats):
                if (start + b) % 3 == 0:
                    t.note(self.tick(start + b), self.tpb * 2.8, b0, vel)
        else:  # root on the chord, then on beat 3 of a long chord
            t.note(self.tick(start), self.tpb * min(beats, 2) - 20, b0, vel)
            if beats >= 4:
                t.note(self.tick(start + 2), self.tpb * (beats - 2) - 20, b0, vel - 8)

    def play_lead(self, t, start, beats, pcs, sec):
        """Chord tones on the beat, passing and neighbour tones between."""
        if sec.get("no_lead") or self.d.get("no_lead"):
            return
        rng = self.rng
        key_root, key_mode = sec.get("key", self.d["key"])
        scale = [(key_root + s) % 12 for s in (MINOR if key_mode == "minor" else MAJOR)]
        vel = self.d.get("lead_vel", 112)
        prev = getattr(self, "lead_prev", 72)
        k = 0.0
        unit = 1.0 if self.meter == 6 else 0.5  # the eighth note
        while k < beats:
            strong = abs(k - round(k)) < 1e-6
            if self.meter == 6:
                strong = (start + round(k)) % 3 == 0
            if strong:
                n = near(rng.choice(pcs), prev)
            else:
                step = rng.choice([-2, -1, 1, 2])
                n = prev + step
                while n % 12 not in scale:
                    n += 1 if step > 0 else -1
            n = min(max(n, 66), 86)
            length = rng.choice([unit, unit, 2 * unit]) if strong else unit
            length = min(length, beats - k)
            if rng.random() > 0.12:
                t.note(self.tick(start + k), self.tpb * length * 0.95, n, vel + rng.randint(-6, 6))
            prev = n
            k += length
        self.lead_prev = prev

    def play_drums(self, t, start, end):
        s, vel = self.d.get("drums", self.style), self.d.get("drum_vel", 90)
        m = self.meter
        for b in range(start, end):
            pos = (b - start) % m
            tk = self.tick(b)
            if s in ("none", "arp"):
                continue
            if s == "rock" or s == "pop" or s == "strum":
                t.note(tk, 60, 36 if pos % 2 == 0 else 38, vel)
                t.note(tk, 60, 42, vel - 30)
                t.note(self.tick(b + 0.5), 60, 42, vel - 40)
            elif s == "edm":
                t.note(tk, 60, 36, vel + 10)
                t.note(self.tick(b + 0.5), 60, 46, vel - 30)
                if pos % 2 == 1:
                    t.note(tk, 60, 39, vel - 10)
            elif s in ("jazz", "shuffle"):
                t.note(tk, 60, 51, vel - 25)
                if pos % 2 == 1:
                    t.note(tk, 60, 44 if s == "jazz" else 38, vel - 20)
                    t.note(self.tick(b + 0.5), 60, 51, vel - 35)
                if s == "shuffle" and pos % 2 == 0:
                    t.note(tk, 60, 36, vel - 10)
            elif s == "waltz":
                t.note(tk, 60, 36 if pos == 0 else 42, vel - (0 if pos == 0 else 35))
            elif s == "sixeight":
                t.note(tk, 60, 36 if pos == 0 else (37 if pos == 3 else 42), vel - (0 if pos in (0, 3) else 40))
            if pos == 0 and (b - start) % (m * 8) == 0:
                t.note(tk, 200, 49, vel - 20)

    # --- truth ---
    def truth(self, tl):
        chords = []
        first = self.secs(tl[0][0])
        if first > 0.0:
            chords.append([0.0, first, "N.C."])
        for start, beats, name, _ in tl:
            chords.append([self.secs(start), self.secs(start + beats), name])
        end = self.secs(tl[-1][0] + tl[-1][1])
        downbeats = [self.secs(b) for b in range(0, tl[-1][0] + tl[-1][1] + 1)
                     if (b - self.d.get("pickup", 0)) % self.meter == 0 and b >= self.d.get("pickup", 0)]
        beats = [self.secs(b) for b in range(self.d.get("pickup", 0), tl[-1][0] + tl[-1][1] + 1)]
        total = tl[-1][0] + tl[-1][1] - self.d.get("pickup", 0)
        spans = {}
        for sec in self.d["sections"]:
            key = sec.get("key", self.d["key"])
            n = sum(b for _, b in sec["chords"]) * sec.get("repeat", 1)
            spans[key] = spans.get(key, 0) + n
        root, mode = max(spans.items(), key=lambda kv: kv[1])[0]
        names = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
        return {
            "name": self.d["name"], "split": self.d["split"], "meter": self.meter,
            "bpm": 60.0 * total / (end - first), "key": names[root] + " " + mode,
            "chords": chords, "downbeats": downbeats, "beats": beats, "end": end,
            "cents": self.d.get("cents", 0), "form": bool(self.d.get("form")),
            "sections": [[self.secs(a), self.secs(b), lab] for a, b, lab in self.parts],
        }
