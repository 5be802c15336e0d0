#!/usr/bin/env python3
"""The same exchanges as the C++ benchmark, done by a plain pyserial script.

Usage: pyserial_exchange.py DEVICE ROUNDS. Prints "name median_ms p99_ms" a line.
       pyserial_exchange.py --session DEVICE: what `kamplo-ic link card read` does, once: open,
       settle 50 ms, then S, V, G and H.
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


def exchange(port, text):
    port.reset_input_buffer()
    port.write(frame(text))
    return port.read_until(b"\r")


def session(device):
    port = serial.Serial(device, 115200, timeout=0.3, inter_byte_timeout=0.3)
    time.sleep(0.05)
    exchange(port, "S")
    exchange(port, "V")
    reply = exchange(port, "G")
    card = reply[8:24].decode(errors="replace")
    exchange(port, "H" + card + "0200")
    port.close()


def main():
    if sys.argv[1] == "--session":
        session(sys.argv[2])
        return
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
