#!/usr/bin/env python3
"""Writes a WAV file of 16-bit PCM: a 440 Hz sine of the given rate and length.

make_sine.py OUT RATE mono|stereo|dual SECONDS
mono has one channel; stereo two equal ones; dual two independent ones (440 Hz left, 1000 Hz right).
"""
import math
import struct
import sys
import wave


def main():
    out, rate, mode, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
    channels = 1 if mode == "mono" else 2
    frames = bytearray()
    for i in range(int(rate * seconds)):
        left = round(12000 * math.sin(2 * math.pi * 440 * i / rate))
        if mode == "mono":
            frames += struct.pack("<h", left)
        elif mode == "stereo":
            frames += struct.pack("<hh", left, left)
        else:
            right = round(12000 * math.sin(2 * math.pi * 1000 * i / rate))
            frames += struct.pack("<hh", left, right)
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
