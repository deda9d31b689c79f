#!/usr/bin/env python3
# make_pictures.py -- rebuilds the menu test pictures: 8-bit bottom-up BMP files whose pixel
# indexes the tests check (the palette is all black; the program never reads it).
import struct

def bmp(name, rows):
    h, w = len(rows), len(rows[0])
    stride = (w + 3) & ~3
    pix = b''.join(bytes(r) + b'\0' * (stride - w) for r in reversed(rows))
    head = b'BM' + struct.pack('<IHHI', 1078 + len(pix), 0, 0, 1078)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(pix), 0, 0, 0, 0)
    with open(name, 'wb') as f:
        f.write(head + info + b'\0' * 1024 + pix)

# Track cap: 5 x 7, columns 10-14 (the last column makes the middle of the track).
bmp('cap.bmp', [[10, 11, 12, 13, 14]] * 7)
# Knob: 6 x 11 of colour 9 with a transparent (0) left and right column.
bmp('knob.bmp', [[0, 9, 9, 9, 9, 0]] * 11)
# Switch pictures: 16 x 8, colour 2 for on, colour 4 for off.
bmp('on.bmp', [[2] * 16] * 8)
bmp('off.bmp', [[4] * 16] * 8)
