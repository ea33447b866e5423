#!/usr/bin/env python3
"""Writes resources/images/blueBg.png: the solid blue the app's accent colour is read from.

Run from the repository root: python3 tools/images/make_blueBg.py
"""
import struct
import zlib

WIDTH, HEIGHT = 8, 8
RGB = (0x1F, 0x6F, 0xD6)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\x00" + bytes(RGB) * WIDTH for _ in range(HEIGHT))
png = (b"\x89PNG\r\n\x1a\n"
       + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9))
       + chunk(b"IEND", b""))
with open("resources/images/blueBg.png", "wb") as f:
    f.write(png)
