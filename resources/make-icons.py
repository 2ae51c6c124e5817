#!/usr/bin/env python3
"""Draws DEVOdid's icons and its drag pointer and writes them as PNG files.

    python3 resources/make-icons.py [output folder, default: the folder of this script]

Writes icons/100.png ... icons/700.png (32 x 32, one per kind of window), pointers/10000.png
(32 x 32, hot spot in the middle), and for the desktop the application icon at every size icon
themes look for, icons/app/devodid-16.png ... icons/app/devodid-256.png, and as
icons/app/devodid.svg. Standard library only, so the files can be rebuilt anywhere.

Every shape is drawn in a 32 x 32 design grid, y downwards. The pictures are sampled several
times per pixel in each direction with hard edges and then averaged down: that gives smooth
edges without a drawing library. The SVG holds the same shapes as vector elements, so the
scalable icon and the pictures can not drift apart.
"""
import array
import math
import os
import struct
import sys
import zlib

SAMPLES = 8  # sub-samples per pixel along each axis, at 32 x 32 and below
# The sizes of the application icon that icon themes look for (hicolor/<n>x<n>/apps).
APPLICATION_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def hex_colour(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


class Shapes:
    """The shapes the icons are made of, in design units of a 32 x 32 grid. A subclass draws
    the primitives: rect, rounded_rect, ellipse, polygon, line and polyline."""

    def framed_rounded_rect(self, x0, y0, x1, y1, radius, edge, colour, width=1.0):
        self.rounded_rect(x0, y0, x1, y1, radius, edge)
        self.rounded_rect(x0 + width, y0 + width, x1 - width, y1 - width,
                          max(0.0, radius - width), colour)

    def diamond(self, cx, cy, r, colour):
        self.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], colour)

    def pixel_text(self, x, y, text, cell, colour):
        """Draws digits of a 3 x 5 pixel font, each font pixel cell design units square."""
        for ch in text:
            rows = DIGITS[ch]
            for j, bits in enumerate(rows):
                for i, bit in enumerate(bits):
                    if bit == "#":
                        self.rect(x + i * cell, y + j * cell, x + (i + 1) * cell,
                                  y + (j + 1) * cell, colour)
            x += (len(rows[0]) + 1) * cell


class Canvas(Shapes):
    """An RGBA picture of size x size pixels."""

    def __init__(self, size):
        self.size = size
        # Fewer samples for the large sizes: their pixels are small against the shapes already,
        # and the picture stays quick to draw.
        self.samples = SAMPLES if size <= 32 else max(4, SAMPLES * 32 // size)
        self.res = size * self.samples
        self.unit = self.res / 32.0  # samples per design unit
        # Premultiplied RGBA, four floats per sample.
        self.px = array.array("d", bytes(8 * 4 * self.res * self.res))

    def fill(self, inside, box, colour):
        """Paints colour over every sample whose centre (in design units) satisfies inside."""
        r, g, b, a = (c / 255.0 for c in colour)
        k = 1.0 - a  # premultiplied "over"
        x0, y0, x1, y1 = box
        sx0 = max(0, int(math.floor(x0 * self.unit)))
        sy0 = max(0, int(math.floor(y0 * self.unit)))
        sx1 = min(self.res, int(math.ceil(x1 * self.unit)) + 1)
        sy1 = min(self.res, int(math.ceil(y1 * self.unit)) + 1)
        px = self.px
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / self.unit
            row = sy * self.res
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / self.unit
                if inside(x, y):
                    i = (row + sx) * 4
                    px[i] = r * a + px[i] * k
                    px[i + 1] = g * a + px[i + 1] * k
                    px[i + 2] = b * a + px[i + 2] * k
                    px[i + 3] = a + px[i + 3] * k

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, (x0, y0, x1, y1), colour)

    def rounded_rect(self, x0, y0, x1, y1, radius, colour):
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

        self.fill(inside, (x0, y0, x1, y1), colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
                  (cx - rx, cy - ry, cx + rx, cy + ry), colour)

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        self.fill(inside, (min(xs), min(ys), max(xs), max(ys)), colour)

    def line(self, x0, y0, x1, y1, width, colour):
        """A segment with round ends."""
        self.polyline([(x0, y0), (x1, y1)], width, colour)

    def polyline(self, points, width, colour):
        """Round-jointed path, painted once so that a translucent colour stays even."""
        h = width / 2.0
        segs = list(zip(points, points[1:]))

        def near(x, y):
            for (ax, ay), (bx, by) in segs:
                dx, dy = bx - ax, by - ay
                length2 = dx * dx + dy * dy or 1e-12
                t = min(1.0, max(0.0, ((x - ax) * dx + (y - ay) * dy) / length2))
                ex, ey = x - (ax + t * dx), y - (ay + t * dy)
                if ex * ex + ey * ey <= h * h:
                    return True
            return False

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.fill(near, (min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h), colour)

    def rgba_rows(self):
        """Averages the samples down to pixels: rows of straight (not premultiplied) RGBA bytes."""
        s = self.samples
        n = s * s
        px = self.px
        out = []
        for py in range(self.size):
            row = bytearray()
            for pxl in range(self.size):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(py * s, (py + 1) * s):
                    base = (sy * self.res + pxl * s) * 4
                    for i in range(base, base + 4 * s, 4):
                        acc[0] += px[i]
                        acc[1] += px[i + 1]
                        acc[2] += px[i + 2]
                        acc[3] += px[i + 3]
                a = acc[3] / n
                if a <= 0.0:
                    row += bytes(4)
                    continue
                row += bytes([min(255, round(acc[0] / n / a * 255)),
                              min(255, round(acc[1] / n / a * 255)),
                              min(255, round(acc[2] / n / a * 255)),
                              min(255, round(a * 255))])
            out.append(bytes(row))
        return out


def number(v):
    """A coordinate as the SVG writes it: at most three decimals, no trailing zeros."""
    text = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


class SvgCanvas(Shapes):
    """The same shapes as SVG elements in a 32 x 32 view box."""

    def __init__(self):
        self.elements = []

    @staticmethod
    def paint(colour, attribute="fill"):
        r, g, b, a = colour
        text = '%s="#%02x%02x%02x"' % (attribute, r, g, b)
        if a != 255:
            text += ' %s-opacity="%s"' % (attribute, number(a / 255.0))
        return text

    def rect(self, x0, y0, x1, y1, colour):
        self.rounded_rect(x0, y0, x1, y1, 0, colour)

    def rounded_rect(self, x0, y0, x1, y1, radius, colour):
        corner = ' rx="%s"' % number(radius) if radius > 0 else ""
        self.elements.append('<rect x="%s" y="%s" width="%s" height="%s"%s %s/>' % (
            number(x0), number(y0), number(x1 - x0), number(y1 - y0), corner,
            self.paint(colour)))

    def ellipse(self, cx, cy, rx, ry, colour):
        self.elements.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" %s/>' % (
            number(cx), number(cy), number(rx), number(ry), self.paint(colour)))

    @staticmethod
    def points(points):
        return " ".join("%s,%s" % (number(x), number(y)) for x, y in points)

    def polygon(self, points, colour):
        self.elements.append('<polygon points="%s" %s/>' % (self.points(points),
                                                            self.paint(colour)))

    def line(self, x0, y0, x1, y1, width, colour):
        self.polyline([(x0, y0), (x1, y1)], width, colour)

    def polyline(self, points, width, colour):
        self.elements.append(
            '<polyline points="%s" fill="none" %s stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (self.points(points), self.paint(colour, "stroke"),
                                           number(width)))

    def text(self):
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
                'viewBox="0 0 32 32">\n' + "".join("  %s\n" % e for e in self.elements) +
                "</svg>\n")


DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"],
    "3": ["###", "..#", ".##", "..#", "###"],
    "9": ["###", "#.#", "###", "..#", "###"],
    ".": [".", ".", ".", ".", "#"],
}


def write_png(path, canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())
    header = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


# The display colours of the calculator itself: yellow on dark green.
DISPLAY_GREEN = hex_colour("#0b6b23")
DISPLAY_YELLOW = hex_colour("#ffe81a")
OUTLINE = hex_colour("#2b2f36")
WHITE = hex_colour("#ffffff")
PAPER = hex_colour("#fbfaf4")
INK = hex_colour("#4a4f57")


def sine_points(x0, x1, cy, amplitude, periods, steps=48):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        pts.append((x0 + (x1 - x0) * t, cy - amplitude * math.sin(t * periods * 2 * math.pi)))
    return pts


def draw_calculator(c, display):
    """A desk calculator: body, display at the top, four rows of keys."""
    c.framed_rounded_rect(3, 1, 29, 31, 3, OUTLINE, hex_colour("#536079"))
    c.framed_rounded_rect(5, 3, 27, 11, 1, hex_colour("#1c2420"), DISPLAY_GREEN)
    display(c)
    light = hex_colour("#e6e9ee")
    accent = hex_colour("#e0803a")
    for row in range(4):
        y = 13 + row * 4
        for col in range(4):
            x = 5 + col * 6
            colour = accent if col == 3 else light
            c.rounded_rect(x, y, x + 4, y + 3, 0.6, colour)


def icon_keypad(c):
    draw_calculator(c, lambda c: c.pixel_text(14, 5, "19.", 1, DISPLAY_YELLOW))


def icon_application(c):
    def display(c):
        c.line(7, 7, 25, 7, 0.5, hex_colour("#ffe81a", 150))
        c.line(16, 4.3, 16, 9.7, 0.5, hex_colour("#ffe81a", 150))
        c.polyline(sine_points(7, 25, 7, 2.4, 1.0), 1.1, DISPLAY_YELLOW)

    draw_calculator(c, display)


def icon_tape(c):
    """A roll of paper with the strip hanging down, numbers on it."""
    edge = hex_colour("#8c8a80")
    # The strip, with a torn lower edge.
    torn = [(9, 8), (23, 8), (23, 27)]
    x = 23.0
    down = True
    while x > 9.0:
        x = max(9.0, x - 1.75)
        torn.append((x, 29.0 if down else 27.0))
        down = not down
    torn.append((9, 27))
    c.polygon([(p[0] - 0.8, p[1]) if p[0] <= 9 else (p[0] + 0.8, p[1]) if p[0] >= 23 else
               (p[0], p[1] + 0.9) for p in torn], edge)
    c.polygon(torn, PAPER)
    # Lines of figures, right-aligned as on a desk calculator's strip.
    for y, x0 in ((12, 15), (15, 13), (18, 16)):
        c.rect(x0, y, 21, y + 1.2, INK)
    c.rect(11, 21, 12.6, 22.2, hex_colour("#c0392b"))  # the "=" of the result line
    c.rect(11, 22.8, 12.6, 24.0, hex_colour("#c0392b"))
    c.rect(14, 21.4, 21, 23.6, hex_colour("#1f3f8f"))
    # The roll on top: a cylinder lying across, its end showing the wound paper.
    c.rounded_rect(4, 1, 28, 10, 4.5, edge)
    c.rounded_rect(5, 2, 27, 9, 3.5, hex_colour("#e4e2d8"))
    c.rect(7, 3, 25, 4.5, WHITE)
    c.rect(7, 7, 25, 8, hex_colour("#cfccbf"))
    c.ellipse(24.5, 5.5, 2.4, 3.4, edge)
    c.ellipse(24.5, 5.5, 1.6, 2.6, hex_colour("#f4f2ea"))
    c.ellipse(24.5, 5.5, 0.7, 1.1, edge)


def icon_memory(c):
    """A panel of four registers: a button beside a field holding a value."""
    c.framed_rounded_rect(1, 1, 31, 31, 2, hex_colour("#6d737c"), hex_colour("#d4d7dc"))
    for i, width in enumerate((8, 5, 10, 6)):
        y = 3 + i * 7
        c.framed_rounded_rect(3, y, 11, y + 5, 0.8, hex_colour("#1d3558"), hex_colour("#3d6db5"))
        c.rect(5, y + 2, 8, y + 3, WHITE)  # the arrow of "Reg n ->"
        c.polygon([(8, y + 1), (9.6, y + 2.5), (8, y + 4)], WHITE)
        c.rect(13, y, 29, y + 5, hex_colour("#353a42"))
        c.rect(14, y + 1, 28, y + 4, WHITE)
        c.rect(27 - width, y + 2, 27, y + 3, INK)


def draw_graph(c, x0, y0, x1, y1, radius):
    c.framed_rounded_rect(x0, y0, x1, y1, radius, hex_colour("#083d15"), DISPLAY_GREEN)
    # Axes one pixel wide on pixel centres, so that they stay sharp.
    cx, cy = math.floor((x0 + x1) / 2.0) + 0.5, math.floor((y0 + y1) / 2.0) + 0.5
    axis = hex_colour("#e8dc6a")
    c.rect(x0 + 3, cy - 0.5, x1 - 3, cy + 0.5, axis)
    c.rect(cx - 0.5, y0 + 3, cx + 0.5, y1 - 3, axis)
    for dx, dy in ((0, -1), (1, 0), (0, 1), (-1, 0)):
        c.diamond(cx + dx * ((x1 - x0) / 2.0 - 3), cy + dy * ((y1 - y0) / 2.0 - 3), 1.4, axis)
    c.polyline(sine_points(x0 + 3.5, x1 - 3.5, cy, (y1 - y0) / 2.0 - 6.5, 1.0), 1.6,
               DISPLAY_YELLOW)


def icon_graph(c):
    draw_graph(c, 2, 3, 30, 29, 2.5)


def icon_directory(c):
    """A folder with program listings in it."""
    back = hex_colour("#c98d24")
    front = hex_colour("#f4c557")
    edge = hex_colour("#8a5e12")
    c.rounded_rect(2, 5, 14, 11, 1.5, edge)
    c.rounded_rect(3, 6, 13, 10, 0.8, back)
    c.framed_rounded_rect(2, 8, 30, 28, 1.5, edge, back)
    c.rect(6, 10, 27, 22, hex_colour("#9a9a9a"))
    c.rect(6.8, 10.8, 26.2, 22, PAPER)
    for y in (12.5, 15):
        c.rect(9, y, 24, y + 1, INK)
    c.polygon([(1.5, 16), (30.5, 16), (29.2, 28.3), (2.8, 28.3)], edge)
    c.polygon([(2.5, 17), (29.5, 17), (28.3, 27.3), (3.7, 27.3)], front)
    c.rect(5, 19, 27, 19.8, hex_colour("#fbe3a0"))


def icon_editor(c):
    """A page of program text with a pencil."""
    edge = hex_colour("#7b7f86")
    fold = [(5, 2), (19, 2), (25, 8), (25, 30), (5, 30)]
    c.polygon([(4, 1), (19.4, 1), (26, 7.6), (26, 31), (4, 31)], edge)
    c.polygon(fold, PAPER)
    c.polygon([(19, 2), (19, 8), (25, 8)], hex_colour("#d9dadf"))
    for y, x1 in ((11, 20), (14, 16), (17, 21), (20, 14), (23, 18)):
        c.rect(8, y, x1, y + 1.1, INK)
    # The pencil, from its point at the lower left up to the eraser.
    tip = (15.0, 28.0)
    end = (29.0, 11.0)
    ux, uy = end[0] - tip[0], end[1] - tip[1]
    length = math.hypot(ux, uy)
    ux, uy = ux / length, uy / length
    nx, ny = -uy, ux
    half = 2.2

    def at(t, s):
        return (tip[0] + ux * t + nx * s, tip[1] + uy * t + ny * s)

    outline = hex_colour("#3a3024")
    c.polygon([at(-0.6, 0), at(4.6, half + 0.8), at(length + 0.8, half + 0.8),
               at(length + 0.8, -half - 0.8), at(4.6, -half - 0.8)], outline)
    c.polygon([at(0, 0), at(4.6, half), at(4.6, -half)], hex_colour("#edc9a0"))
    c.polygon([at(0, 0), at(1.6, half * 0.35), at(1.6, -half * 0.35)], hex_colour("#333333"))
    c.polygon([at(4.6, half), at(length - 3.2, half), at(length - 3.2, -half), at(4.6, -half)],
              hex_colour("#f2b81f"))
    c.polygon([at(4.6, half * 0.2), at(length - 3.2, half * 0.2), at(length - 3.2, -half * 0.2),
               at(4.6, -half * 0.2)], hex_colour("#f8d45c"))
    c.polygon([at(length - 3.2, half), at(length - 2.2, half), at(length - 2.2, -half),
               at(length - 3.2, -half)], hex_colour("#a8acb3"))
    c.polygon([at(length - 2.2, half), at(length, half), at(length, -half),
               at(length - 2.2, -half)], hex_colour("#e88a9a"))


def icon_run(c):
    """A play button."""
    c.ellipse(16, 16, 14.5, 14.5, hex_colour("#17602c"))
    c.ellipse(16, 16, 13.3, 13.3, hex_colour("#2fa14f"))
    c.ellipse(16, 13, 10, 7, hex_colour("#ffffff", 40))
    c.polygon([(12, 8.5), (24.5, 16), (12, 23.5)], WHITE)


def pointer_drag(c):
    """The pointer shown while a graph is dragged out: small axes and a curve, white-edged so it
    shows on any background. The axes cross on pixel (16, 16), the hot spot."""
    halo = hex_colour("#ffffff")
    black = hex_colour("#000000")
    o = 16.5  # the centre of pixel (16, 16)
    curve = sine_points(o - 8, o + 8, o, 5, 1.0, 32)
    ends = [(o + dx * 10, o + dy * 10) for dx, dy in ((0, -1), (1, 0), (0, 1), (-1, 0))]
    c.rect(o - 11.5, o - 1.5, o + 11.5, o + 1.5, halo)
    c.rect(o - 1.5, o - 11.5, o + 1.5, o + 11.5, halo)
    c.polyline(curve, 4.2, halo)
    for x, y in ends:
        c.diamond(x, y, 2.8, halo)
    c.rect(o - 10.5, o - 0.5, o + 10.5, o + 0.5, black)
    c.rect(o - 0.5, o - 10.5, o + 0.5, o + 10.5, black)
    for x, y in ends:
        c.diamond(x, y, 1.6, black)
    c.polyline(curve, 1.9, hex_colour("#0b5e1f"))


IMAGES = [
    ("icons/100.png", 32, icon_keypad),
    ("icons/200.png", 32, icon_tape),
    ("icons/300.png", 32, icon_memory),
    ("icons/400.png", 32, icon_graph),
    ("icons/500.png", 32, icon_directory),
    ("icons/600.png", 32, icon_editor),
    ("icons/700.png", 32, icon_run),
    ("pointers/10000.png", 32, pointer_drag),
] + [("icons/app/devodid-%d.png" % size, size, icon_application)
     for size in APPLICATION_ICON_SIZES]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, size, draw in IMAGES:
        canvas = Canvas(size)
        draw(canvas)
        write_png(os.path.join(out, name), canvas)
        print("wrote", name)
    svg = SvgCanvas()
    icon_application(svg)
    with open(os.path.join(out, "icons/app/devodid.svg"), "w", encoding="utf-8") as f:
        f.write(svg.text())
    print("wrote icons/app/devodid.svg")


if __name__ == "__main__":
    main()
