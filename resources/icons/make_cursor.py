#!/usr/bin/env python3
"""Draws cursor 161, the hand shown over links: a black-outlined white pointing hand."""
import struct
import sys

ART = """
......BB........
.....BWWB.......
.....BWWB.......
.....BWWB.......
.....BWWBBB.....
.....BWWBWWBBB..
.....BWWBWWBWWBB
..BB.BWWBWWBWWBW
.BWWBBWWWWWWWWBW
.BWWWBWWWWWWWWWW
..BWWWWWWWWWWWWW
...BWWWWWWWWWWWW
...BWWWWWWWWWWWB
....BWWWWWWWWWWB
....BWWWWWWWWWB.
.....BWWWWWWWWB.
.....BWWWWWWWWB.
.....BBBBBBBBBB.
""".split()
HOT_X, HOT_Y = 6, 0
SIZE = 32


def main(path):
    # A row whose fill reaches its end gets its outline closed.
    art = [line + "B" if line.endswith("W") else line for line in ART]
    rows = [line.ljust(SIZE, ".") for line in art] + ["." * SIZE] * (SIZE - len(art))
    xor = bytearray()
    mask = bytearray()
    for line in reversed(rows):  # bitmaps run bottom-up
        xbits = mbits = 0
        for ch in line:
            xbits = (xbits << 1) | (1 if ch == "W" else 0)
            mbits = (mbits << 1) | (1 if ch == "." else 0)
        xor += xbits.to_bytes(4, "big")
        mask += mbits.to_bytes(4, "big")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_X, HOT_Y, len(image), 22)
    with open(path, "wb") as out:
        out.write(directory + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "link_hand.cur")
