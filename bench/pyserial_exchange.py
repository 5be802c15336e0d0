#!/usr/bin/env python3
"""The same exchanges as the C++ benchmark, done by a plain pyserial script.

Usage: pyserial_exchange.py DEVICE ROUNDS. Prints "name median_ms p99_ms" a line.
"""
import sys
import time

import serial

CARD = "E004015012345678"
COMMANDS = [("S", "S"), ("V", "V"), ("G", "G"), ("H", "H" + CARD + "0200"),
            ("I", "I" + CARD + "0200" + "12345678")]


def frame(text):
    s = 0x01
    for c in text.encode():
        s ^= c
    return b"\x01" + text.encode() + ("%02X" % s).encode() + b"\r"


def main():
    port = serial.Serial(sys.argv[1], 115200, timeout=0.3, inter_byte_timeout=0.3)
    rounds = int(sys.argv[2])
    for name, text in COMMANDS:
        times = []
        request = frame(text)
        for _ in range(rounds):
            start = time.perf_counter()
            port.reset_input_buffer()
            port.write(request)
            port.read_until(b"\r")
            times.append((time.perf_counter() - start) * 1000)
        times.sort()
        median = times[len(times) // 2]
        p99 = times[min(len(times) - 1, int(0.99 * (len(times) - 1) + 0.5))]
        print(name, "%.4f" % median, "%.4f" % p99, flush=True)


if __name__ == "__main__":
    main()
