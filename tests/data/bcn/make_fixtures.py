#!/usr/bin/python3
"""Makes the block-decoder fixtures: DDS files of random BC4, BC5, BC6H and
BC7 blocks, and the pixels Pillow's DDS reader decodes them to (raw bytes,
top row first: 1 byte a pixel for BC4, R,G,B for BC5 and BC6H, R,G,B,A for
BC7). Pillow's decoder is independent of ours; where it differs from the
format's definition the test says how. The same blocks, behind a codec byte
and a size, are the seeds of the fuzz_block_decode target. Run with
Debian's python3-pil:

    /usr/bin/python3 tests/data/bcn/make_fixtures.py
"""
import os
import random
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def dds(width, height, fourcc, blocks, dxgi=None):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000  # caps, height, width, pixel format, linear size
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, height, width, len(blocks), 0, 0)
    header += b"\0" * 44
    header += struct.pack("<II4sIIIII", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    if dxgi is not None:
        header += struct.pack("<IIIII", dxgi, 3, 0, 1, 0)
    return header + blocks


def bc7_blocks(rng):
    # Eight blocks of each mode: random bits above the mode's own bits.
    out = bytearray()
    for mode in range(8):
        for _ in range(8):
            block = bytearray(rng.getrandbits(8) for _ in range(16))
            block[0] = ((block[0] << (mode + 1)) | (1 << mode)) & 0xFF
            out += block
    return bytes(out)


BC6H_CODES = [0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15]


def bc6h_blocks(rng):
    # Four blocks of each of the 14 modes, then two of each reserved code.
    out = bytearray()
    codes = [c for c in BC6H_CODES for _ in range(4)] + [19, 19, 23, 23, 27, 27, 31, 31]
    for code in codes:
        block = bytearray(rng.getrandbits(8) for _ in range(16))
        bits = 2 if code < 2 else 5
        block[0] = (block[0] & ~((1 << bits) - 1) & 0xFF) | code
        out += block
    return bytes(out)


def write(name, width, height, fourcc, blocks, mode, dxgi=None):
    path = os.path.join(HERE, name + ".dds")
    with open(path, "wb") as f:
        f.write(dds(width, height, fourcc, blocks, dxgi))
    with Image.open(path) as image:
        image.load()
        pixels = image.convert(mode).tobytes()
    with open(os.path.join(HERE, name + ".ref"), "wb") as f:
        f.write(pixels)


def seed(name, codec, width, height, source):
    with open(os.path.join(HERE, source + ".dds"), "rb") as f:
        data = f.read()
    blocks = data[148:] if data[84:88] == b"DX10" else data[128:]
    folder = os.path.join(HERE, "..", "..", "..", "fuzz", "corpus", "blocks")
    os.makedirs(folder, exist_ok=True)
    # Codec byte: 0/1 BC4, 2/3 BC5, 4/5 BC6H (odd: signed), 6/7 BC7; 0x80: bottom row first.
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([codec, width - 1, height - 1]) + blocks)


def main():
    rng = random.Random(20261225)
    random_bytes = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    # Odd sizes: the last block column and row are cropped.
    write("bc4", 15, 14, b"ATI1", random_bytes(16 * 8), "L")
    write("bc5", 15, 14, b"ATI2", random_bytes(16 * 16), "RGB")
    write("bc7", 31, 30, b"DX10", bc7_blocks(rng), "RGBA", dxgi=98)
    write("bc6h", 30, 30, b"DX10", bc6h_blocks(rng), "RGB", dxgi=95)
    for name, codec, width, height, source in [
        ("bc4-unorm-15x14", 0, 15, 14, "bc4"), ("bc4-snorm-15x14", 1, 15, 14, "bc4"),
        ("bc5-unorm-15x14", 2, 15, 14, "bc5"), ("bc5-snorm-bottom-first", 3 | 0x80, 15, 14, "bc5"),
        ("bc6h-uf16-30x30", 4, 30, 30, "bc6h"), ("bc6h-sf16-30x30", 5, 30, 30, "bc6h"),
        ("bc7-31x30", 6, 31, 30, "bc7"), ("bc7-1x1", 7, 1, 1, "bc7")]:
        seed(name, codec, width, height, source)


if __name__ == "__main__":
    main()
