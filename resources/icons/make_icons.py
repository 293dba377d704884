#!/usr/bin/env python3
"""Draws the program's icons and writes them as .ico files (32-bit BGRA with alpha).

Shapes are given in the pixel units of a 16 x 16 image and scaled for the larger sizes that
Windows asks for at 125 % to 200 % (20, 24, 32 and, for the tray icons, 48); each pixel is
sampled 8 x 8 times for smooth edges. Run from anywhere:
    python3 resources/icons/make_icons.py [--preview DIR]
The .ico files are committed, so the build does not need Python.
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 8


def hex_rgba(text, alpha=255):
    text = text.lstrip('#')
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


# ---------------------------------------------------------------- shapes
# Each shape is a predicate inside(x, y) in 16-pixel units.

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                result = not result
        return result
    return inside


def segment(xa, ya, xb, yb, width):
    half = width / 2.0

    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def arc(cx, cy, r, width, start, end):
    """A ring band from angle start to end (degrees, clockwise from 3 o'clock on screen)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        s, e = start % 360, end % 360
        return s <= a <= e if s <= e else a >= s or a <= e
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def arrow_head(tipx, tipy, angle, size):
    """A triangle pointing along angle (degrees, screen coordinates)."""
    a = math.radians(angle)
    back = (tipx - size * math.cos(a), tipy - size * math.sin(a))
    side = (-math.sin(a) * size * 0.75, math.cos(a) * size * 0.75)
    return polygon([(tipx, tipy), (back[0] + side[0], back[1] + side[1]), (back[0] - side[0], back[1] - side[1])])


# ---------------------------------------------------------------- rendering

def render(layers, size):
    scale = size / 16.0
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for shape, colour in layers:
        cr, cg, cb, ca = (c / 255.0 for c in colour)
        for py in range(size):
            row = pixels[py]
            for px in range(size):
                hits = 0
                for oy in offsets:
                    y = (py + oy) / scale
                    for ox in offsets:
                        if shape((px + ox) / scale, y):
                            hits += 1
                if not hits:
                    continue
                a = ca * hits / (SAMPLES * SAMPLES)
                r, g, b, old = row[px]
                out = a + old * (1 - a)
                if out > 0:
                    r = (cr * a + r * old * (1 - a)) / out
                    g = (cg * a + g * old * (1 - a)) / out
                    b = (cb * a + b * old * (1 - a)) / out
                row[px] = (r, g, b, out)
    return [[tuple(int(round(c * 255)) for c in p) for p in row] for row in pixels]


# ---------------------------------------------------------------- designs

INK = hex_rgba('27415e')
PAPER = hex_rgba('f4f7fb')
WHITE = hex_rgba('ffffff')


def envelope(body, ink, flap_ink=None, x0=1, y0=3.5, x1=15, y1=12.5):
    flap_ink = flap_ink or ink
    mid = (x0 + x1) / 2
    return [
        (rounded(x0, y0, x1, y1, 1.0), ink),
        (rounded(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 0.4), body),
        (polyline([(x0 + 1.2, y0 + 1.2), (mid, y0 + 5.2), (x1 - 1.2, y0 + 1.2)], 1.1), flap_ink),
    ]


def lark(x, y, s, body, wing):
    """A small perched bird facing left: head, body, tail, beak and a crest."""
    return [
        (polygon([(x + 1.0 * s, y + 2.2 * s), (x + 4.6 * s, y + 1.2 * s), (x + 6.6 * s, y + 0.4 * s),
                  (x + 5.4 * s, y + 2.6 * s), (x + 3.2 * s, y + 3.6 * s)]), body),
        (circle(x + 1.4 * s, y + 1.4 * s, 1.15 * s), body),
        (polygon([(x + 0.4 * s, y + 1.0 * s), (x - 0.9 * s, y + 1.5 * s), (x + 0.4 * s, y + 1.8 * s)]), hex_rgba('e8a33a')),
        (polygon([(x + 1.0 * s, y + 0.4 * s), (x + 1.4 * s, y - 0.9 * s), (x + 2.1 * s, y + 0.5 * s)]), body),
        (polygon([(x + 2.4 * s, y + 2.0 * s), (x + 4.8 * s, y + 1.4 * s), (x + 3.6 * s, y + 2.9 * s)]), wing),
    ]


def badge(cx, cy, r, fill, ring=WHITE):
    return [(circle(cx, cy, r + 0.9), ring), (circle(cx, cy, r), fill)]


def tray_idle():
    return envelope(hex_rgba('dbe7f5'), INK, hex_rgba('7d93ad')) + lark(8.2, 0.7, 1.15, hex_rgba('6b4420'), hex_rgba('c08a4a'))


def tray_new_mail():
    layers = envelope(hex_rgba('ffd84a'), hex_rgba('8a4b00'), hex_rgba('c27a00'))
    layers += badge(12.4, 4.0, 3.2, hex_rgba('e52521'))
    layers += [(rect(11.8, 1.9, 13.0, 4.9), WHITE), (rect(11.8, 5.4, 13.0, 6.4), WHITE)]
    return layers


def tray_checking():
    layers = envelope(hex_rgba('dbe7f5'), INK, hex_rgba('7d93ad'))
    layers += badge(11.5, 11.0, 4.3, hex_rgba('1f9d55'))
    layers += [
        (arc(11.5, 11.0, 2.3, 1.3, 330, 240), WHITE),
        (arrow_head(14.3, 8.4, 300, 2.6), WHITE),
    ]
    return layers


def tray_error():
    layers = envelope(hex_rgba('d9dde2'), hex_rgba('4a4f57'), hex_rgba('8a9099'))
    layers += badge(11.5, 11.0, 4.3, hex_rgba('d7191c'))
    layers += [(segment(9.6, 9.1, 13.4, 12.9, 1.5), WHITE), (segment(13.4, 9.1, 9.6, 12.9, 1.5), WHITE)]
    return layers


def menu_check():
    layers = envelope(PAPER, INK, hex_rgba('7d93ad'), y0=5, y1=14)
    layers += [(rect(10.2, 0.5, 12.8, 5.0), hex_rgba('1f9d55')), (arrow_head(11.5, 8.6, 90, 4.0), hex_rgba('1f9d55'))]
    return layers


def menu_recheck():
    green = hex_rgba('1f9d55')
    return [
        (arc(8, 8, 5.2, 2.0, 200, 345), green),
        (arrow_head(14.2, 8.8, 100, 3.6), green),
        (arc(8, 8, 5.2, 2.0, 20, 165), green),
        (arrow_head(1.8, 7.2, 280, 3.6), green),
    ]


def menu_apps():
    return [
        (rounded(1, 2, 15, 14, 1.0), INK),
        (rect(2, 3, 14, 5.5), hex_rgba('3a7bd5')),
        (rect(2, 5.5, 14, 13), WHITE),
        (rect(3.5, 7.5, 7, 11), hex_rgba('ffd84a')),
        (rect(8.5, 7.5, 12.5, 8.5), hex_rgba('9aa7b5')),
        (rect(8.5, 10, 12.5, 11), hex_rgba('9aa7b5')),
    ]


def menu_settings():
    teeth = []
    for k in range(8):
        a = math.radians(k * 45)
        teeth.append(segment(8 + 4.2 * math.cos(a), 8 + 4.2 * math.sin(a), 8 + 6.6 * math.cos(a),
                             8 + 6.6 * math.sin(a), 2.4))
    gear = union(circle(8, 8, 5.0), *teeth)
    return [(minus(gear, circle(8, 8, 2.1)), hex_rgba('5b6675'))]


def menu_results():
    blue = hex_rgba('3a7bd5')
    return [
        (polygon([(2.5, 1), (10.5, 1), (13.5, 4), (13.5, 15), (2.5, 15)]), INK),
        (polygon([(3.5, 2), (10, 2), (12.5, 4.5), (12.5, 14), (3.5, 14)]), WHITE),
        (rect(5, 5, 11, 6), blue), (rect(5, 7.5, 11, 8.5), blue), (rect(5, 10, 9.5, 11), blue),
    ]


def menu_erased():
    grey = hex_rgba('5b6675')
    return [
        (rect(2, 3, 14, 4.6), grey), (rect(6, 1.5, 10, 3), grey),
        (polygon([(3.2, 5.2), (12.8, 5.2), (12, 15), (4, 15)]), grey),
        (rect(5.6, 6.8, 6.6, 13.5), hex_rgba('d9dde2')), (rect(7.5, 6.8, 8.5, 13.5), hex_rgba('d9dde2')),
        (rect(9.4, 6.8, 10.4, 13.5), hex_rgba('d9dde2')),
    ]


def menu_homepage():
    return [
        (polygon([(8, 1.2), (15.2, 8), (0.8, 8)]), hex_rgba('c8372d')),
        (rect(2.8, 7.6, 13.2, 14.8), hex_rgba('f1d9a6')),
        (minus(rect(2.8, 7.6, 13.2, 14.8), rect(3.8, 8, 12.2, 13.8)), hex_rgba('8a5a2b')),
        (rect(6.8, 10, 9.2, 14.8), hex_rgba('8a5a2b')),
    ]


def menu_version():
    return [
        (circle(8, 8, 7), hex_rgba('3a7bd5')),
        (circle(8, 4.6, 1.2), WHITE),
        (rect(7, 6.8, 9, 12.4), WHITE), (rect(6, 11.4, 10, 12.6), WHITE), (rect(6, 6.8, 8, 7.9), WHITE),
    ]


def menu_exit():
    red = hex_rgba('d7191c')
    return [
        (arc(8, 8.6, 5.2, 2.0, 300, 240), red),
        (segment(8, 1.6, 8, 8.0, 2.0), red),
    ]


# Icons of the option list rows, by position: the program's own, three headings, three items.
def row_heading_mail():
    return envelope(hex_rgba('fbe3e3'), hex_rgba('8a2f2f'), hex_rgba('c26b6b'), y0=3, y1=13)


def row_heading_start():
    green = hex_rgba('1f7a45')
    return [(circle(8, 8, 6.6), green), (circle(8, 8, 5.2), hex_rgba('e3f5ea')),
            (polygon([(6.2, 4.8), (11.6, 8.0), (6.2, 11.2)]), green)]


def row_heading_other():
    amber = hex_rgba('b7791f')
    return [(rounded(1.5, 4.0, 14.5, 13.5, 1.0), amber), (rounded(1.5, 2.5, 7.5, 5.5, 0.8), amber),
            (rounded(2.7, 5.6, 13.3, 12.3, 0.5), hex_rgba('ffe9b8'))]


def row_item():
    blue = hex_rgba('2f6db5')
    return [(polygon([(8, 3.5), (12.5, 8), (8, 12.5), (3.5, 8)]), blue), (circle(8, 8, 1.6), WHITE)]


def row_item_mouse():
    ink = hex_rgba('3a3f47')
    return [(rounded(4.5, 2.0, 11.5, 14.0, 3.4), ink), (rounded(5.6, 3.1, 10.4, 12.9, 2.6), hex_rgba('eef1f5')),
            (rect(7.6, 2.5, 8.4, 7.0), ink), (rect(5.2, 6.6, 10.8, 7.4), ink)]


def row_item_app():
    ink = hex_rgba('27415e')
    return [(rounded(1.5, 2.5, 14.5, 13.5, 1.0), ink), (rect(2.5, 5.0, 13.5, 12.5), PAPER),
            (rect(3.5, 6.2, 8.5, 7.2), hex_rgba('2f6db5')), (rect(3.5, 8.4, 11.5, 9.4), hex_rgba('9aa7b6')),
            (rect(3.5, 10.4, 10.0, 11.4), hex_rgba('9aa7b6'))]


# Every size Windows may ask for at 100 % to 200 %, so no image is ever scaled up.
SMALL_SIZES = (16, 20, 24, 32)
TRAY_SIZES = (16, 20, 24, 32, 48)

# File name, designs, image sizes.
ICONS = [
    ('tray_idle.ico', tray_idle, TRAY_SIZES),
    ('tray_newmail.ico', tray_new_mail, TRAY_SIZES),
    ('tray_checking.ico', tray_checking, TRAY_SIZES),
    ('tray_error.ico', tray_error, TRAY_SIZES),
    ('menu_check.ico', menu_check, SMALL_SIZES),
    ('menu_recheck.ico', menu_recheck, SMALL_SIZES),
    ('menu_apps.ico', menu_apps, SMALL_SIZES),
    ('menu_settings.ico', menu_settings, SMALL_SIZES),
    ('menu_results.ico', menu_results, SMALL_SIZES),
    ('menu_erased.ico', menu_erased, SMALL_SIZES),
    ('menu_homepage.ico', menu_homepage, SMALL_SIZES),
    ('menu_version.ico', menu_version, SMALL_SIZES),
    ('menu_exit.ico', menu_exit, SMALL_SIZES),
    ('row_heading_mail.ico', row_heading_mail, SMALL_SIZES),
    ('row_heading_start.ico', row_heading_start, SMALL_SIZES),
    ('row_heading_other.ico', row_heading_other, SMALL_SIZES),
    ('row_item.ico', row_item, SMALL_SIZES),
    ('row_item_mouse.ico', row_item_mouse, SMALL_SIZES),
    ('row_item_app.ico', row_item_app, SMALL_SIZES),
]


# ---------------------------------------------------------------- file formats

def ico_image(pixels):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_ico(path, images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    payloads = []
    for pixels in images:
        data = ico_image(pixels)
        size = len(pixels)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        payloads.append(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(payloads))


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def preview(rendered, directory):
    """One sheet: each icon at 1x and 8x over light and dark backgrounds."""
    zoom, cell = 8, 16 * 8 + 8
    backgrounds = [(236, 236, 236), (100, 100, 100)]
    width = cell * len(rendered)
    rows = []
    for bg in backgrounds:
        for sz in (16, 32):
            height = 16 * zoom + 40 if sz == 16 else 32 * 4 + 40
            band = [[bg] * width for _ in range(height)]
            for i, images in enumerate(rendered):
                pixels = images.get(sz)
                if not pixels:
                    continue
                z = zoom if sz == 16 else 4
                for y in range(sz):
                    for x in range(sz):
                        r, g, b, a = pixels[y][x]
                        c = tuple((v * a + w * (255 - a)) // 255 for v, w in zip((r, g, b), bg))
                        for yy in range(z):
                            for xx in range(z):
                                band[y * z + yy][i * cell + x * z + xx] = c
                        band[y + sz * z + 8][i * cell + x] = c
            rows += band
    write_png(os.path.join(directory, 'icons_preview.png'), rows)


def main():
    preview_dir = None
    if len(sys.argv) == 3 and sys.argv[1] == '--preview':
        preview_dir = sys.argv[2]
    rendered = []
    for name, design, sizes in ICONS:
        images = {size: render(design(), size) for size in sizes}
        write_ico(os.path.join(HERE, name), [images[s] for s in sizes])
        rendered.append(images)
    if preview_dir:
        preview(rendered, preview_dir)


if __name__ == '__main__':
    main()
