"""The songs of the chord benchmark set.

Each covers some of what records do to a detector: slash chords and
inversions, 6 / add9 / 9 colours, one-beat passing diminished chords, bars
with only bass, lead and drums, 3/4 and 6/8, swing, tempo drift, a key
change, very slow and very fast tempos. Every song has a lead louder than its
comping. "split" says whether a song was used to tune the detector ("tune")
or only to check it ("check").
"""


def bars(*names, beats=4):
    """Chords of one bar each; "X Y" in one entry splits the bar evenly."""
    out = []
    for entry in names:
        parts = entry.split()
        for p in parts:
            out.append((p, beats // len(parts)))
    return out


SONGS = [
    dict(name="ballad_slash", split="tune", seed=1, meter=4, bpm=64, key=(7, "major"), style="arp",
         drums="none", programs=dict(comp=0, bass=32, lead=73),
         sections=[dict(chords=bars("G", "D/F#", "Em", "Em/D", "C", "G/B", "Am7", "D"), repeat=2),
                   dict(chords=bars("C", "D/F#", "G", "G/B", "C", "Cadd9", "D", "D"))]),
    dict(name="songwriter_strum", split="check", seed=2, meter=4, bpm=92, key=(2, "major"), style="strum",
         drums="pop", drum_vel=70, programs=dict(comp=25, bass=33, lead=68),
         sections=[dict(chords=bars("D", "A/C#", "Bm", "Bm/A", "G", "D/F#", "Em7", "A"), repeat=2),
                   dict(chords=bars("G", "A", "D/F#", "Bm", "G6", "Asus4 A", "D", "D"), repeat=2)]),
    dict(name="jazz_standard", split="tune", seed=3, meter=4, bpm=136, key=(10, "major"), style="jazz",
         swing=True, programs=dict(comp=0, bass=32, lead=65),
         sections=[dict(chords=bars("Cm7 F7", "Bbmaj7", "Bbmaj7 Bdim7", "Cm7 F7", "Ebmaj7", "Ab7",
                                    "Dm7 G7", "Cm7 F9"), repeat=2),
                   dict(chords=bars("Am7b5", "D7", "Gm7", "G7", "Cm7", "F7", "Bb6", "Bb6"), repeat=2)]),
    dict(name="jazz_ballad", split="check", seed=4, meter=4, bpm=80, key=(0, "major"), style="jazz",
         swing=True, drums="jazz", drum_vel=70, programs=dict(comp=4, bass=32, lead=66),
         sections=[dict(chords=bars("Cmaj7", "A7", "Dm7", "G7", "Em7 A7", "Dm7 G7", "C6", "C#dim7"),
                        repeat=2),
                   dict(chords=bars("Dm7", "Dm6", "Em7", "A7", "Fmaj7", "Fm6", "Dm7 G7", "C6"))]),
    dict(name="waltz_fast", split="tune", seed=5, meter=3, bpm=176, key=(5, "major"), style="waltz",
         programs=dict(comp=21, bass=32, lead=73),
         sections=[dict(chords=bars("F", "F", "C7", "C7", "C7", "C7", "F", "F", beats=3), repeat=2),
                   dict(chords=bars("F", "F7", "Bb", "Bbm6", "F/C", "C7", "F", "F", beats=3), repeat=2)]),
    dict(name="waltz_slow", split="check", seed=6, meter=3, bpm=96, key=(9, "minor"), style="arp",
         drums="waltz", drum_vel=60, programs=dict(comp=24, bass=32, lead=71), drift=0.02,
         sections=[dict(chords=bars("Am", "Am", "F", "F", "C", "C", "E7", "E7", beats=3), repeat=2),
                   dict(chords=bars("Dm6", "Dm6", "Am", "Am", "B7", "B7", "E7", "E7", beats=3))]),
    dict(name="sixeight_ballad", split="tune", seed=7, meter=6, bpm=144, key=(4, "major"), style="sixeight",
         programs=dict(comp=0, bass=32, lead=53), lead_vel=118,
         sections=[dict(chords=bars("E", "C#m", "A", "B", "E/G#", "A", "F#m7", "B7sus4 B7", beats=6),
                        repeat=2),
                   dict(chords=bars("A", "B", "G#m", "C#m", "A", "E/B", "B", "E", beats=6))]),
    dict(name="sixeight_folk", split="check", seed=8, meter=6, bpm=168, key=(2, "major"), style="sixeight",
         programs=dict(comp=25, bass=33, lead=78),
         sections=[dict(chords=bars("D", "G", "D", "A", "Bm", "G", "A", "D", beats=6), repeat=2),
                   dict(chords=bars("G", "D/F#", "Em", "A", "G", "D/F#", "A", "D", beats=6))]),
    dict(name="rock_fast", split="tune", seed=9, meter=4, bpm=196, key=(4, "minor"), style="rock",
         programs=dict(comp=30, bass=34, lead=81), comp_vel=70,
         sections=[dict(chords=bars("E5", "E5", "G5", "A5", "E5", "E5", "C5 D5", "E5"), repeat=3),
                   dict(chords=bars("C", "D", "G", "B", "C", "D", "Em", "Em"), repeat=2)]),
    dict(name="punk_major", split="check", seed=10, meter=4, bpm=184, key=(9, "major"), style="rock",
         programs=dict(comp=29, bass=34, lead=80), comp_vel=66,
         sections=[dict(chords=bars("A", "A", "D", "E", "F#m", "D", "E", "E"), repeat=3),
                   dict(chords=bars("D", "E", "A", "F#m", "D", "E", "A", "A"), repeat=2)]),
    dict(name="edm_pop", split="tune", seed=11, meter=4, bpm=128, key=(9, "minor"), style="edm",
         programs=dict(comp=90, bass=38, lead=80, pad=89),
         sections=[dict(chords=bars("Am", "Fadd9", "C", "G6"), repeat=3),
                   dict(chords=bars("Am", "Fadd9", "C", "Gsus4 G"), sparse=True, repeat=2),
                   dict(chords=bars("F", "G", "Am", "Csus2"), repeat=3)]),
    dict(name="synthpop", split="check", seed=12, meter=4, bpm=118, key=(1, "minor"), style="edm",
         programs=dict(comp=81, bass=38, lead=80, pad=90), comp_vel=52,
         sections=[dict(chords=bars("C#m", "Aadd9", "E", "B"), repeat=3),
                   dict(chords=bars("Aadd9", "B", "G#m7", "C#m"), sparse=True, repeat=2),
                   dict(chords=bars("A", "Bsus4 B", "E/G#", "C#m"), repeat=2)]),
    dict(name="shuffle_blues", split="tune", seed=13, meter=4, bpm=112, key=(9, "major"), style="shuffle",
         swing=True, programs=dict(comp=26, bass=33, lead=65),
         sections=[dict(chords=bars("A7", "D7", "A7", "A7", "D7", "D7 D#dim7", "A7", "F#7",
                                    "Bm7", "E7", "A7 D7", "A7 E7"), repeat=3)]),
    dict(name="modulation_drift", split="check", seed=14, meter=4, bpm=100, drift=0.03, key=(0, "major"),
         style="strum", drums="pop", programs=dict(comp=0, bass=33, lead=71),
         sections=[dict(chords=bars("C", "G/B", "Am", "F"), repeat=2),
                   dict(chords=bars("C", "G", "F", "G"), sparse=True),
                   dict(chords=bars("Dm7", "G7", "E7", "A7"), key=(2, "major")),
                   dict(chords=bars("D", "A/C#", "Bm", "G"), key=(2, "major"), repeat=3),
                   dict(chords=bars("Em7", "A7", "D", "D"), key=(2, "major"))]),
    dict(name="pop_colours", split="tune", seed=15, meter=4, bpm=104, key=(5, "major"), style="strum",
         drums="pop", programs=dict(comp=4, bass=33, lead=56),
         sections=[dict(chords=bars("F", "Fmaj7", "Dm7", "Bb6", "Gm7", "C7sus4 C7", "F", "F"), repeat=2),
                   dict(chords=[("Bb", 4), ("C", 4), ("Am7", 4), ("Dm", 4), ("Gm7", 3), ("G#dim7", 1),
                                ("Am7", 4), ("Bbmaj7", 2), ("C7", 2), ("F", 4)], repeat=2)]),
    dict(name="sparse_soul", split="check", seed=16, meter=4, bpm=88, key=(2, "major"), style="strum",
         drums="pop", programs=dict(comp=4, bass=33, lead=65),
         sections=[dict(chords=bars("Em7", "A7", "Dmaj7", "Bm7"), repeat=2),
                   dict(chords=bars("Em7", "A7", "Dmaj7", "Bm7"), sparse=True, repeat=2),
                   dict(chords=[("Gmaj7", 4), ("F#m7", 4), ("Em7", 3), ("D#dim7", 1), ("Em7", 2), ("A7", 2),
                                ("D6", 4)], repeat=2)]),
]

# Four minutes of one song, for timing a whole detection.
LONG = dict(name="long_pop", split="timing", seed=99, meter=4, bpm=112, key=(7, "major"), style="strum",
            drums="pop", programs=dict(comp=25, bass=33, lead=73),
            sections=[dict(chords=bars("G", "D/F#", "Em7", "Cadd9", "Am7", "D", "G", "G"), repeat=14)])
