// Command line of inkview: options, reading the stream, decoding every page,
// writing the pictures and the summary, and the comparison mode.
#include "tools/inkview/Inkview.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/inkview/Compare.h"
#include "tools/inkview/DotModel.h"
#include "tools/inkview/ImageWriter.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"
#include "tools/inkview/StreamFile.h"
#include "tools/inkview/Summary.h"

namespace qn::inkview {

namespace {

constexpr const char* kHelp = R"(NAME
    inkview - turn a printer command stream back into pictures of the print

SYNOPSIS
    inkview STREAM [--out PREFIX] [--format png|pnm] [--images all|inks|print]
            [--dots | --square] [--shrink N] [--overview DPI]
            [--dot-sizes S,M,L] [--page N] [--mirror] [--method KEY]
            [--mode CODE] [--json] [--quiet]
    inkview --compare STREAM_A STREAM_B [--mirror | --mirror-a | --mirror-b]
            [--method KEY] [--mode CODE]
    inkview --help

DESCRIPTION
    inkview reads a command stream as inkfilter writes it for the QX printers
    (the job preamble, page setups, raster blocks, form feeds and the final
    reset), checks every byte of it, decodes every row record and puts each
    ink row back at its line on the page by replaying the pass layout of the
    page's raster method. It prints a summary of every page and, with --out,
    writes pictures of it.

    The stream is parsed strictly: a byte that has no place in the stream is
    reported with its offset, a stream that ends early is reported as
    truncated, and rows that do not fit the pass layout (a wrong paper feed,
    a block with the wrong number of rows, a row record where no line goes)
    are reported too.

    As a check that needs none of the layout tables, every ink row is also
    set against the head: its line's paper position less the paper fed up
    to its block and less its nozzle's place in the head must be the same
    for all colour rows of the page, and for all black rows; rows that are
    not are counted and the first one is named.

    A cancelled job ends early: the filter completes the command the printer
    has begun (a paper feed and the block after it count as one) and ends
    with a form feed and the printer reset. Such a stream is read as
    cancelled inside the page the cancel cut: the pages before it are
    decoded whole, the cut page as far as its steps go, and inkview says
    "cancelled inside page N: every command whole" (exit status 5). A stream
    cut inside a command stays malformed or truncated. Where the bytes of a
    cut page are also those of a whole shorter page (a cut between two
    steps of the one-store Draft layout, or where the rest of the page would
    have been blank), it is read as that page.

    The stream is read a page at a time, so that a job of any number of
    pages takes no more memory than its largest page; a stream from a pipe
    is first copied to a temporary file in TMPDIR.

    The print mode comes from the "R", "I" and "N" 05 commands of the page
    setup, the raster method from "P" together with the class and the media:
    "P" 01 5D is method 0 (the borderless key 0x80 has the same layout),
    01 2D and 03 2D method 1, 00 5D method 16, or 4 on transparencies; in
    class 0x100 the page end tells methods 0 and 16 apart.

OPTIONS
    -o, --out PREFIX
        Write the pictures of every page: PREFIX-pN-C.png, -M, -Y and -K (the
        dots of one ink on white, small, medium and large dots in lighter to
        darker grey) and PREFIX-pN-print.png (the simulated print: the four
        inks on white, every dot covering the share of the paper its ink
        amount gives; see THE SIMULATED PRINT). Without --out only the
        summary is printed.
    --format png|pnm
        Picture format: PNG (the default), or binary PGM for the inks and PPM
        for the print.
    --images all|inks|print
        Which pictures to write (default all).
    --dots
        One picture pixel per dot of one line: the printer's own grid. Draft
        and Fast print their lines four times (0x107) or twice (0x205) as far
        apart as their dots, so their pictures are then that much too short.
    --square
        Pictures true to the page's shape, the default: a picture pixel is a
        square as wide as one dot, and a line further apart from the next
        than its dots are takes as many pixel rows as it spans.
    --shrink N
        Average blocks of N x N picture pixels into one (from 1 to 64).
    --overview DPI
        With the print picture, also write PREFIX-pN-overview.png: the whole
        sheet at DPI pixels per inch (from 1 to 2400; 100 gives 850 x 1100
        pixels for Letter paper, 826 x 1169 for A4), white paper with the
        simulated print laid on it where the page setup's margins put it,
        averaged from the full-size print in the same pass. A borderless
        page's print runs past the sheet's edge and is cut off there.
    --dot-sizes S,M,L
        Draw every dot as a disc of a fixed diameter instead: the small,
        medium and large dot in micrometres (each above 0 and up to 400,
        from small to large; 32,44,64 was the default before the ink
        amounts were). Pages of one bit per pixel have one dot size, L.
    --page N
        Only page N (counting from 1).
    --mirror
        Undo mirror printing: the rows are read right to left, as the page
        was before it was mirrored. Without it rows are shown as printed.
    --mirror-a, --mirror-b
        With --compare: undo mirror printing in the first or the second
        stream only (--mirror undoes it in both).
    --method KEY
        Decode with raster-method key KEY (0, 1, 4, 16 or 0x80) instead of
        the one the page setup gives.
    --mode CODE
        Decode with print-mode code CODE (for example 0x2300) instead of the
        one the page setup gives.
    --json
        Write the summary as JSON to standard output.
    -q, --quiet
        No summary.
    --compare STREAM_A STREAM_B, --diff STREAM_A STREAM_B
        Decode both streams and compare them page by page and ink by ink:
        identical, or the number of differing pixels and the first one
        (line and column), with the dot counts of both.
    -h, --help
        Print this text and exit.

THE SIMULATED PRINT
    Every dot is a patch of ink on the page, centred where the head puts
    it. Across a line the dots are 1/600 inch apart at Draft, Fast and
    Normal (classes 0x100 to 0x300) and 1/1200 inch at Fine, Photo and
    Highest (0x500 to 0x700). Lines are as far apart as the paper moves
    between them (1/150, 1/300, 1/600 and 1/1200 inch); at Photo and
    Highest each of the 2 or 5 sub-passes of a line prints its pixels one
    feed step (1/2400 or 1/6000 inch) below the one before. A dot's cell is
    its share of the page: the dot pitch across by the line pitch down
    (1/600 x 1/150 inch at Draft, 1/600 x 1/300 at Fast, 1/600 x 1/600 at
    Normal, 1/1200 x 1/1200 from Fine on).

    Each dot takes away an amount of ink in the halftoner, 1023 being a
    full cell: a set bit of ordered dither, and the dot of one-bit
    diffusion, a full cell; the small, medium and large dots of two-bit
    diffusion 302, 422 and 1023 at Fast and Normal, and 600, 800 and 1536
    from Fine on (480, 600 and 1536 at Photo and Highest on QuarnelGlossy),
    as the halftoner's mode table gives them for the print mode, media and
    paper of the page setup. A dot covers that share
    of its cell: a disc of the cell's proportions, clipped to the cell, so
    that dots of up to a full cell never overlap their neighbours; a dot of
    more than a full cell fills a square about its cell of its area. Over
    an area the print therefore covers the paper as far as the mean ink
    amount the colour stage asked for there, and a print at one quality
    looks as much lighter or darker than at another as its ink amounts
    are. The summary names the amounts ("print model").

    The page is sampled on a square grid of about 2.6 micrometres. A sample
    is inked where any dot of that ink covers it, so dots that overlap
    count once, and every picture pixel takes the share of its samples that
    are inked; each dot is traced so that its samples have its area. The
    inks mix per sample as ideal filters (cyan absorbs red, magenta green,
    yellow blue, black all three), and the light left is written as sRGB:
    a pixel half covered with black looks half as bright as the paper.

    With --dot-sizes every dot is instead a disc of the diameter given for
    its size, the same in every class; Draft and Fast, which ink every line
    as if its dots were as tall as the line pitch, draw them as ellipses 4
    or 2 times as tall as they are wide. docs/QUALITIES.md in the sources
    shows what every quality prints of the test chart.

EXIT STATUS
    0   the stream was decoded (with --compare: both print the same)
    1   --compare: the streams print differently
    2   the stream is malformed, or its rows do not fit the pass layout
    3   the stream is truncated
    4   bad command line, unreadable stream or unwritable picture
    5   the stream is a cancelled job: it ends early, every command whole

EXAMPLES
    inkview job.prn
    inkview job.prn --out /tmp/job        (writes /tmp/job-p1-C.png ... /tmp/job-p1-print.png)
    inkview job.prn --out /tmp/job --images print --overview 100
    inkview job.prn --out /tmp/job --dot-sizes 30,40,60 --shrink 4
    inkview --compare before.prn after.prn

SEE ALSO
    inkfilter(1), inkconfig(1)
)";

struct Options {
    std::vector<std::string> aStreams;
    std::string sPrefix;
    ImageFormat eFormat = ImageFormat::kPng;
    bool bInks = true;
    bool bPrint = true;
    int nPage = 0;
    bool bDots = false;
    int nShrink = 1;
    int nOverviewDpi = 0;  // 0: no overview
    bool bDotSizes = false;
    DotSizes dotSizes;
    bool bJson = false;
    bool bQuiet = false;
    bool bCompare = false;
    bool bMirrorA = false;  // --compare: unmirror only the first stream
    bool bMirrorB = false;  // ... only the second
    DecodeOptions decode;
};

int Usage(const std::string& msg) {
    std::fprintf(stderr, "inkview: %s\nTry 'inkview --help'.\n", msg.c_str());
    return kExitUsage;
}

bool ParseNumber(std::string_view text, int& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return res.ec == std::errc() && res.ptr == text.data() + text.size() && value >= 0;
}

// 0 when the options are sound, else the exit status of a usage error;
// kExitOk with `help` set for --help.
int ParseOptions(int argc, char** argv, Options& opt, bool& help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "-h" || arg == "--help") {
            help = true;
            return kExitOk;
        } else if (arg == "-o" || arg == "--out") {
            if (!value(v) || v.empty()) return Usage("--out needs a file-name prefix");
            opt.sPrefix = v;
        } else if (arg == "--format") {
            if (!value(v)) return Usage("--format needs png or pnm");
            if (v == "png")
                opt.eFormat = ImageFormat::kPng;
            else if (v == "pnm" || v == "pgm" || v == "ppm")
                opt.eFormat = ImageFormat::kPnm;
            else
                return Usage("unknown picture format '" + std::string(v) + "' (png or pnm)");
        } else if (arg == "--images") {
            if (!value(v)) return Usage("--images needs all, inks or print");
            if (v == "all") {
                opt.bInks = opt.bPrint = true;
            } else if (v == "inks") {
                opt.bInks = true;
                opt.bPrint = false;
            } else if (v == "print") {
                opt.bInks = false;
                opt.bPrint = true;
            } else {
                return Usage("unknown picture choice '" + std::string(v) +
                             "' (all, inks or print)");
            }
        } else if (arg == "--page") {
            if (!value(v) || !ParseNumber(v, opt.nPage) || opt.nPage < 1)
                return Usage("--page needs a page number from 1");
        } else if (arg == "--square") {
            opt.bDots = false;
        } else if (arg == "--dots") {
            opt.bDots = true;
        } else if (arg == "--shrink") {
            if (!value(v) || !ParseNumber(v, opt.nShrink) || opt.nShrink < 1 || opt.nShrink > 64)
                return Usage("--shrink needs a factor from 1 to 64");
        } else if (arg == "--overview") {
            if (!value(v) || !ParseNumber(v, opt.nOverviewDpi) || opt.nOverviewDpi < 1 ||
                opt.nOverviewDpi > 2400)
                return Usage("--overview needs pixels per inch from 1 to 2400");
        } else if (arg == "--dot-sizes") {
            if (!value(v)) return Usage("--dot-sizes needs three diameters such as 32,44,64");
            if (const std::string err = ParseDotSizes(v, opt.dotSizes); !err.empty())
                return Usage(err);
            opt.bDotSizes = true;
        } else if (arg == "--mirror") {
            opt.decode.bUnmirror = true;
        } else if (arg == "--mirror-a") {
            opt.bMirrorA = true;
        } else if (arg == "--mirror-b") {
            opt.bMirrorB = true;
        } else if (arg == "--method") {
            int m = 0;
            if (!value(v) || !ParseNumber(v, m) ||
                (m != 0 && m != 1 && m != 4 && m != 16 && m != 0x80))
                return Usage("--method needs a raster-method key: 0, 1, 4, 16 or 0x80");
            opt.decode.nRasterMethod = m;
        } else if (arg == "--mode") {
            int m = 0;
            if (!value(v) || !ParseNumber(v, m) || m > 0xFFFF)
                return Usage("--mode needs a print-mode code such as 0x2300");
            opt.decode.nPrintMode = m;
        } else if (arg == "--json") {
            opt.bJson = true;
        } else if (arg == "-q" || arg == "--quiet") {
            opt.bQuiet = true;
        } else if (arg == "--compare" || arg == "--diff") {
            opt.bCompare = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + std::string(arg) + "'");
        } else {
            opt.aStreams.emplace_back(arg);
        }
    }
    const std::size_t want = opt.bCompare ? 2 : 1;
    if (opt.aStreams.size() != want)
        return Usage(opt.bCompare ? "--compare needs two streams" : "give one stream to decode");
    if ((opt.bMirrorA || opt.bMirrorB) && !opt.bCompare)
        return Usage("--mirror-a and --mirror-b go with --compare");
    return kExitOk;
}

int FaultStatus(Fault f) {
    return f == Fault::kTruncated ? kExitTruncated : kExitMalformed;
}

// A stream being read. A first reading has checked the grammar of the whole
// job and counted its pages; `parser` then gives them again one at a time,
// so that only the page being decoded is held.
struct OpenStream {
    std::string sPath;
    StreamFile file;
    Job job;  // the preamble and what the first reading found of a cancel; no pages
    std::size_t nPages = 0;
    std::unique_ptr<StreamParser> parser;
    Job second;              // the second reading's own record
    int nCancelledPage = 0;  // the page a cancel cut, 0 for a whole job
};

int CannotRead(const OpenStream& s, const std::string& why) {
    std::fprintf(stderr, "inkview: cannot read %s: %s\n", s.sPath.c_str(), why.c_str());
    return kExitUsage;
}

int ReportFault(const OpenStream& s, const StreamError& err) {
    std::fprintf(stderr, "inkview: %s: %s\n", s.sPath.c_str(), err.sMessage.c_str());
    return FaultStatus(err.eFault);
}

// Opens and checks a stream; kExitOk or the status to end with.
int OpenAndScan(const std::string& path, OpenStream& s) {
    s.sPath = path;
    if (const std::string why = s.file.Open(path); !why.empty()) return CannotRead(s, why);
    StreamError err;
    {
        StreamParser parser(s.file);
        err = parser.ReadPreamble(s.job);
        Page page;
        if (!err) {
            while (parser.NextPage(s.job, page)) {
                ++s.nPages;
                s.file.Forget(parser.Position());
            }
            err = parser.Error();
        }
    }
    if (!s.file.ReadError().empty()) return CannotRead(s, s.file.ReadError());
    if (err) return ReportFault(s, err);
    s.nCancelledPage = s.job.bCancelled ? s.job.nCancelledPage : 0;
    s.file.Rewind();
    s.parser = std::make_unique<StreamParser>(s.file);
    s.parser->ReadPreamble(s.second);
    return kExitOk;
}

// The next page of the second reading; false at the end of the job (or at a
// fault, with `status` set, if the file changed between the readings).
bool NextPage(OpenStream& s, Page& page, int& status) {
    if (s.parser->NextPage(s.second, page)) return true;
    if (s.parser->Error()) status = ReportFault(s, s.parser->Error());
    return false;
}

// Decodes a page just read; kExitOk or the status to end with, its reason on
// standard error (and in `error`).
int DecodeOne(OpenStream& s, const Page& page, const DecodeOptions& decode, DecodedPage& out,
              std::string& error) {
    if (const StreamError err = DecodePage(s.file.Held(), s.file.Base(), page, decode, out)) {
        error = err.sMessage;
        return ReportFault(s, err);
    }
    if (out.bCut) s.nCancelledPage = page.nNumber;
    return kExitOk;
}

// Whether decoding a page that is not asked for may still change the
// verdict: the job's last page may be one a cancel cut short.
bool DecidesVerdict(const Page& page) {
    return page.bEndsJob && !page.bCut;
}

// The rest of a stream's pages, decoded only where the verdict needs it.
int FinishReading(OpenStream& s, const DecodeOptions& decode) {
    Page page;
    int status = kExitOk;
    while (NextPage(s, page, status)) {
        if (DecidesVerdict(page)) {
            DecodedPage decoded;
            std::string error;
            if (const int st = DecodeOne(s, page, decode, decoded, error)) return st;
        }
        s.file.Forget(s.parser->Position());
    }
    return status;
}

void TellCancelled(const OpenStream& s) {
    if (s.nCancelledPage != 0)
        std::fprintf(stderr, "inkview: %s: %s\n", s.sPath.c_str(),
                     CancelVerdict(s.nCancelledPage).c_str());
}

// Standard output took the whole report, or the reason is on standard error.
bool FlushSummary() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "inkview: cannot write the summary: %s\n", std::strerror(errno));
    return false;
}

int RunCompare(const Options& opt) {
    OpenStream a, b;
    DecodeOptions decodeA = opt.decode, decodeB = opt.decode;
    decodeA.bUnmirror = decodeA.bUnmirror || opt.bMirrorA;
    decodeB.bUnmirror = decodeB.bUnmirror || opt.bMirrorB;
    if (const int status = OpenAndScan(opt.aStreams[0], a)) return status;
    if (const int status = OpenAndScan(opt.aStreams[1], b)) return status;
    const auto report = [&](const std::string& text) {
        if (!opt.bQuiet) std::fputs(text.c_str(), stdout);
    };
    bool identical = true;
    if (opt.nPage == 0) report(ComparePageCounts(a.nPages, b.nPages, identical));
    Page pa, pb;
    int status = kExitOk;
    std::string error;
    while (status == kExitOk && NextPage(a, pa, status) && NextPage(b, pb, status)) {
        const bool wanted = opt.nPage == 0 || pa.nNumber == opt.nPage;
        if (wanted || DecidesVerdict(pa) || DecidesVerdict(pb)) {
            DecodedPage da, db;
            if ((status = DecodeOne(a, pa, decodeA, da, error)) != kExitOk) break;
            if ((status = DecodeOne(b, pb, decodeB, db, error)) != kExitOk) break;
            if (wanted) report(ComparePages(pa, da, pb, db, identical));
        }
        a.file.Forget(a.parser->Position());
        b.file.Forget(b.parser->Position());
    }
    if (status == kExitOk) status = FinishReading(a, decodeA);
    if (status == kExitOk) status = FinishReading(b, decodeB);
    if (status != kExitOk) return status;
    if (opt.nPage > static_cast<int>(std::min(a.nPages, b.nPages))) {
        std::fprintf(stderr, "inkview: the streams have %zu and %zu pages, no page %d\n", a.nPages,
                     b.nPages, opt.nPage);
        return kExitUsage;
    }
    for (const OpenStream* s : {&a, &b}) {
        if (s->nCancelledPage != 0)
            report(s->sPath + ": " + CancelVerdict(s->nCancelledPage) + "\n");
        TellCancelled(*s);
    }
    report(CompareVerdict(identical));
    if (!FlushSummary()) return kExitUsage;
    return identical ? kExitOk : kExitDifferent;
}

// Writes the pictures of one decoded page; an error text, empty on success.
std::string WritePictures(const Options& opt, const DecodedPage& page, PageReport& rep) {
    if (opt.sPrefix.empty() || page.image.nLines == 0 || page.image.nRowBytes == 0) return {};
    const char* ext = opt.eFormat == ImageFormat::kPng ? ".png" : nullptr;
    const ImageScale scale{opt.bDots, opt.nShrink};
    const std::string base = opt.sPrefix + "-p" + std::to_string(page.nNumber) + "-";
    for (int ink = 0; ink < kInks && opt.bInks; ++ink) {
        const std::string path = base + kInkNames[ink] + (ext ? ext : ".pgm");
        if (std::string err = WriteInkImage(path, page, ink, opt.eFormat, scale); !err.empty())
            return err;
        rep.aImages.push_back(path);
    }
    if (!opt.bPrint) return {};
    const std::string path = base + "print" + (ext ? ext : ".ppm");
    Overview overview;
    if (opt.nOverviewDpi > 0) {
        overview.sPath = base + "overview" + (ext ? ext : ".ppm");
        overview.nDpi = opt.nOverviewDpi;
        overview.sheet = SheetOf(*rep.pPage, page);
    }
    rep.dotShapes = opt.bDotSizes ? DiameterShapes(opt.dotSizes) : InkAmountShapes(page);
    rep.bPrintModelled = true;
    if (std::string err = WritePrintImage(path, page, rep.dotShapes, opt.eFormat, scale, overview);
        !err.empty())
        return err;
    rep.aImages.push_back(path);
    if (!overview.sPath.empty()) rep.aImages.push_back(overview.sPath);
    return {};
}

int RunDecode(const Options& opt) {
    OpenStream s;
    if (const int status = OpenAndScan(opt.aStreams[0], s)) return status;
    const std::string& name = opt.aStreams[0];
    if (opt.nPage > static_cast<int>(s.nPages)) {
        std::fprintf(stderr, "inkview: %s: the stream has %zu pages, no page %d\n", name.c_str(),
                     s.nPages, opt.nPage);
        return kExitUsage;
    }
    const bool text = !opt.bJson && !opt.bQuiet;
    // The header goes with the first page decoded, so that a stream whose
    // first page cannot be decoded leaves standard output empty.
    bool headerWritten = false;
    bool anyPage = false;
    const auto write = [&](const std::string& part) {
        if (!headerWritten && (opt.bJson || text)) {
            const std::string header = opt.bJson ? JsonSummaryHeader(name, s.job, s.nPages)
                                                 : TextSummaryHeader(name, s.job, s.nPages);
            std::fputs(header.c_str(), stdout);
        }
        headerWritten = true;
        if (opt.bJson || text) std::fputs(part.c_str(), stdout);
    };
    Page page;
    int status = kExitOk;
    std::string error;
    while (NextPage(s, page, status)) {
        const bool wanted = opt.nPage == 0 || page.nNumber == opt.nPage;
        if (wanted || DecidesVerdict(page)) {
            DecodedPage decoded;
            if ((status = DecodeOne(s, page, opt.decode, decoded, error)) != kExitOk) break;
            if (wanted) {
                PageReport rep{&page, &decoded, {}, {}};
                if (const std::string err = WritePictures(opt, decoded, rep); !err.empty()) {
                    std::fprintf(stderr, "inkview: %s\n", err.c_str());
                    error = err;
                    status = kExitUsage;
                    break;
                }
                write(opt.bJson ? JsonPageSummary(rep, !anyPage) : TextPageSummary(rep));
                anyPage = true;
            }
        }
        s.file.Forget(s.parser->Position());
    }
    if (status != kExitOk) {
        // The pages before the fault are reported; the JSON stays whole.
        if (opt.bJson && headerWritten)
            std::fputs(JsonSummaryEnd(anyPage, 0, error).c_str(), stdout);
        FlushSummary();
        return status;
    }
    write(opt.bJson ? JsonSummaryEnd(anyPage, s.nCancelledPage, {})
                    : TextSummaryEnd(name, s.nCancelledPage));
    TellCancelled(s);
    if (!FlushSummary()) return kExitUsage;
    return s.nCancelledPage != 0 ? kExitCancelled : kExitOk;
}

}  // namespace

const char* HelpText() {
    return kHelp;
}

int RunInkview(int argc, char** argv) {
    Options opt;
    bool help = false;
    if (const int status = ParseOptions(argc, argv, opt, help); status != kExitOk) return status;
    if (help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    return opt.bCompare ? RunCompare(opt) : RunDecode(opt);
}

}  // namespace qn::inkview
