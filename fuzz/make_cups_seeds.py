#!/usr/bin/env python3
"""Writes the seed corpus of the CUPS filter's fuzz targets into
fuzz/corpus/{raster_stream,ppd_settings,job_options}/, named by content.

Usage: fuzz/make_cups_seeds.py BUILD   (BUILD: a configured build tree, whose
data/ppd/ holds the PPDs the seeds of ppd_settings start from)

raster_stream inputs are seven control bytes (printable width and height in
600-dpi dots less one as two big-endian pairs, left and top margin in points,
resolution class)
and a raster stream; ppd_settings inputs two control bytes (the job's options,
collation) and a PPD; job_options inputs four control bytes (the first page's
NumCopies, big-endian), the copies argument, a line feed and the options.
"""
import hashlib
import os
import struct
import sys

HEADER_SIZE = 1796
HEADER_V1_SIZE = 420
# Offsets of the numeric fields of a page header.
FIELDS = {
    "HWResolution": 276, "ImagingBoundingBox": 284, "NumCopies": 340, "PageSize": 352,
    "cupsWidth": 372, "cupsHeight": 376, "cupsBitsPerColor": 384, "cupsBitsPerPixel": 388,
    "cupsBytesPerLine": 392, "cupsColorOrder": 396, "cupsColorSpace": 400,
    "cupsNumColors": 420,
}
CSPACE_RGB, CSPACE_SW = 1, 18


def header(width, height, dpi, gray=False, copies=1, big_endian=False, size=HEADER_SIZE,
           bytes_per_line=None):
    order = ">" if big_endian else "<"
    data = bytearray(HEADER_SIZE)
    channels = 1 if gray else 3

    def put(name, *values):
        for i, v in enumerate(values):
            struct.pack_into(order + "I", data, FIELDS[name] + 4 * i, v)

    put("HWResolution", dpi, dpi)
    put("PageSize", width * 72 // dpi, height * 72 // dpi)
    put("NumCopies", copies)
    put("cupsWidth", width)
    put("cupsHeight", height)
    put("cupsBitsPerColor", 8)
    put("cupsBitsPerPixel", 8 * channels)
    put("cupsBytesPerLine", bytes_per_line if bytes_per_line is not None else width * channels)
    put("cupsColorSpace", CSPACE_SW if gray else CSPACE_RGB)
    if size == HEADER_SIZE:
        put("cupsNumColors", channels)
    return bytes(data[:size])


def pixels(width, height, channels, seed):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            inside = (x // 8 + y // 8 + seed) % 3 == 0
            value = (x * 7 + y * 3 + seed) % 256 if inside else 255
            row += bytes([value] * channels)
        rows.append(bytes(row))
    return rows


def compressed(rows, channels):
    """Version 2 lines: each used once, literal runs of at most 128 pixels."""
    out = bytearray()
    for row in rows:
        out.append(0)
        for start in range(0, len(row), 128 * channels):
            run = row[start:start + 128 * channels]
            out.append(257 - len(run) // channels)
            out += run
    return bytes(out)


def raster_pages(pages, version=2, big_endian=False):
    sync = {1: b"RaSt", 2: b"RaS2", 3: b"RaS3"}[version]
    stream = bytearray(sync if big_endian else sync[::-1])
    for width, height, dpi, gray, seed in pages:
        channels = 1 if gray else 3
        size = HEADER_V1_SIZE if version == 1 else HEADER_SIZE
        stream += header(width, height, dpi, gray, big_endian=big_endian, size=size)
        rows = pixels(width, height, channels, seed)
        stream += compressed(rows, channels) if version == 2 else b"".join(rows)
    return bytes(stream)


def raster_seeds():
    # Printable area 240 x 160 dots at 600 dpi, no margins; then the class.
    area = bytes([0, 239, 0, 159, 0, 0])
    draft, fast = area + b"\x00", area + b"\x01"
    two = raster_pages([(60, 40, 150, False, 1), (60, 40, 150, True, 2)])
    seeds = [
        draft + two,
        draft + raster_pages([(60, 40, 150, False, 3)], 3),
        draft + raster_pages([(60, 40, 150, False, 4)], 2, big_endian=True),
        draft + raster_pages([(60, 40, 150, True, 5)], 1),
        fast + raster_pages([(120, 80, 300, False, 6)]),
        draft + two + bytes((i * 73 + 11) % 256 for i in range(600)),
        draft + two + raster_pages([(60, 40, 150, False, 7)])[4:904],
    ]
    bad = bytearray(raster_pages([(60, 40, 150, False, 8)]))
    struct.pack_into("<I", bad, 4 + FIELDS["cupsBytesPerLine"], 1000)
    seeds.append(draft + bytes(bad))
    # A raster larger than the printable area, shifted by its imaging box.
    shifted = bytearray(raster_pages([(90, 70, 150, False, 9)]))
    struct.pack_into("<IIII", shifted, 4 + FIELDS["ImagingBoundingBox"], 10, 5, 50, 40)
    seeds.append(bytes([0, 239, 0, 159, 3, 2, 0]) + bytes(shifted))
    return seeds


def ppd_seeds(build):
    seeds = []
    for model, control in (("qx121", b"\x00\x00"), ("qx121", b"\x02\x01"), ("qx105", b"\x03\x01"),
                           ("qx105", b"\x04\x00")):
        with open(os.path.join(build, "data", "ppd", model + ".ppd"), "rb") as f:
            seeds.append(control + f.read())
    small = b"""*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*QnModel: "QX101"
*cupsMaxCopies: 100000
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*ImageableArea A4: "16 14 587 827"
*PaperDimension A4: "595 842"
*QnSetting PageSize.A4: "PaperType=A4"
*OpenUI *QnBrightness: PickOne
*DefaultQnBrightness: 50
*QnBrightness 50/50: ""
*CloseUI: *QnBrightness
*QnSetting QnBrightness.50: "Brightness=50"
"""
    seeds.append(b"\x01\x00" + small)
    return seeds


def job_seeds():
    jobs = [
        (1, b"1\nPageSize=A4 QnQuality=Draft"),
        (0, b"3\ncollate media=na_letter_8.5x11in print-quality=5"),
        (100, b"100\nmultiple-document-handling=separate-documents-collated-copies"),
        (120, b"120\nInputSlot=Tray2 ColorModel=Gray QnBrightness=-35 QnColorEnhance=True"),
        (0x80000000, b"2147483647\nprint-color-mode=monochrome sides=two-sided-long-edge"),
        (1, b"9999\nPageSize=4x6.Borderless MediaType=QuarnelGlossy QnDocument=Custom"),
        (0, b"x3\nnoCollate=false QnMirror=True 'quoted value' a=\"b c\""),
    ]
    return [struct.pack(">I", copies) + text for copies, text in jobs]


def write(target, seeds):
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(directory, name), "wb") as f:
            f.write(seed)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write("raster_stream", raster_seeds())
    write("ppd_settings", ppd_seeds(sys.argv[1]))
    write("job_options", job_seeds())


if __name__ == "__main__":
    main()
