"""Decodes a TIFF file with libtiff (through Pillow, which is told to hand every compression to
libtiff) and writes what it gets to stdout: one line "<mode> <width> <height>", then the raw
samples of that mode (Pillow's tobytes()). Bilevel pictures come as "L" (0 and 255) and palette
pictures as "RGB" (the colour map's high bytes), both as Pillow maps them. Exits non-zero when
libtiff cannot read the file. Run with Debian's /usr/bin/python3 (python3-pil)."""
import sys

from PIL import Image, TiffImagePlugin

TiffImagePlugin.READ_LIBTIFF = True

with Image.open(sys.argv[1]) as image:
    image.load()
    if image.mode == "1":
        image = image.convert("L")
    elif image.mode == "P":
        image = image.convert("RGB")
    out = sys.stdout.buffer
    out.write(("%s %d %d\n" % (image.mode, image.width, image.height)).encode())
    out.write(image.tobytes())
