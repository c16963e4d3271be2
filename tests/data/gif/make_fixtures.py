#!/usr/bin/env python3
# Writes the hand-built GIF reader fixtures and the hostile corpus from the GIF89a block layout.
# Every frame's LZW data is spelled out as codes: a literal stream sends a clear code before
# every pair of indices, so the table never grows past its first width and each code is one
# index. The expected pictures are in tests/std_core/graphics/gifreader_test.cpp.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

K, W, R, G, B = (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)
P4 = [K, W, R, G]


def palette_bytes(entries):
    return b"".join(bytes(e) for e in entries)


def table_bits(entries):
    n = len(entries)
    bits = n.bit_length() - 2
    assert 2 << bits == n, "palette sizes are powers of two from 2"
    return bits


def header(w, h, gpal=None, bg=0, sig=b"GIF89a"):
    packed = (0x80 | table_bits(gpal)) if gpal else 0
    out = sig + struct.pack("<HHBBB", w, h, packed, bg, 0)
    return out + (palette_bytes(gpal) if gpal else b"")


def gce(disposal=0, transparent=None, delay=0, user_input=False):
    packed = (disposal << 2) | (2 if user_input else 0) | (1 if transparent is not None else 0)
    return bytes([0x21, 0xF9, 0x04, packed]) + struct.pack("<H", delay) + \
        bytes([transparent or 0, 0])


def pack(codes):
    """(code, width) pairs, least significant bit first."""
    acc, n, out = 0, 0, bytearray()
    for code, width in codes:
        acc |= code << n
        n += width
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data, terminate=True):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    if terminate:
        out.append(0)
    return bytes(out)


def literal_codes(min_code, indices, end=True):
    clear, width = 1 << min_code, min_code + 1
    codes = []
    for i, v in enumerate(indices):
        if i % 2 == 0:
            codes.append((clear, width))
        codes.append((v, width))
    if end:
        codes.append((clear + 1, width))
    return codes


def image(x, y, w, h, indices=None, lpal=None, interlaced=False, min_code=2, lzw=None):
    packed = (0x80 | table_bits(lpal) if lpal else 0) | (0x40 if interlaced else 0)
    out = bytes([0x2C]) + struct.pack("<HHHHB", x, y, w, h, packed)
    if lpal:
        out += palette_bytes(lpal)
    if lzw is None:
        lzw = bytes([min_code]) + sub_blocks(pack(literal_codes(min_code, indices)))
    return out + lzw


TRAILER = b"\x3B"

READER = {
    "gif87a.gif": header(2, 1, P4, sig=b"GIF87a") + image(0, 0, 2, 1, [2, 3]) + TRAILER,
    "no_trailer.gif": header(2, 1, P4) + image(0, 0, 2, 1, [1, 1]) + gce(1) +
    image(0, 0, 2, 1, [2, 2]),
    "interlace.gif": header(1, 8, P4) + image(0, 0, 1, 8, [0, 1, 2, 3, 0, 1, 2, 3],
                                              interlaced=True) + TRAILER,
    "delays.gif": header(1, 1, P4) + gce(delay=10) + image(0, 0, 1, 1, [1]) +
    gce(delay=20, user_input=True) + image(0, 0, 1, 1, [2]) + TRAILER,
    "disposal2_transparent.gif": header(3, 1, P4) + image(0, 0, 3, 1, [2, 2, 2]) +
    gce(2, transparent=0) + image(1, 0, 1, 1, [1]) + gce(0, transparent=0) +
    image(0, 0, 1, 1, [3]) + TRAILER,
    "disposal2_background.gif": header(3, 1, P4, bg=1) + image(0, 0, 3, 1, [3, 3, 3]) +
    gce(2) + image(1, 0, 1, 1, [2], lpal=[K, B, R, G]) + image(0, 0, 1, 1, [0]) + TRAILER,
    "disposal3.gif": header(2, 1, P4) + gce(3, transparent=3) + image(0, 0, 2, 1, [1, 1]) +
    image(0, 0, 1, 1, [2]) + gce(3) + image(1, 0, 1, 1, [3]) + image(0, 0, 1, 1, [1]) +
    gce(2, transparent=0) + image(0, 0, 2, 1, [2, 2]) + gce(3) + image(0, 0, 1, 1, [3]) +
    image(1, 0, 1, 1, [1]) + TRAILER,
    "all_transparent.gif": header(2, 1, P4) + gce(1) + image(0, 0, 2, 1, [2, 3]) +
    gce(0, transparent=0) + image(0, 0, 2, 1, [0, 0]) + TRAILER,
}


def raw_lzw(min_code, codes, terminate=True):
    return bytes([min_code]) + sub_blocks(pack(codes), terminate)


GOOD = header(2, 1, P4) + image(0, 0, 2, 1, [2, 3])
HOSTILE = {
    "short.gif": b"GIF89a" + bytes(7),
    "gif88a.gif": b"GIF88a" + GOOD[6:] + TRAILER,
    "zero_screen.gif": header(0, 0, P4) + image(0, 0, 2, 1, [2, 3]) + TRAILER,
    "giant_screen.gif": header(65535, 65535, P4) + image(0, 0, 2, 1, [2, 3]) + TRAILER,
    "screen_area.gif": header(16384, 8192, P4) + image(0, 0, 2, 1, [2, 3]) + TRAILER,
    "giant_frame.gif": header(2, 1, P4) + image(0, 0, 16385, 1, [2, 3]) + TRAILER,
    "frame_area.gif": header(2, 1, P4) + image(0, 0, 16384, 16384, [2, 3]) + TRAILER,
    "global_palette_cut.gif": header(2, 1, P4)[:10] + b"\x87\x00\x00" + bytes(20),
    "descriptor_cut.gif": header(2, 1, P4) + b"\x2C\x00\x00\x00",
    "no_palette.gif": header(2, 1) + image(0, 0, 2, 1, [0, 1]) + TRAILER,
    "extension_cut.gif": header(2, 1, P4) + b"\x21\xFE\xC8abc",
    "rect_outside.gif": header(2, 2, P4) + image(1, 1, 3, 3, [1, 2, 2, 2, 2, 2, 2, 2, 2]) +
    image(65535, 65535, 1, 1, [2]) + TRAILER,
    "index_overflow.gif": header(2, 1, [K, W], bg=200) + gce(2) + image(0, 0, 2, 1, [1, 3]) +
    image(1, 0, 1, 1, [1]) + TRAILER,
    "subblock_cut.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=b"\x02\xC8\x04"),
    "second_frame_cut.gif": GOOD + image(0, 0, 2, 1, lzw=b"\x02\xC8\x04"),
    "code_above_next.gif": header(3, 1, P4) + image(0, 0, 3, 1, lzw=raw_lzw(
        2, [(4, 3), (1, 3), (7, 3), (5, 3)])) + TRAILER,
    "kwkwk_no_previous.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=raw_lzw(
        2, [(4, 3), (6, 3), (5, 3)])) + TRAILER,
    "bad_minimum_code_size.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=raw_lzw(
        12, [(4, 3), (1, 3), (5, 3)])) + TRAILER,
    "lzw_ends_early.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=raw_lzw(
        2, [(4, 3), (2, 3), (5, 3)])) + TRAILER,
    "lzw_no_end_code.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=raw_lzw(
        2, [(4, 3), (2, 3)])) + TRAILER,
    "no_clear_code.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=raw_lzw(
        2, [(2, 3), (3, 3), (5, 3)])) + TRAILER,
    "error_after_complete.gif": header(2, 1, P4) + image(0, 0, 2, 1, lzw=raw_lzw(
        2, [(4, 3), (2, 3), (3, 3), (7, 3), (7, 3)])) + image(0, 0, 1, 1, [1]) + TRAILER,
    "end_code_not_last.gif": header(3, 1, P4) + image(0, 0, 3, 1, lzw=b"\x02" + sub_blocks(
        pack([(4, 3), (2, 3), (5, 3)])) [:-1] + b"\x01\x00\x00") + TRAILER,
    "stray_bytes.gif": header(2, 1, P4) + b"\x00\x00\x00" + image(0, 0, 2, 1, [2, 3]) + TRAILER,
}

if __name__ == "__main__":
    for folder, files in (("reader", READER), ("hostile", HOSTILE)):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(HERE, folder, name), "wb") as f:
                f.write(data)
