#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Usage: fuzz/make_seeds.py BUILD_DIR
The seeds are valid inputs of every kind each reader takes: pages of the
printable size and of others, several pages, copies, the model files of
data/, profiles made by mkprofile and printer streams made by inkfilter.
New inputs found by fuzzing that are worth keeping are added to the corpus
by hand (the files named by a hash: the minimized corpora of long runs, and
inputs that once found a fault); this script only makes the named seeds.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def resolutions(build):
    """The RResolution values in their order, from the function list the build made."""
    with open(os.path.join(build, "data", "qnqx121func")) as f:
        for line in f:
            if line.startswith("RResolution={"):
                return line.strip()[len("RResolution={"):-1].split(",")
    raise SystemExit("no RResolution line in the function list of " + build)


def divisor(resolution):
    """How inkfilter scales the paper information's 600-dpi sizes at a resolution index."""
    return 4 if resolution == 0 else 2 if resolution == 1 else 1


def control(resolution=2, mono=False, dither=False, copies=0, collate=False,
            paper=0, mirror=False, width600=64, height600=48, media=0,
            document=0, max_size=(2400, 4000)):
    """The 24 control bytes of the page_stream and job targets."""
    b = [media, resolution, 1, 1 if mirror else 0, paper, 0, 0, copies,
         0 if mono else 1, 1 if collate else 0, document, 0, 1 if dither else 0,
         0, 0, 50, 50, 50, 50, 50]
    w = (width600 - 1) % max_size[0]
    h = (height600 - 1) % max_size[1]
    b += [w >> 8, w & 255, h >> 8, h & 255]
    return bytes(b)


def ppm(width, height, fill=None, maxval=255, comment=False):
    header = b"P6\n"
    if comment:
        header = b"P6 #a comment\n"
    header += b"%d %d\n%d\n" % (width, height, maxval)
    size = width * height * 3 * (2 if maxval > 255 else 1)
    if fill is None:  # colour bars across, a grey ramp down
        line = bytes(((x // 4) * 60 + c * 85) & 255 for x in range(width) for c in range(3))
        body = b"".join(bytes(min(255, v + y * 4) for v in line) for y in range(height))
        body = body * (2 if maxval > 255 else 1)
    else:
        body = bytes([fill]) * size
    return header + body


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def page_seeds(target, max_size, names):
    c = lambda **kw: control(max_size=max_size, **kw)
    for r, name in enumerate(names):
        w, h = 64 // divisor(r), 48 // divisor(r)
        write(target, "exact-%s" % name.lower(), c(resolution=r) + ppm(w, h))
    write(target, "two-pages-copies", c(resolution=1, copies=1) + ppm(32, 24) + ppm(32, 24, 0))
    write(target, "collated-mono", c(resolution=2, copies=1, collate=True, mono=True) + ppm(64, 48))
    write(target, "comment-dither", c(resolution=0, dither=True) + ppm(16, 12, comment=True))
    write(target, "taller-than-a-band", c(resolution=0, width600=64, height600=2400)
          + ppm(16, 600))
    write(target, "one-line-too-tall", c(resolution=1) + ppm(32, 25) + ppm(32, 24))
    write(target, "smaller-then-exact", c(resolution=2) + ppm(40, 30) + ppm(64, 48))
    write(target, "larger", c(resolution=2) + ppm(80, 60))
    write(target, "sixteen-bit", c(resolution=2) + ppm(64, 48, maxval=65535))
    write(target, "cut-inside", c(resolution=2) + ppm(64, 48)[:4000])
    write(target, "cut-in-header", c(resolution=2) + b"P6\n64 4")
    write(target, "empty", c(resolution=2))
    write(target, "borderless-draft", c(resolution=0, paper=1) + ppm(16, 12))


def settings_seeds(build):
    data = os.path.join(build, "data")
    for name in ("qnqx121rc",):
        write("rc_file", "installed", open(os.path.join(data, name), "rb").read())
    write("rc_file", "comments-and-blanks",
          b"# settings\n\n[ QX121 ]\nMedia = Glossy\nCopies=5\nRResolution=Fine\n")
    write("rc_file", "crlf-and-unknown", b"[MyQX121]\r\nMedia=Plain\r\nSpeed=1\nPaperType=A4=B\n")
    write("func_file", "installed", open(os.path.join(data, "qnqx121func"), "rb").read())
    write("func_file", "restricted",
          b"[SelectionItem]\nMedia={Plain}\nHalfTone={Diffusion}\nCopies={\"1~9\"}\n")
    paperinf = open(os.path.join(data, "paperinf"), "rb").read()
    for paper, resolution in ((0, 2), (1, 0), (2, 1), (10, 5)):
        write("paper_info", "installed-%d-%d" % (paper, resolution),
              bytes([paper, resolution]) + paperinf)
    write("paper_info", "one-tab", b"\x00\x02A4:one tab\t4760\n")


def profile_seeds(build, tmp):
    mkprofile = os.path.join(build, "tools", "mkprofile", "mkprofile")
    # Bytes 0 and 1 choose the settings whose tags the target looks up;
    # each profile is made for the settings its bytes choose.
    for b0, b1, args in ((0, 0, ["-media", "0", "-mode", "0x100", "-render", "vivid"]),
                         (10, 2, ["-media", "1", "-mode", "0x300", "-render", "natural"]),
                         (2, 3, ["-media", "0", "-mode", "0x300", "-render", "natural",
                                 "-method", "dither"])):
        out = os.path.join(tmp, "p.qcm")
        subprocess.run([mkprofile] + args + [out], check=True, stdout=subprocess.DEVNULL)
        data = bytearray(open(out, "rb").read())
        data[0], data[1] = b0, b1
        write("color_profile", "mkprofile-%d-%d" % (b0, b1), bytes(data))


def stream_seeds(build, tmp, names):
    inkfilter = os.path.join(build, "filter", "inkfilter")
    paperinf = os.path.join(tmp, "paperinf")
    with open(paperinf, "w") as f:
        f.write("A4:seed\t64\t48\n")
    rc_base = open(os.path.join(build, "data", "qnqx121rc")).read()
    for r, name in enumerate(names):
        for mono in (False, True):
            rc = os.path.join(tmp, "rc")
            text = rc_base.replace("RResolution=Fast", "RResolution=" + name)
            text = text.replace("PaperType=Letter", "PaperType=A4")
            if mono:
                text = text.replace("ColorOrMono=Color", "ColorOrMono=Mono")
            with open(rc, "w") as f:
                f.write(text)
            pages = os.path.join(tmp, "pages")
            with open(pages, "wb") as f:
                f.write(ppm(64 // divisor(r), 48 // divisor(r)))
            out = subprocess.run([inkfilter, "-pi", paperinf, "-rc", rc, pages],
                                 check=True, capture_output=True).stdout
            write("inkview_stream", "%s-%s" % (name.lower(), "mono" if mono else "color"), out)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    names = resolutions(build)
    page_seeds("page_stream", (2400, 4000), names)
    page_seeds("job", (640, 1200), names)
    settings_seeds(build)
    with tempfile.TemporaryDirectory() as tmp:
        profile_seeds(build, tmp)
        stream_seeds(build, tmp, names)


if __name__ == "__main__":
    main()
