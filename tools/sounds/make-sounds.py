#!/usr/bin/env python3
"""Writes the UI kit's short sounds (resources/sounds/*.aiff): two clicks, a swipe and the
refusal ("no01.aif": two low falling tones, when undo or redo has nothing left), the share
sound ("page turn ok 01.aif": a soft page flick, then two rising tones) and the tutorial's
welcome ("onboarding Welcome crop.aif": three rising bell tones)."""
import aifc
import math
import random
import struct
import sys
from pathlib import Path

RATE = 22050


def write(path, samples):
    with aifc.open(str(path), "wb") as f:
        if str(path).endswith(".aif"):
            f.aiff()  # plain AIFF, as the ".aiff" files are
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(b"".join(struct.pack(">h", int(max(-1, min(1, s)) * 32000)) for s in samples))


def click(length, freq):
    n = int(RATE * length)
    return [math.sin(2 * math.pi * freq * i / RATE) * math.exp(-i / (n / 6)) for i in range(n)]


def swipe(length):
    rnd = random.Random(7)
    n = int(RATE * length)
    out, prev = [], 0.0
    for i in range(n):
        t = i / n
        prev = prev * 0.8 + rnd.uniform(-1, 1) * 0.2  # soft noise
        out.append(prev * math.sin(math.pi * t) * 1.5)
    return out


def refusal():
    out = []
    for freq, length in ((330, 0.09), (247, 0.14)):
        n = int(RATE * length)
        out += [0.6 * math.sin(2 * math.pi * freq * i / RATE) * min(1, i / 200, (n - i) / 600) for i in range(n)]
        out += [0.0] * int(RATE * 0.03)
    return out


def welcome():
    out = [0.0] * int(RATE * 0.62)
    for k, freq in enumerate((523.25, 659.25, 783.99)):
        start = int(RATE * 0.12 * k)
        n = int(RATE * 0.38)
        for i in range(n):
            env = min(1, i / 80) * math.exp(-i / (n / 4))
            out[start + i] += 0.35 * env * (math.sin(2 * math.pi * freq * i / RATE) + 0.3 * math.sin(4 * math.pi * freq * i / RATE))
    return out


def shared():
    out = [s * 0.5 for s in swipe(0.12)]
    for freq, length in ((660, 0.07), (880, 0.12)):
        n = int(RATE * length)
        out += [0.5 * math.sin(2 * math.pi * freq * i / RATE) * min(1, i / 150, (n - i) / 500) for i in range(n)]
    return out


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent.parent / "resources" / "sounds")
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "clic03.reduced1s.aiff", [s * 0.5 for s in click(0.04, 1800)])
    write(folder / "clic03.aiff", click(0.05, 1800))
    write(folder / "swipe.aiff", swipe(0.18))
    write(folder / "no01.aif", refusal())
    write(folder / "page turn ok 01.aif", shared())
    write(folder / "onboarding Welcome crop.aif", welcome())


if __name__ == "__main__":
    main()
