#!/usr/bin/env python3
"""Writes bomb_plane's sound effects (our own, synthesised) into bomb_plane/sounds/.

Only the Python standard library is used, so anyone can remake them."""

import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))


def burst(seconds, parts, noise=0.0):
    samples = [0.0] * int(seconds * RATE)
    seed = 12345
    for i in range(len(samples)):
        t = i / RATE
        value = 0.0
        for freq, gain, decay in parts:
            value += gain * math.exp(-decay * t) * math.sin(2 * math.pi * freq * t * (1 - 0.35 * t))
        if noise:
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            value += noise * math.exp(-9 * t) * ((seed / 0x7FFFFFFF) * 2 - 1)
        samples[i] = value * min(1.0, t / 0.003)
    return samples


def write(name, samples):
    os.makedirs(os.path.join(HERE, "bomb_plane", "sounds"), exist_ok=True)
    with wave.open(os.path.join(HERE, "bomb_plane", "sounds", name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 30000)) for s in samples))


write("hit.wav", burst(0.35, [(220, 0.5, 9), (330, 0.25, 12)], noise=0.35))
write("down.wav", burst(0.7, [(140, 0.55, 4), (95, 0.4, 3)], noise=0.55))
