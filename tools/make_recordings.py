#!/usr/bin/python3
"""Synthesises Tavro's three cymbal recordings (hi-hat, ride, crash).

Each recording is a mono 16-bit WAV at 44100 Hz, built from
  - a bank of metallic modes: many inharmonic sine partials spread over the
    band like the modes of a thin plate, each with its own decay, most of them
    paired with a slightly detuned twin so that they beat and shimmer;
  - noise split into frequency bands, each band with its own envelope, so the
    wash can swell and then darken as the high bands die first;
  - the stick: a few milliseconds of bright noise at the hit.

The program writes the WAVs (for listening) and the stored form the program
embeds: the gzip stream of each WAV, scrambled byte-wise with the xorshift64*
keystream seeded by the XOR of the two sample keys below. The keys must match
processor/SampleSet.cpp; changing them breaks the stored blobs.

Everything is seeded, so every run writes the same bytes.

Usage: tools/make_recordings.py [--wav-dir DIR] [--resources DIR] [--check]
Needs Python 3 and numpy (Debian: python3-numpy).
"""

import argparse
import gzip
import io
import pathlib
import sys
import wave

import numpy as np

SAMPLE_RATE = 44100

# Key pair of the sample blobs (see processor/SampleSet.cpp).
SAMPLE_KEY_1 = 0x5D1E4F7A93C2B816
SAMPLE_KEY_2 = 0xA7C3E91F4B28D605

MASK64 = (1 << 64) - 1


# ---------------------------------------------------------------------------
# Building blocks


def times(seconds):
    return np.arange(int(round(seconds * SAMPLE_RATE))) / SAMPLE_RATE


def decay_to(t60, t):
    """Exponential decay reaching -60 dB after t60 seconds."""
    return np.exp(-6.907755 * t / t60)


def mode_bank(t, freqs, amps, t60s, rises, rng, twin_share=0.7):
    """Sum of decaying sine partials.

    Each partial rises over `rises` seconds (0 for an instant start) and
    decays to -60 dB over its t60. Most partials get a twin detuned by a few
    tenths of a percent: the pair beats slowly, the way the split modes of a
    real cymbal do.
    """
    freqs = np.asarray(freqs, dtype=float)
    amps = np.asarray(amps, dtype=float)
    t60s = np.asarray(t60s, dtype=float)
    rises = np.asarray(rises, dtype=float)

    twins = rng.random(len(freqs)) < twin_share
    detune = 1.0 + rng.uniform(0.0008, 0.004, len(freqs)) * rng.choice([-1.0, 1.0], len(freqs))
    freqs = np.concatenate([freqs, freqs[twins] * detune[twins]])
    amps = np.concatenate([amps, amps[twins] * rng.uniform(0.4, 0.9, twins.sum())])
    t60s = np.concatenate([t60s, t60s[twins] * rng.uniform(0.8, 1.1, twins.sum())])
    rises = np.concatenate([rises, rises[twins]])
    phases = rng.uniform(0.0, 2.0 * np.pi, len(freqs))

    out = np.zeros_like(t)
    chunk = 24
    for start in range(0, len(freqs), chunk):
        f = freqs[start:start + chunk, None]
        envelope = decay_to(t60s[start:start + chunk, None], t[None, :])
        rise = rises[start:start + chunk, None]
        envelope = envelope * np.where(rise > 0.0, 1.0 - np.exp(-t[None, :] / np.maximum(rise, 1e-9)), 1.0)
        out += (amps[start:start + chunk, None] * envelope * np.sin(2.0 * np.pi * f * t[None, :]
                                                                      + phases[start:start + chunk, None])).sum(0)
    return out


def plate_modes(rng, low, high, count):
    """Partial frequencies spread evenly over low..high Hz, jittered: the mode
    density of a thin plate is about constant in frequency."""
    grid = np.linspace(low, high, count)
    spacing = (high - low) / count
    return np.sort(grid + rng.uniform(-0.45, 0.45, count) * spacing)


def top_taper(freqs, high):
    """Fades the partials out over the top fifth of their range, so the
    metallic body has no hard upper edge."""
    x = np.clip((freqs - 0.8 * high) / (0.2 * high), 0.0, 1.0)
    return 0.5 + 0.5 * np.cos(np.pi * x)


def rattle(t, rng, rate_hz, depth):
    """A slow random wobble around 1: the flutter of two plates touching."""
    points = rng.standard_normal(int(t[-1] * rate_hz) + 3)
    position = t * rate_hz
    i = position.astype(int)
    frac = 0.5 - 0.5 * np.cos(np.pi * (position - i))
    wobble = points[i] + (points[i + 1] - points[i]) * frac
    return 1.0 + depth * wobble / (np.max(np.abs(wobble)) + 1e-12)


def spectral_weight(freqs, peak, width_octaves, floor_db=-30.0):
    """A smooth bump on a log-frequency axis, in linear gain."""
    octaves = np.log2(np.maximum(freqs, 1.0) / peak)
    db = -12.0 * (octaves / width_octaves) ** 2
    return 10.0 ** (np.maximum(db, floor_db) / 20.0)


def band_noise(t, rng, bands):
    """Noise split into bands with their own envelopes.

    `bands` is a list of (low Hz, high Hz, gain, t60 s, rise s). Band edges
    are raised-cosine crossovers half an octave wide on a log axis.
    """
    n = len(t)
    white = rng.standard_normal(n)
    spectrum = np.fft.rfft(white)
    freqs = np.fft.rfftfreq(n, 1.0 / SAMPLE_RATE)
    logf = np.log2(np.maximum(freqs, 1.0))

    def edge(f0, rising):
        x = np.clip((logf - np.log2(f0)) / 0.5 + 0.5, 0.0, 1.0)
        ramp = 0.5 - 0.5 * np.cos(np.pi * x)
        return ramp if rising else 1.0 - ramp

    out = np.zeros(n)
    for low, high, gain, t60, rise in bands:
        mask = edge(low, True) * edge(high, False)
        band = np.fft.irfft(spectrum * mask, n)
        band /= np.sqrt(np.mean(band ** 2)) + 1e-12
        envelope = decay_to(t60, t)
        if rise > 0.0:
            envelope = envelope * (1.0 - np.exp(-t / rise))
        out += gain * band * envelope
    return out


def stick(t, rng, low_hz, length_s, gain):
    """The stick's hit: a short burst of bright noise."""
    return band_noise(t, rng, [(low_hz, 18000.0, gain, length_s, 0.0)])


def fade_edges(signal, attack_s=0.0004, release_s=0.06):
    """A tiny attack ramp (no click from the first sample) and a fade at the end."""
    n = len(signal)
    a = max(1, int(attack_s * SAMPLE_RATE))
    r = max(1, int(release_s * SAMPLE_RATE))
    out = signal.copy()
    out[:a] *= np.linspace(0.0, 1.0, a, endpoint=False)
    out[n - r:] *= 0.5 + 0.5 * np.cos(np.linspace(0.0, np.pi, r))
    return out


def soften_peaks(signal, ceiling):
    """Rounds off the few peaks of the stick transient above `ceiling`."""
    return ceiling * np.tanh(signal / ceiling)


def normalise(signal, peak=0.9):
    return signal * (peak / np.max(np.abs(signal)))


# ---------------------------------------------------------------------------
# The three recordings


def hi_hat():
    """Two thin plates close together: a bright, dense sizzle with a sharp
    "chick" at the hit, open enough to ring for the open hat's decay."""
    rng = np.random.default_rng(0x4A7)
    t = times(1.1)

    # Metallic body: dense partials 3..16 kHz, strongest around 8 kHz.
    freqs = plate_modes(rng, 3000.0, 17000.0, 160)
    amps = spectral_weight(freqs, 8500.0, 1.3) * top_taper(freqs, 17000.0) * rng.rayleigh(0.6, len(freqs))
    t60s = 1.1 * (6000.0 / freqs) ** 0.45 * rng.uniform(0.7, 1.2, len(freqs))
    body = mode_bank(t, freqs, amps, t60s, np.zeros(len(freqs)), rng)

    # A few lower partials where the two plates clash, short-lived.
    low_freqs = np.array([432.0, 613.0, 1047.0, 1389.0, 1958.0, 2467.0])
    low = mode_bank(t, low_freqs, np.array([0.5, 0.45, 0.6, 0.5, 0.55, 0.6]),
                    rng.uniform(0.08, 0.18, len(low_freqs)), np.zeros(len(low_freqs)), rng, twin_share=1.0)

    # The sizzle: noise concentrated high, the top band dying first, with
    # the flutter of the two plates on it.
    sizzle = band_noise(t, rng, [
        (2500.0, 5000.0, 0.35, 1.2, 0.0),
        (5000.0, 9000.0, 0.8, 2.0, 0.0),
        (9000.0, 13500.0, 0.75, 1.7, 0.0),
        (13500.0, 19000.0, 0.35, 1.0, 0.0),
    ]) * rattle(t, rng, 35.0, 0.3)

    chick = stick(t, rng, 1800.0, 0.012, 1.0) + band_noise(t, rng, [(700.0, 3000.0, 0.6, 0.02, 0.0)])

    body /= np.sqrt(np.mean(body[:4410] ** 2))
    sizzle /= np.sqrt(np.mean(sizzle[:4410] ** 2))
    low /= np.max(np.abs(low))
    signal = 0.45 * body + 0.8 * sizzle + 0.35 * low + 1.6 * chick
    signal = soften_peaks(signal / np.max(np.abs(signal)), 0.75)
    return normalise(fade_edges(signal))


def ride():
    """A heavy cymbal struck on the bow: a clear, bell-like ping of a few long
    partials over a quieter, shimmering wash."""
    rng = np.random.default_rng(0x21DE)
    t = times(2.6)

    # The ping: a handful of strong inharmonic partials that ring long.
    bell_freqs = np.array([583.0, 1271.0, 2196.0, 2741.0, 3389.0, 4523.0, 5210.0, 6872.0])
    bell_amps = np.array([0.28, 0.7, 1.0, 0.55, 0.8, 0.6, 0.45, 0.3])
    bell_t60 = np.array([3.6, 3.3, 3.0, 2.6, 2.6, 2.2, 2.0, 1.6])
    bell = mode_bank(t, bell_freqs, bell_amps, bell_t60, np.zeros(len(bell_freqs)), rng, twin_share=1.0)

    # The wash: dense partials that build up over the first tens of
    # milliseconds, high ones later and shorter.
    freqs = plate_modes(rng, 900.0, 16000.0, 230)
    amps = spectral_weight(freqs, 5000.0, 1.6) * top_taper(freqs, 16000.0) * rng.rayleigh(0.6, len(freqs))
    t60s = 3.4 * (3000.0 / freqs) ** 0.35 * rng.uniform(0.7, 1.15, len(freqs))
    rises = 0.004 + 0.03 * (freqs / 15000.0)
    wash = mode_bank(t, freqs, amps, t60s, rises, rng)

    air = band_noise(t, rng, [
        (3500.0, 7000.0, 0.5, 2.2, 0.015),
        (7000.0, 12000.0, 0.6, 1.6, 0.02),
        (12000.0, 18000.0, 0.25, 0.9, 0.02),
    ])

    tick = stick(t, rng, 2500.0, 0.006, 1.0)

    bell /= np.max(np.abs(bell))
    wash /= np.sqrt(np.mean(wash[:22050] ** 2))
    air /= np.sqrt(np.mean(air[:22050] ** 2))
    signal = 0.75 * bell + 0.3 * wash + 0.12 * air + 0.9 * tick
    signal = soften_peaks(signal / np.max(np.abs(signal)), 0.8)
    return normalise(fade_edges(signal, release_s=0.2))


def crash():
    """A thin cymbal hit hard on the edge: an explosive, broad burst that
    swells for a moment, then a long, darkening wash."""
    rng = np.random.default_rng(0xC4A5)
    t = times(2.6)

    # Body: partials over the whole band; the low ones give weight and ring
    # longest, the high ones bloom a little after the hit.
    freqs = plate_modes(rng, 250.0, 17000.0, 320)
    amps = (spectral_weight(freqs, 4200.0, 1.9, floor_db=-24.0) * top_taper(freqs, 17000.0)
            * rng.rayleigh(0.6, len(freqs)))
    t60s = 2.7 * (2000.0 / freqs) ** 0.4 * rng.uniform(0.7, 1.2, len(freqs))
    rises = 0.002 + 0.05 * (freqs / 16000.0) ** 1.5
    body = mode_bank(t, freqs, amps, t60s, rises, rng)

    wash = band_noise(t, rng, [
        (300.0, 1500.0, 0.35, 1.8, 0.0),
        (1500.0, 4000.0, 0.8, 2.6, 0.006),
        (4000.0, 8000.0, 1.0, 2.3, 0.02),
        (8000.0, 13000.0, 0.8, 1.6, 0.035),
        (13000.0, 19000.0, 0.35, 0.9, 0.04),
    ]) * rattle(t, rng, 12.0, 0.12)

    # The initial burst: broadband and loud, dying within 60 ms.
    burst = band_noise(t, rng, [(500.0, 18000.0, 1.0, 0.09, 0.0)])

    body /= np.sqrt(np.mean(body[:22050] ** 2))
    wash /= np.sqrt(np.mean(wash[:22050] ** 2))
    burst /= np.max(np.abs(burst))
    signal = 0.55 * body + 0.65 * wash + 0.9 * burst
    signal = soften_peaks(signal / np.max(np.abs(signal)), 0.7)
    return normalise(fade_edges(signal, release_s=0.25))


# ---------------------------------------------------------------------------
# Files


def wav_bytes(signal):
    pcm = np.clip(np.round(signal * 32767.0), -32768, 32767).astype("<i2")
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SAMPLE_RATE)
        w.writeframes(pcm.tobytes())
    return buffer.getvalue()


def scramble(data, key1, key2):
    """XORs the xorshift64* keystream into the bytes; the same call unscrambles."""
    x = (key1 ^ key2) & MASK64
    out = bytearray(data)
    for i in range(len(out)):
        x ^= (x << 13) & MASK64
        x ^= x >> 7
        x ^= (x << 17) & MASK64
        out[i] ^= ((x * 0x2545F4914F6CDD1D) & MASK64) >> 56
    return bytes(out)


def stored_form(wav):
    # mtime 0 keeps the gzip header, and so the blob, the same on every run.
    return scramble(gzip.compress(wav, compresslevel=9, mtime=0), SAMPLE_KEY_1, SAMPLE_KEY_2)


RECORDINGS = [("hihat", hi_hat), ("ride", ride), ("crash", crash)]


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wav-dir", type=pathlib.Path, default=root / "build" / "recordings",
                        help="where the WAV files go (default: build/recordings)")
    parser.add_argument("--resources", type=pathlib.Path, default=root / "resources",
                        help="where the stored blobs go (default: resources)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail if the stored blobs differ from what this run makes")
    args = parser.parse_args()

    differing = []
    for name, make in RECORDINGS:
        wav = wav_bytes(make())
        blob = stored_form(wav)
        target = args.resources / f"{name}.bin"
        if args.check:
            if not target.exists() or target.read_bytes() != blob:
                differing.append(target)
            continue
        args.wav_dir.mkdir(parents=True, exist_ok=True)
        (args.wav_dir / f"{name}.wav").write_bytes(wav)
        target.write_bytes(blob)
        print(f"{name}: {len(wav)} bytes of WAV, {len(blob)} bytes stored")

    if differing:
        print("differs from this run: " + ", ".join(str(p) for p in differing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
