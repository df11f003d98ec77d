#!/usr/bin/env python3
"""Draws docs/rotation-geometry.svg, the picture of how RotateEffectRaw maps
pixels at a general angle (nearest sampling), using only the standard library.

The mapping is computed here as the plug-in computes it (single-precision
cosine, sine and corners, double-precision source points, truncation toward
zero). With --check TOOL it also turns the same small picture with the
rawtransform tool and fails unless the tool's pixels are the ones drawn.
With --verify FILE it writes nothing and fails unless FILE is the figure
drawn here and no text in it meets a sample dot or another text (the
figure is never written with one).

    python3 scripts/geometry-figure.py [--check build/linux-i686/rawtransform] [--verify docs/rotation-geometry.svg | OUT.svg]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT, ANGLE = 4, 3, 30.0
SCALE = 56          # drawing units per pixel
MARGIN = 40
COLOURS = ["#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#46c0c0",
           "#f032e6", "#9a9a2c", "#008080", "#9a6324", "#800000", "#000075"]
BACKGROUND = "#d8d8d8"


def single(value):
    """value rounded to the nearest single-precision float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def geometry(width, height, angle):
    turned = single(angle * 6.283185307179586)
    radians = single(turned / single(360.0))
    cos_a, sin_a = single(math.cos(radians)), single(math.sin(radians))
    w, h = single(width), single(height)
    xs = [0.0, single(w * cos_a), single(single(-height) * sin_a),
          single(single(w * cos_a) - single(h * sin_a))]
    ys = [0.0, single(w * sin_a), single(h * cos_a),
          single(single(w * sin_a) + single(h * cos_a))]
    min_x, min_y = min(xs), min(ys)
    size = (int((max(xs) - min_x) + 1.0), int((max(ys) - min_y) + 1.0))
    return cos_a, sin_a, min_x, min_y, size


def source_point(g, column, row):
    cos_a, sin_a, min_x, min_y, _ = g
    plane_x, plane_y = column + min_x, row + min_y
    return sin_a * plane_y + cos_a * plane_x, cos_a * plane_y - sin_a * plane_x


def nearest_index(g, column, row):
    """The source pixel index a destination pixel takes, or None (background)."""
    x, y = source_point(g, column, row)
    sx, sy = int(x), int(y)           # truncation toward zero, as the plug-in does
    if 0 <= sx < WIDTH and 0 <= sy < HEIGHT:
        return sy * WIDTH + sx
    return None


def to_destination(g, x, y):
    """A point of the source plane in destination pixel units."""
    cos_a, sin_a, min_x, min_y, _ = g
    return x * cos_a - y * sin_a - min_x, x * sin_a + y * cos_a - min_y


FONT_SIZE = 13
LABEL_BASELINE = 4   # a label's baseline below the point it marks, so that it looks centred there


LABEL_OUTLINE = 3    # the white stroke drawn under a label


def label_box(text, x, y, anchor, font_size=FONT_SIZE, baseline=LABEL_BASELINE, outline=LABEL_OUTLINE):
    """The box a bold sans-serif text at (x, y + baseline) covers, with its
    outline: a generous 0.62 em per character, 0.8 em above the baseline and
    0.3 em below, and half the outline's stroke all round."""
    width = 0.62 * font_size * len(text)
    left = x - width / 2 if anchor == "middle" else x - width if anchor == "end" else x
    top, bottom = y + baseline - 0.8 * font_size, y + baseline + 0.3 * font_size
    return (left - outline / 2, top - outline / 2, left + width + outline / 2, bottom + outline / 2)


def box_meets_circle(box, circle):
    left, top, right, bottom = box
    cx, cy, r = circle
    nx, ny = min(max(cx, left), right), min(max(cy, top), bottom)
    return (nx - cx) ** 2 + (ny - cy) ** 2 < (r + 1) ** 2


def boxes_meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def place_label(text, x, y, dots, placed):
    """The point nearest (x, y), within a third of a pixel of it, where the
    label meets no dot and no label placed before."""
    step, reach = 2, SCALE / 3
    candidates = sorted(((dx * step, dy * step) for dx in range(-int(reach / step), int(reach / step) + 1)
                         for dy in range(-int(reach / step), int(reach / step) + 1)),
                        key=lambda d: (d[0] ** 2 + d[1] ** 2, d))
    for dx, dy in candidates:
        box = label_box(text, x + dx, y + dy, "middle")
        if not any(box_meets_circle(box, dot) for dot in dots) and not any(boxes_meet(box, p) for p in placed):
            return x + dx, y + dy
    raise SystemExit(f"geometry-figure: no room for the label {text} near ({x:.1f}, {y:.1f})")


def overlaps(svg):
    """Every text of the figure that meets a dot or another text, as lines."""
    import xml.etree.ElementTree as ElementTree
    root = ElementTree.fromstring(svg)
    ns = "{http://www.w3.org/2000/svg}"
    circles = [(float(c.get("cx")), float(c.get("cy")), float(c.get("r"))) for c in root.iter(ns + "circle")]
    texts = [(t.text, label_box(t.text, float(t.get("x")), float(t.get("y")), t.get("text-anchor", "start"),
                                float(t.get("font-size", FONT_SIZE)), 0, float(t.get("stroke-width", 0))))
             for t in root.iter(ns + "text")]
    problems = []
    for i, (text, box) in enumerate(texts):
        problems += [f"the text '{text}' meets the dot at ({c[0]:g}, {c[1]:g})" for c in circles
                     if box_meets_circle(box, c)]
        problems += [f"the text '{text}' meets the text '{other}'" for other, other_box in texts[i + 1:]
                     if boxes_meet(box, other_box)]
    return problems


def svg_figure(g):
    dst_w, dst_h = g[4]
    out = []
    panel_w = dst_w * SCALE
    # Room for the dashed outline, which reaches a pixel beyond the source.
    band = [to_destination(g, x, y) for x, y in [(-1, -1), (WIDTH, -1), (WIDTH, HEIGHT), (-1, HEIGHT)]]
    left = max(0.0, -min(x for x, _ in band)) * SCALE
    top = max(0.0, -min(y for _, y in band)) * SCALE
    right = max(0.0, max(x for x, _ in band) - dst_w) * SCALE
    bottom_room = max(0.0, max(y for _, y in band) - dst_h) * SCALE
    total_w = int(MARGIN * 3 + left + panel_w + right + 380)
    total_h = int(MARGIN * 2 + 30 + top + dst_h * SCALE + bottom_room + 70)
    out.append(f'<svg xmlns="http://www.w3.org/2000/svg" width="{total_w}" height="{total_h}" '
               f'viewBox="0 0 {total_w} {total_h}" font-family="sans-serif" font-size="13">')
    out.append(f'<rect width="{total_w}" height="{total_h}" fill="white"/>')
    ox, oy = MARGIN + left, MARGIN + 30 + top
    out.append(f'<text x="{MARGIN}" y="{MARGIN}" font-weight="bold">{WIDTH} x {HEIGHT} source turned by '
               f'{ANGLE:g} degrees: the {dst_w} x {dst_h} destination, nearest sampling</text>')

    def point(x, y):
        dx, dy = to_destination(g, x, y)
        return f"{ox + dx * SCALE:.2f},{oy + dy * SCALE:.2f}"

    # Destination pixels, each in the colour of the source pixel it takes.
    for row in range(dst_h):
        for column in range(dst_w):
            index = nearest_index(g, column, row)
            fill = BACKGROUND if index is None else COLOURS[index % len(COLOURS)]
            out.append(f'<rect x="{ox + column * SCALE}" y="{oy + row * SCALE}" width="{SCALE}" '
                       f'height="{SCALE}" fill="{fill}" fill-opacity="0.55" stroke="#777" stroke-width="1"/>')
    # The turned source pixel grid and its outline.
    for x in range(1, WIDTH):
        out.append(f'<polyline points="{point(x, 0)} {point(x, HEIGHT)}" stroke="#333" stroke-width="0.8" fill="none"/>')
    for y in range(1, HEIGHT):
        out.append(f'<polyline points="{point(0, y)} {point(WIDTH, y)}" stroke="#333" stroke-width="0.8" fill="none"/>')
    corners = " ".join(point(x, y) for x, y in [(0, 0), (WIDTH, 0), (WIDTH, HEIGHT), (0, HEIGHT)])
    out.append(f'<polygon points="{corners}" stroke="black" stroke-width="2.5" fill="none"/>')
    # What truncation takes from the source: (-1, W) x (-1, H).
    band = " ".join(point(x, y) for x, y in [(-1, -1), (WIDTH, -1), (WIDTH, HEIGHT), (-1, HEIGHT)])
    out.append(f'<polygon points="{band}" stroke="black" stroke-width="1.5" stroke-dasharray="6,4" fill="none"/>')
    # Sample points: RawTransform's at pixel corners, the centres other tools use.
    dots = []
    for row in range(dst_h):
        for column in range(dst_w):
            cx, cy = ox + column * SCALE, oy + row * SCALE
            dots += [(cx, cy, 4.0), (cx + SCALE / 2, cy + SCALE / 2, 3.5)]
            out.append(f'<circle cx="{cx}" cy="{cy}" r="4" fill="black"/>')
            out.append(f'<circle cx="{cx + SCALE / 2}" cy="{cy + SCALE / 2}" r="3.5" fill="white" stroke="black"/>')
    # Source pixels by index, near their turned centres, where no dot is.
    placed = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            text = f"{x},{y}"
            dx, dy = to_destination(g, x + 0.5, y + 0.5)
            lx, ly = place_label(text, ox + dx * SCALE, oy + dy * SCALE, dots, placed)
            placed.append(label_box(text, lx, ly, "middle"))
            out.append(f'<text x="{lx:.1f}" y="{ly + LABEL_BASELINE:.1f}" text-anchor="middle" '
                       f'font-weight="bold" fill="{COLOURS[(y * WIDTH + x) % len(COLOURS)]}" stroke="white" '
                       f'stroke-width="{LABEL_OUTLINE}" paint-order="stroke">{text}</text>')
    # Legend.
    lx, ly = ox + panel_w + right + MARGIN, oy + 10
    legend = [
        ('<circle cx="{x}" cy="{y}" r="4" fill="black"/>',
         "where RawTransform samples: the top-left corner", "of each destination pixel"),
        ('<circle cx="{x}" cy="{y}" r="3.5" fill="white" stroke="black"/>',
         "where OpenCV and ImageMagick sample:", "the centre (half a pixel further)"),
        ('<line x1="{x0}" y1="{y}" x2="{x1}" y2="{y}" stroke="black" stroke-width="2.5"/>',
         "the turned source, corner (0, 0) to (W, H)", ""),
        ('<line x1="{x0}" y1="{y}" x2="{x1}" y2="{y}" stroke="black" stroke-width="1.5" stroke-dasharray="6,4"/>',
         "what nearest sampling takes from the source:", "(-1, W) x (-1, H), as truncation maps (-1, 1) to 0"),
        ('<rect x="{x0}" y="{ym}" width="16" height="12" fill="' + BACKGROUND + '" stroke="#777"/>',
         "background: the corner lies outside", ""),
        ('<text x="{x}" y="{yt}" text-anchor="middle" font-weight="bold" fill="#e6194b">0,0</text>',
         "a source pixel (column, row) and its colour;", "cells take the colour of the pixel they sample"),
    ]
    for i, (mark, line1, line2) in enumerate(legend):
        y = ly + i * 48
        out.append(mark.format(x=lx + 8, y=y, x0=lx, x1=lx + 18, ym=y - 6, yt=y + 4))
        out.append(f'<text x="{lx + 30}" y="{y + 4}">{line1}</text>')
        if line2:
            out.append(f'<text x="{lx + 30}" y="{y + 20}">{line2}</text>')
    bottom = oy + dst_h * SCALE + bottom_room + 30
    out.append(f'<text x="{MARGIN}" y="{bottom}">Size: the extent plus one, truncated: '
               f'{WIDTH} cos 30 + {HEIGHT} sin 30 + 1 = 5.96 gives {dst_w}; '
               f'{WIDTH} sin 30 + {HEIGHT} cos 30 + 1 = 5.60 gives {dst_h}.</text>')
    out.append(f'<text x="{MARGIN}" y="{bottom + 20}">Row 0 and column 0 come out twice as wide as the others '
               f'along the turned top and left edges.</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_grey_png(path, width, height, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
                + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def read_grey_png(path):
    """Width, height and samples of an 8-bit grey, non-interlaced PNG."""
    data = open(path, "rb").read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 0 or interlace != 0:
        raise SystemExit(f"{path}: expected 8-bit grey, got depth {depth} colour type {colour}")
    raw, rows, previous = zlib.decompress(idat), [], bytes(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            a = row[x - 1] if x else 0
            b, c = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = rows[-1]
    return width, height, b"".join(rows)


def check_with_tool(tool, g):
    """Turns the figure's source with the tool; its pixels must be the drawn ones."""
    dst_w, dst_h = g[4]
    with tempfile.TemporaryDirectory() as work:
        source, turned = os.path.join(work, "source.png"), os.path.join(work, "turned.png")
        write_grey_png(source, WIDTH, HEIGHT, [10 * (i + 1) for i in range(WIDTH * HEIGHT)])
        subprocess.run([tool, "rotate", "--angle", f"{ANGLE:g}", "--background", "#000000", source, turned],
                       check=True)
        width, height, samples = read_grey_png(turned)
    if (width, height) != (dst_w, dst_h):
        raise SystemExit(f"the tool made {width} x {height}, the figure {dst_w} x {dst_h}")
    for row in range(dst_h):
        for column in range(dst_w):
            index = nearest_index(g, column, row)
            want = 0 if index is None else 10 * (index + 1)
            if samples[row * width + column] != want:
                raise SystemExit(f"pixel ({column}, {row}): the tool wrote {samples[row * width + column]}, "
                                 f"the figure shows {want}")
    print(f"geometry-figure: {tool} gives the {dst_w} x {dst_h} pixels drawn")


def verify(path, figure):
    """The figure at `path` must be the one drawn here, with no text on a dot."""
    problems = overlaps(open(path).read())
    if open(path).read() != figure:
        problems.append("it is not the figure this script draws: run scripts/geometry-figure.py")
    if problems:
        raise SystemExit(f"geometry-figure: {path}:\n  " + "\n  ".join(problems))
    print(f"geometry-figure: {path} is the figure drawn, no text on a dot or another text")


def main(argv):
    tool, verified = None, None
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "rotation-geometry.svg")
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--check" and args:
            tool = args.pop(0)
        elif arg == "--verify" and args:
            verified = args.pop(0)
        else:
            out = arg
    g = geometry(WIDTH, HEIGHT, ANGLE)
    if tool:
        check_with_tool(tool, g)
    figure = svg_figure(g)
    if verified:
        verify(verified, figure)
        return
    problems = overlaps(figure)
    if problems:
        raise SystemExit("geometry-figure: " + "; ".join(problems))
    with open(out, "w") as f:
        f.write(figure)
    print(f"geometry-figure: wrote {os.path.normpath(out)}")


if __name__ == "__main__":
    main(sys.argv[1:])
