#!/usr/bin/env python3
"""Writes the image fixtures beside this script: a few valid PNG files in layouts the encoder
never writes, and the hostile corpus of damaged, truncated and oversized PNG, TIFF and JPEG
files that the decoder must refuse quickly and within bounded memory."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def png(width, height, depth, colour, idat):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) +
            chunk(b"IEND", b""))


# 16-bit grey, 2 x 1: the samples 65279 and 257.
write("grey16.png", png(2, 1, 16, 0, zlib.compress(b"\x00" + struct.pack(">HH", 65279, 257))))

# Palette with transparency, 2 x 1: index 0 red at alpha 128, index 1 opaque green.
def palette_png():
    ihdr = struct.pack(">IIBBBBB", 2, 1, 8, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"PLTE", b"\xff\x00\x00\x00\xff\x00") + chunk(b"tRNS", b"\x80") +
            chunk(b"IDAT", zlib.compress(b"\x00\x00\x01")) + chunk(b"IEND", b""))


write("palette_trns.png", palette_png())


# Adam7-interlaced 8-bit RGB, 5 x 5, pixel (x, y) = (40 x, 40 y, 7): each pass holds the pixels
# from (x0, y0) in steps of (dx, dy), every pass row with filter type 0.
def interlaced_png(size):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    data = b""
    for x0, y0, dx, dy in passes:
        xs = range(x0, size, dx)
        if not xs:
            continue
        for y in range(y0, size, dy):
            data += b"\x00" + b"".join(bytes((40 * x, 40 * y, 7)) for x in xs)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 1)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(data)) +
            chunk(b"IEND", b""))


write("interlaced.png", interlaced_png(5))

# A valid 64 x 64 RGB image of noise-like rows, so that its data does not compress to nothing.
rows = b"".join(b"\x00" + bytes((x * 7 + y * 13) & 255 for x in range(64 * 3)) for y in range(64))
good = png(64, 64, 8, 2, zlib.compress(rows))

write("zero.png", b"")
write("text.png", b"This is a text file with an image file's name.\n")
idat_at = good.index(b"IDAT")
write("truncated.png", good[: idat_at + 4 + 200])
bad = bytearray(good)
crc_at = idat_at + 4 + struct.unpack(">I", good[idat_at - 4: idat_at])[0]
bad[crc_at] ^= 0xFF
write("badcrc.png", bytes(bad))
write("huge.png", png(1000000, 1000000, 8, 6, zlib.compress(b"\x00" * 64)))
# Within the size limits, but 2 GiB of 16-bit RGBA from a few bytes of data.
write("bomb.png", png(16384, 16384, 16, 6, zlib.compress(b"\x00" * 1024)))


def tiff(entries, payload):
    """Little-endian TIFF: header, payload at offset 8, then one IFD of (tag, type, count, value)
    entries whose values fit in four bytes."""
    ifd_at = 8 + len(payload) + (len(payload) & 1)
    out = b"II*\x00" + struct.pack("<I", ifd_at) + payload + b"\x00" * (len(payload) & 1)
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries):
        out += struct.pack("<HHI", tag, kind, count)
        out += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
    return out + struct.pack("<I", 0)


SHORT, LONG = 3, 4


def grey_tiff(width, height, strip_offset, strip_bytes, payload):
    return tiff([(256, LONG, 1, width), (257, LONG, 1, height), (258, SHORT, 1, 8),
                 (259, SHORT, 1, 1), (262, SHORT, 1, 1), (273, LONG, 1, strip_offset),
                 (277, SHORT, 1, 1), (278, LONG, 1, height), (279, LONG, 1, strip_bytes)],
                payload)


write("huge.tif", grey_tiff(100000, 100000, 8, 16, b"\x00" * 16))
# The strip is declared 64 x 64 bytes but the file holds 16 of them.
write("shortstrip.tif", grey_tiff(64, 64, 8, 64 * 64, b"\x00" * 16))
write("badifd.tif", b"II*\x00" + struct.pack("<I", 0x7FFFFFF0) + b"\x00" * 16)

# Baseline JPEG pieces: one quantisation table, one-symbol Huffman tables (DC category 0, AC
# end of block), a grey frame of the given size and a scan.
dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
dht = (b"\xff\xc4" + struct.pack(">H", 3 + 17 + 17 + 1) +
       b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00" +
       b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00")


def jpeg(width, height, scan):
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00" + b"\x00\x3f\x00"
    return b"\xff\xd8" + dqt + sof + dht + sos + scan


write("huge.jpg", jpeg(65000, 65000, b"\x00" * 64 + b"\xff\xd9"))
# Within the limits, declaring 16384 x 16384 but holding the data of two block rows.
write("truncated.jpg", jpeg(16384, 16384, b"\x00" * 1024))
