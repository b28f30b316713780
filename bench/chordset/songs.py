"""The songs of the chord benchmark set.

Each covers some of what records do to a detector: slash chords and
inversions, 6 / add9 / 9 colours, one-beat passing diminished chords, bars
with only bass, lead and drums, 3/4 and 6/8, swing, tempo drift, a key
change, very slow and very fast tempos. Every song has a lead louder than its
comping. The second group is harder: plain triads on tones rich in
harmonics (organ, brass, strings, accordion) in low voicings, clean triads
against sevenths, songs whose key is the relative minor of the chords they
lean on, 6/8 with a lilting swing, waltzes whose tempo breathes, records
off concert pitch ("cents") and songs with a verse / chorus form ("form",
scored for sections). "split" says whether a song was used to tune the detector ("tune")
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


def _form_pop():
    intro = dict(chords=bars("C", "C", "F", "G"), label="Intro")
    verse = dict(chords=bars("Am", "F", "C", "G", "Am", "F", "C", "G"), label="Verse")
    chorus = dict(chords=bars("F", "G", "C", "Am", "F", "G", "C", "C"), label="Chorus")
    outro = dict(chords=bars("F", "G", "C", "C"), label="Outro")
    return [intro, verse, chorus, verse, chorus, chorus, outro]


def _form_rock():
    verse = dict(chords=bars("E", "E", "A", "E", "B", "A", "E", "E"), label="Verse")
    chorus = dict(chords=bars("A", "B", "E", "C#m", "A", "B", "E", "E"), label="Chorus")
    bridge = dict(chords=bars("C#m", "B", "A", "A", "C#m", "B", "A", "B"), label="Bridge")
    return [verse, chorus, verse, chorus, bridge, chorus]


def _form_ballad():
    verse = dict(chords=bars("D", "A/C#", "Bm", "G", "D", "A", "G", "A"), label="Verse")
    chorus = dict(chords=bars("G", "A", "Bm", "G", "G", "A", "D", "D"), label="Chorus")
    return [verse, verse, chorus, verse, chorus, chorus]


SONGS += [
    # plain triads on harmonic-rich tones, low voicings
    dict(name="triads_organ", split="tune", seed=21, meter=4, bpm=90, key=(5, "major"), style="block",
         drums="none", no_lead=True, voice_centre=55, programs=dict(comp=16, bass=32, lead=73),
         sections=[dict(chords=bars("F", "G", "A", "Dm", "Bb", "C", "F", "Am", "G", "Gm", "F", "C"),
                        repeat=2)]),
    dict(name="triads_brass", split="check", seed=22, meter=4, bpm=100, key=(7, "major"), style="strum",
         drums="pop", drum_vel=60, voice_centre=53, programs=dict(comp=61, bass=33, lead=73),
         sections=[dict(chords=bars("G", "C", "D", "Em", "F", "C", "G", "D", "A", "D", "G", "G"), repeat=2)]),
    dict(name="triads_strings", split="check", seed=23, meter=4, bpm=76, key=(9, "major"), style="block",
         drums="none", no_lead=True, voice_centre=54, cents=-20, programs=dict(comp=48, bass=43, lead=73),
         sections=[dict(chords=bars("A", "D", "E", "F#m", "G", "D", "A", "E", "Bm", "C#m", "D", "A"),
                        repeat=2)]),
    dict(name="triads_accordion", split="tune", seed=24, meter=4, bpm=112, key=(0, "major"), style="strum",
         drums="pop", drum_vel=60, voice_centre=54, programs=dict(comp=21, bass=33, lead=22),
         sections=[dict(chords=bars("C", "F", "G", "C", "A", "Dm", "G", "E", "Am", "F", "G", "C"), repeat=2)]),
    # clean triads against sevenths
    dict(name="clean_sevenths", split="tune", seed=25, meter=4, bpm=84, key=(0, "major"), style="block",
         drums="none", no_lead=True, voice_centre=60, programs=dict(comp=0, bass=32, lead=73),
         sections=[dict(chords=bars("C", "Cmaj7", "Dm", "Dm7", "G", "G7", "Em", "Em7", "F", "Fmaj7",
                                    "A7", "Am", "D7", "Dm", "G7", "C"), repeat=2)]),
    dict(name="clean_sevenths_b", split="check", seed=26, meter=4, bpm=96, key=(7, "major"), style="block",
         drums="none", no_lead=True, voice_centre=57, programs=dict(comp=4, bass=32, lead=73),
         sections=[dict(chords=bars("G", "Gmaj7", "Em7", "Em", "Am7", "D7", "G", "B7", "Cmaj7", "C",
                                    "Am", "D", "E7", "Am7", "D7", "G"), repeat=2)]),
    # keys on the relative minor
    dict(name="minor_rock", split="tune", seed=27, meter=4, bpm=120, key=(2, "minor"), style="rock",
         programs=dict(comp=30, bass=34, lead=81), comp_vel=66,
         sections=[dict(chords=bars("Dm", "Bb", "F", "C", "Dm", "Bb", "C", "Dm"), repeat=2),
                   dict(chords=bars("F", "C", "Gm", "Dm", "Bb", "C", "A", "Dm"), repeat=2)]),
    dict(name="minor_ballad", split="check", seed=28, meter=4, bpm=72, key=(4, "minor"), style="arp",
         drums="none", programs=dict(comp=0, bass=32, lead=71),
         sections=[dict(chords=bars("Em", "C", "G", "D", "Em", "Am", "B7", "Em"), repeat=2),
                   dict(chords=bars("C", "D", "G", "Em", "C", "D", "B7", "Em"), repeat=2)]),
    dict(name="relminor_pop", split="check", seed=29, meter=4, bpm=104, key=(6, "minor"), style="strum",
         drums="pop", programs=dict(comp=25, bass=33, lead=80), cents=15,
         sections=[dict(chords=bars("F#m", "D", "A", "E"), repeat=4),
                   dict(chords=bars("D", "E", "F#m", "F#m", "D", "E", "C#7", "F#m"), repeat=2)]),
    dict(name="relminor_synth", split="tune", seed=30, meter=4, bpm=96, key=(0, "minor"), style="edm",
         programs=dict(comp=81, bass=38, lead=80, pad=89), comp_vel=50, cents=-30,
         sections=[dict(chords=bars("Cm", "Ab", "Eb", "Bb"), repeat=4),
                   dict(chords=bars("Ab", "Bb", "Cm", "Cm", "Fm", "G7", "Cm", "Cm"), repeat=2)]),
    # 6/8 with a lilting swing
    dict(name="sixeight_swing", split="tune", seed=31, meter=6, bpm=150, key=(7, "major"), style="sixeight",
         swing=True, programs=dict(comp=24, bass=32, lead=71),
         sections=[dict(chords=bars("G", "Em", "C", "D", "G", "C", "D", "G", beats=6), repeat=2),
                   dict(chords=bars("C", "D", "Bm", "Em", "C", "G", "D", "G", beats=6))]),
    dict(name="sixeight_swing_b", split="check", seed=32, meter=6, bpm=132, key=(10, "major"),
         style="sixeight", swing=True, programs=dict(comp=0, bass=33, lead=68),
         sections=[dict(chords=bars("Bb", "Gm", "Eb", "F", "Bb", "Eb", "F", "Bb", beats=6), repeat=2),
                   dict(chords=bars("Eb", "F", "Dm", "Gm", "Eb", "Bb", "F", "Bb", beats=6))]),
    # waltzes whose tempo breathes
    dict(name="waltz_breath", split="tune", seed=33, meter=3, bpm=126, key=(2, "major"), style="waltz",
         breath=0.06, drift=0.02, programs=dict(comp=21, bass=32, lead=73),
         sections=[dict(chords=bars("D", "D", "A7", "A7", "A7", "A7", "D", "D", beats=3), repeat=2),
                   dict(chords=bars("G", "G", "D", "D", "E7", "E7", "A7", "A7", beats=3), repeat=2)]),
    dict(name="waltz_breath_b", split="check", seed=34, meter=3, bpm=88, key=(7, "minor"), style="arp",
         drums="waltz", drum_vel=60, breath=0.05, drift=0.03, programs=dict(comp=0, bass=32, lead=40),
         sections=[dict(chords=bars("Gm", "Gm", "Cm", "Cm", "D7", "D7", "Gm", "Gm", beats=3), repeat=2),
                   dict(chords=bars("Eb", "Eb", "Bb", "Bb", "Cm", "D7", "Gm", "Gm", beats=3))]),
    # verse / chorus forms
    dict(name="form_pop", split="check", seed=35, meter=4, bpm=116, key=(0, "major"), style="strum",
         drums="pop", form=True, programs=dict(comp=25, bass=33, lead=73), sections=_form_pop()),
    dict(name="form_rock", split="tune", seed=36, meter=4, bpm=132, key=(4, "major"), style="rock",
         form=True, programs=dict(comp=29, bass=34, lead=80), comp_vel=64, sections=_form_rock()),
    dict(name="form_ballad", split="check", seed=37, meter=4, bpm=80, key=(2, "major"), style="arp",
         drums="pop", drum_vel=55, form=True, programs=dict(comp=0, bass=32, lead=71), sections=_form_ballad()),
]

SONGS += [
    # tempo, meter and key harder still: chords that last two bars of a
    # breathing waltz, slow and fast lilting 6/8 in minor keys, a loop on the
    # relative minor, dominants that dwell as long as their tonic
    dict(name="waltz_twobar", split="tune", seed=41, meter=3, bpm=152, key=(10, "major"), style="waltz",
         breath=0.05, drift=0.02, programs=dict(comp=0, bass=32, lead=73),
         sections=[dict(chords=bars("Bb", "Bb", "F7", "F7", "F7", "F7", "Bb", "Bb", beats=3), repeat=2),
                   dict(chords=bars("Eb", "Eb", "Bb", "Bb", "C7", "C7", "F7", "F7", beats=3), repeat=2)]),
    dict(name="waltz_twobar_b", split="check", seed=42, meter=3, bpm=138, key=(4, "minor"), style="arp",
         drums="waltz", drum_vel=60, breath=0.06, drift=0.03, programs=dict(comp=0, bass=32, lead=71),
         sections=[dict(chords=bars("Em", "Em", "B7", "B7", "B7", "B7", "Em", "Em", beats=3), repeat=2),
                   dict(chords=bars("Am", "Am", "Em", "Em", "F#7", "F#7", "B7", "B7", beats=3))]),
    dict(name="sixeight_swing_slow", split="tune", seed=43, meter=6, bpm=116, key=(9, "minor"), style="sixeight",
         swing=True, programs=dict(comp=24, bass=32, lead=71),
         sections=[dict(chords=bars("Am", "F", "C", "G", "Am", "Dm", "E7", "Am", beats=6), repeat=2),
                   dict(chords=bars("F", "G", "C", "Am", "Dm", "Am", "E7", "Am", beats=6))]),
    dict(name="sixeight_swing_fast", split="check", seed=44, meter=6, bpm=186, key=(4, "minor"),
         style="sixeight", swing=True, programs=dict(comp=25, bass=33, lead=68),
         sections=[dict(chords=bars("Em", "C", "D", "Em", "Em", "Am", "B7", "Em", beats=6), repeat=2),
                   dict(chords=bars("C", "D", "G", "Em", "Am", "Em", "B7", "Em", beats=6))]),
    dict(name="relminor_loop", split="tune", seed=45, meter=4, bpm=100, key=(9, "minor"), style="strum",
         drums="pop", programs=dict(comp=25, bass=33, lead=73),
         sections=[dict(chords=bars("Am", "F", "C", "G"), repeat=4),
                   dict(chords=bars("Dm", "Am", "E7", "Am"), repeat=2)]),
    dict(name="relminor_loop_b", split="check", seed=46, meter=4, bpm=90, key=(4, "minor"), style="arp",
         drums="pop", drum_vel=55, programs=dict(comp=0, bass=32, lead=71),
         sections=[dict(chords=bars("Em", "C", "G", "D"), repeat=4),
                   dict(chords=bars("Am", "Em", "B7", "Em"), repeat=2)]),
    dict(name="dominant_ballad", split="tune", seed=47, meter=4, bpm=68, key=(3, "major"), style="arp",
         drums="none", programs=dict(comp=0, bass=32, lead=71),
         sections=[dict(chords=bars("Eb", "Bb7", "Bb7", "Eb", "Ab", "Eb", "Bb7", "Bb7"), repeat=2),
                   dict(chords=bars("Ab", "Bb7", "Eb", "Cm", "Fm7", "Bb7", "Eb", "Eb"))]),
    dict(name="dominant_march", split="check", seed=48, meter=4, bpm=112, key=(7, "major"), style="strum",
         drums="pop", programs=dict(comp=21, bass=33, lead=56),
         sections=[dict(chords=bars("G", "G", "D7", "D7", "D7", "D7", "G", "G"), repeat=2),
                   dict(chords=bars("C", "C", "G", "G", "A7", "A7", "D7", "D7"), repeat=2)]),
]

# Four minutes of one song, for timing a whole detection.
LONG = dict(name="long_pop", split="timing", seed=99, meter=4, bpm=112, key=(7, "major"), style="strum",
            drums="pop", programs=dict(comp=25, bass=33, lead=73),
            sections=[dict(chords=bars("G", "D/F#", "Em7", "Cadd9", "Am7", "D", "G", "G"), repeat=14)])

SONGS += [
    # plain triads voiced low (F, G and A under C4) on harmonic-rich tones:
    # the third's third partial is the root's major seventh
    dict(name="low_organ", split="tune", seed=41, meter=4, bpm=84, key=(5, "major"), style="block",
         drums="none", no_lead=True, voice_centre=50, programs=dict(comp=19, bass=32, lead=73),
         sections=[dict(chords=bars("F", "G", "A", "Dm", "F", "C", "G", "A", "Bb", "F", "G", "F"), repeat=2)]),
    dict(name="low_trombone", split="tune", seed=42, meter=4, bpm=96, key=(0, "major"), style="strum",
         drums="pop", drum_vel=55, voice_centre=51, programs=dict(comp=57, bass=33, lead=73),
         sections=[dict(chords=bars("C", "F", "G", "A", "Dm", "G", "F", "C", "A", "F", "G", "C"), repeat=2)]),
    dict(name="low_bassoon", split="check", seed=43, meter=4, bpm=80, key=(2, "major"), style="block",
         drums="none", no_lead=True, voice_centre=50, programs=dict(comp=70, bass=32, lead=73),
         sections=[dict(chords=bars("D", "G", "A", "F#m", "G", "A", "F", "G", "A", "Bm", "G", "D"), repeat=2)]),
    dict(name="low_cello", split="check", seed=44, meter=4, bpm=72, key=(9, "major"), style="block",
         drums="none", no_lead=True, voice_centre=51, programs=dict(comp=42, bass=43, lead=73),
         sections=[dict(chords=bars("A", "D", "F", "G", "A", "E", "F", "G", "C", "G", "A", "A"), repeat=2)]),
    dict(name="low_harmonica", split="check", seed=45, meter=4, bpm=104, key=(7, "major"), style="strum",
         drums="pop", drum_vel=55, voice_centre=52, programs=dict(comp=22, bass=33, lead=73), no_lead=True,
         sections=[dict(chords=bars("G", "C", "A", "D", "F", "C", "G", "G", "Em", "A", "F", "G"), repeat=2)]),
    # clean sevenths against triads, voiced low
    dict(name="clean_sevenths_low", split="tune", seed=46, meter=4, bpm=88, key=(5, "major"), style="block",
         drums="none", no_lead=True, voice_centre=53, programs=dict(comp=0, bass=32, lead=73),
         sections=[dict(chords=bars("F", "Fmaj7", "G", "G7", "A", "A7", "Dm", "Dm7", "Bb", "Bbmaj7",
                                    "C7", "F", "Gm7", "C7", "A", "Fmaj7"), repeat=2)]),
    dict(name="clean_sevenths_c", split="check", seed=47, meter=4, bpm=92, key=(9, "major"), style="block",
         drums="none", no_lead=True, voice_centre=55, programs=dict(comp=1, bass=32, lead=73),
         sections=[dict(chords=bars("A", "Amaj7", "F#m", "F#m7", "D", "Dmaj7", "E", "E7", "G", "G7",
                                    "Bm7", "E7", "C#m7", "F#7", "Bm", "A"), repeat=2)]),
    # oom-pah waltzes without a melody in eighths, whose chords last two
    # bars: they repeat every six beats as a 6/8 does; and a 6/8 at a jig's
    # pace and a slow one without drums
    dict(name="waltz_oompah", split="tune", seed=51, meter=3, bpm=168, key=(7, "major"), style="waltz",
         no_lead=True, programs=dict(comp=21, bass=32, lead=73),
         sections=[dict(chords=bars("G", "G", "D7", "D7", "D7", "D7", "G", "G", beats=3), repeat=2),
                   dict(chords=bars("C", "C", "G", "G", "A7", "A7", "D7", "D7", beats=3), repeat=2)]),
    dict(name="waltz_oompah_b", split="check", seed=52, meter=3, bpm=184, key=(3, "major"), style="waltz",
         drums="none", no_lead=True, breath=0.03, programs=dict(comp=0, bass=32, lead=73),
         sections=[dict(chords=bars("Eb", "Eb", "Bb7", "Bb7", "Bb7", "Bb7", "Eb", "Eb", beats=3), repeat=2),
                   dict(chords=bars("Ab", "Ab", "Eb", "Eb", "F7", "F7", "Bb7", "Bb7", beats=3), repeat=2)]),
    dict(name="sixeight_jig", split="tune", seed=53, meter=6, bpm=216, key=(2, "major"), style="sixeight",
         programs=dict(comp=24, bass=32, lead=40),
         sections=[dict(chords=bars("D", "G", "D", "A", "D", "G", "A", "D", beats=6), repeat=2),
                   dict(chords=bars("G", "A", "D", "Bm", "G", "D", "A", "D", beats=6), repeat=2)]),
    dict(name="sixeight_slow", split="check", seed=54, meter=6, bpm=120, key=(0, "minor"), style="sixeight",
         drums="none", programs=dict(comp=0, bass=32, lead=71),
         sections=[dict(chords=bars("Cm", "Ab", "Eb", "Bb", "Cm", "Fm", "G7", "Cm", beats=6), repeat=2),
                   dict(chords=bars("Ab", "Bb", "Eb", "Cm", "Fm", "Cm", "G7", "Cm", beats=6))]),
]

SONGS += [
    # homes a signature away from the chord notes' key: a tonic with the flat
    # seventh's chord (mixolydian), a dorian minor whose fourth is major, a
    # march whose dominant seventh dwells as long as its tonic, a song that
    # keeps to its second and third as major chords
    dict(name="mixolydian_rock", split="tune", seed=61, meter=4, bpm=126, key=(9, "major"), style="rock",
         programs=dict(comp=29, bass=34, lead=80), comp_vel=66,
         sections=[dict(chords=bars("A", "A", "G", "D", "A", "A", "G D", "A"), repeat=3),
                   dict(chords=bars("D", "D", "A", "A", "G", "G", "E", "E"), repeat=1)]),
    dict(name="dorian_groove", split="check", seed=62, meter=4, bpm=100, key=(2, "minor"), style="strum",
         drums="pop", programs=dict(comp=25, bass=33, lead=73),
         sections=[dict(chords=bars("Dm", "G", "Dm", "G", "Dm", "G", "C", "Dm"), repeat=3)]),
    dict(name="dominant_march_b", split="tune", seed=63, meter=4, bpm=120, key=(5, "major"), style="strum",
         drums="pop", programs=dict(comp=0, bass=32, lead=56),
         sections=[dict(chords=bars("F", "F", "C7", "C7", "C7", "C7", "F", "F"), repeat=2),
                   dict(chords=bars("Bb", "Bb", "F", "F", "G7", "G7", "C7", "C7"), repeat=2),
                   dict(chords=bars("F", "C7", "F", "F"))]),
    dict(name="major_two_three", split="check", seed=64, meter=4, bpm=92, key=(2, "major"), style="arp",
         drums="none", programs=dict(comp=0, bass=32, lead=73),
         sections=[dict(chords=bars("D", "E", "F#", "Bm", "D", "A", "E", "F#", "G", "D", "E", "D"), repeat=2)]),
]

# Overdriven guitars voiced low, whose fifths and octaves outsound their
# roots: a major key that borrows its flat seventh, and its relative minor.
SONGS += [
    dict(name="overdrive_borrowed", split="check", seed=65, meter=4, bpm=112, key=(4, "major"), style="rock",
         programs=dict(comp=30, bass=34, lead=81), comp_vel=68,
         sections=[dict(chords=bars("E", "D", "A", "E", "E", "D", "A B", "E"), repeat=2),
                   dict(chords=bars("C#m", "A", "E", "B", "C#m", "A", "B", "B"), repeat=1),
                   dict(chords=bars("E", "D", "A", "E"))]),
]


def _form_intro():
    intro = dict(chords=bars("G", "C"), label="Intro")
    verse = dict(chords=bars("G", "D/F#", "Em", "C", "G", "D/F#", "C", "D"), label="Verse")
    pre = dict(chords=bars("Am", "C", "Am", "D"), label="Pre")
    chorus = dict(chords=bars("C", "D", "G", "Em", "C", "D", "G", "G"), label="Chorus")
    chorus_turn = dict(chords=bars("C", "D", "G", "Em", "C", "D", "Em", "D"), label="Chorus")
    bridge = dict(chords=bars("Em", "Bm", "C", "G", "Em", "Bm", "C", "D"), label="Bridge")
    return [intro, verse, pre, chorus_turn, verse, pre, chorus, bridge, chorus, chorus]


def _form_pickup():
    intro = dict(chords=bars("A", "D", "E"), label="Intro")
    verse = dict(chords=bars("A", "A", "D", "A", "E", "D", "A", "A"), label="Verse")
    verse_fill = dict(chords=bars("A", "A", "D", "A", "E", "D", "A", "E"), label="Verse")
    chorus = dict(chords=bars("D", "E", "F#m", "D", "D", "E", "A", "A"), label="Chorus")
    bridge = dict(chords=bars("F#m", "E", "D", "E"), label="Bridge")
    outro = dict(chords=bars("D", "A"), label="Outro")
    return [intro, verse, verse_fill, chorus, verse_fill, chorus, bridge, chorus, chorus, outro]


SONGS += [
    # forms whose phrases do not start with the song: an intro of two or
    # three bars, a pre-chorus of four, a bridge, the last chorus twice, and
    # parts that come back with their last bar changed
    dict(name="form_oddintro", split="tune", seed=71, meter=4, bpm=108, key=(7, "major"), style="strum",
         drums="pop", form=True, programs=dict(comp=25, bass=33, lead=73), sections=_form_intro()),
    dict(name="form_pickup", split="check", seed=72, meter=4, bpm=124, key=(9, "major"), style="rock",
         form=True, pickup=2, programs=dict(comp=29, bass=34, lead=80), comp_vel=64, sections=_form_pickup()),
]
