"""What the application's picture scripts share: writing a picture as an 8-bit RGBA PNG file, and
smoothing a shape drawn in unit coordinates by averaging several samples a pixel.

The scripts that draw the committed pictures import this from here; it lives in the lowest of the
application's folders so that every one of them may use it."""

import struct
import zlib


def write_png(path, width, height, pixel):
    """Writes `path`; pixel(x, y) -> (r, g, b, a), components 0..255, rounded and clamped."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(max(0, min(255, int(round(c)))) for c in pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def supersampled(colour, width, height, samples):
    """pixel(x, y) for a picture of width × height: the average of samples × samples points of
    colour(u, v) (u, v in 0..1 across the picture, v downwards), weighted by their alpha so that
    transparent samples lend no colour to the edge. Straight alpha, in colour's own units."""

    def pixel(x, y):
        acc = [0.0, 0.0, 0.0, 0.0]
        for sy in range(samples):
            for sx in range(samples):
                c = colour((x + (sx + 0.5) / samples) / width, (y + (sy + 0.5) / samples) / height)
                for i in range(3):
                    acc[i] += c[i] * c[3]
                acc[3] += c[3]
        if acc[3] == 0:
            return (0, 0, 0, 0)
        return tuple(acc[i] / acc[3] for i in range(3)) + (acc[3] / (samples * samples),)

    return pixel
