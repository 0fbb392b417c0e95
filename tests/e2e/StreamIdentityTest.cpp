// Byte identity of the command stream: a corpus of jobs (every resolution
// class, colour and mono, diffusion and dither, mirror, borderless, envelope,
// transparencies and the other media, copies, page buffering, colour
// adjustments; pages of another size than the printable area, a page the
// input cuts short, pages that come through a pipe; jobs of 3 and 10 pages
// that differ, white ones among them, which the filter makes side by side,
// with the read-ahead and the held output in memory, spilled to files, or
// waiting where no file can be made) printed with every thread count the
// filter may use. Each stream, its status lines and its exit status must
// equal those of the single-threaded run byte for byte.
//
// With QN_REFERENCE_INKFILTER naming another build of inkfilter (for example
// one of an earlier commit), every job is also compared with what that build
// prints, which shows that a change of the engine kept every byte:
//     QN_REFERENCE_INKFILTER=/path/to/inkfilter ctest -R StreamIdentity
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "family/Family.h"
#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

// Pages of 480 x 2200 dots at 600 dpi: five bands of raster at 600 dpi,
// three at Fast and two at Draft, so that every class crosses band ends.
constexpr int kPageWidth600 = 480;
constexpr int kPageHeight600 = 2200;
constexpr const char* kIdentityPapers =
    "A4:identity page\t480\t2200\n"
    "Letter:identity page\t480\t2200\n"
    "QnA4_B:identity borderless page\t480\t2200\n"
    "Env10:identity envelope\t480\t2200\n"
    "Legal:identity page without buffering\t480\t2200\n";

constexpr int kThreadCounts[] = {2, 3, 4, 16};

// A small deterministic hash for texture that changes at every pixel.
std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

std::uint8_t Byte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// One page of w x h pixels, from top to bottom: a white head with a single
// pale pixel (a band whose kernel runs but prints no dot), a colour sweep
// that changes at every pixel, a white gap of more than a band at 600 dpi,
// flat patches and tints, texture crossed by thin black lines, and a grey
// ramp. A white margin on the left and the right keeps the ink range inside
// the line. `variant` shifts the picture so that two pages differ.
std::string PageBytes(int w, int h, int variant) {
    std::string page = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    const std::size_t head = page.size();
    page.resize(head + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, '\xFF');
    auto put = [&](int x, int y, int r, int g, int b) {
        const std::size_t at = head + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                       static_cast<std::size_t>(x)) *
                                          3;
        page[at] = static_cast<char>(Byte(r));
        page[at + 1] = static_cast<char>(Byte(g));
        page[at + 2] = static_cast<char>(Byte(b));
    };
    const int left = w / 20 + variant;
    const int right = w - w / 10;
    for (int y = 0; y < h; ++y) {
        const int band = y * 100 / h;  // percent of the page height
        for (int x = left; x < right; ++x) {
            const int u = (x - left) * 255 / std::max(1, right - left - 1);
            const int v = y * 255 / std::max(1, h - 1);
            if (band < 8) {
                if (y == h / 40 && x == w / 3) put(x, y, 254, 254, 254);
            } else if (band < 30) {
                put(x, y, (u + variant * 40) % 256, 255 - v, (u * v / 255 + 3 * variant) % 256);
            } else if (band < 55) {
                // white
            } else if (band < 75) {
                static constexpr int kPatches[][3] = {
                    {0, 255, 255},   {255, 0, 255},   {255, 255, 0}, {0, 0, 0},
                    {255, 0, 0},     {0, 128, 0},     {40, 40, 200}, {128, 128, 128},
                    {250, 240, 230}, {200, 230, 255}, {1, 2, 3},     {254, 254, 254},
                };
                constexpr int kCount = sizeof kPatches / sizeof kPatches[0];
                const int* c =
                    kPatches[((x - left) * kCount / std::max(1, right - left) + variant) % kCount];
                const int tint = (y % 64 < 32) ? 0 : 96;
                put(x, y, c[0] + tint, c[1] + tint, c[2] + tint);
            } else if (band < 90) {
                const std::uint32_t n =
                    Hash(static_cast<std::uint32_t>(y * 7919 + x * 31 + variant * 104729));
                if (x % 16 == 0 || y % 23 == 0) {
                    put(x, y, 0, 0, 0);
                } else {
                    put(x, y, 96 + static_cast<int>(n & 127), 64 + static_cast<int>((n >> 8) & 127),
                        128 + static_cast<int>((n >> 16) & 63));
                }
            } else {
                put(x, y, 255 - u, 255 - u, 255 - u);
            }
        }
    }
    return page;
}

std::string WhitePage(int w, int h) {
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, '\xFF');
}

// Page p of a job of several pages: most are pictures that differ (their
// ink starts at another column and their colours move), every fifth from the
// third on is white, and every fifth from the fifth on has ink in one band
// only, over a few columns, so that the pages leave the noise cursor of the
// diffusion in different places for the pages after them.
std::string MixedPageBytes(int w, int h, int p) {
    if (p % 5 == 2) return WhitePage(w, h);
    if (p % 5 == 4) {
        std::string page = WhitePage(w, h);
        const std::size_t head =
            page.size() - static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
        const int top = h / 3;
        const int left = w / 4 + p;
        for (int y = top; y < top + h / 50 + 1; ++y) {
            for (int x = left; x < std::min(w, left + w / 8); ++x) {
                const std::size_t at =
                    head + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                            static_cast<std::size_t>(x)) *
                               3;
                page[at] = static_cast<char>(40 + 9 * p);
                page[at + 1] = static_cast<char>(200 - 7 * p);
                page[at + 2] = static_cast<char>(90);
            }
        }
        return page;
    }
    return PageBytes(w, h, p);
}

// Input pixels per 600-dpi dot of each resolution: Draft and Fast read
// pages of a quarter and a half of the size.
int ScaleOf(const std::string& resolution) {
    if (resolution == "Draft") return 4;
    if (resolution == "Fast") return 2;
    return 1;
}

// How the pages reach the filter.
enum class Input {
    kFile,       // a file of pages of the printable size
    kPipe,       // the same pages through a pipe, which hands them over in pieces
    kCut,        // a file whose last page ends 40 % short
    kOtherSize,  // pages one larger and one smaller than the printable area
};

struct IdentityJob {
    const char* pszName;
    int nPages = 1;
    Settings settings;
    Input input = Input::kFile;
    std::vector<std::string> env = {};  // for every run of the job
};

// Read-ahead and held output in spill files from the first band on, and with
// TMPDIR where no file can be made besides: the reader and the sheets wait
// for memory instead.
const std::vector<std::string> kAllSpilled = {"INKFILTER_READ_AHEAD=0", "INKFILTER_HELD_OUTPUT=0"};
const std::vector<std::string> kNoSpillFile = {"INKFILTER_READ_AHEAD=0", "INKFILTER_HELD_OUTPUT=0",
                                               "TMPDIR=/nonexistent/qn-identity"};

// Jobs of several different pages, which the filter makes side by side.
std::vector<IdentityJob> MultiPageJobs() {
    std::vector<IdentityJob> jobs;
    static const char* const kThreePages[] = {
        "Pages3DraftColor",  "Pages3DraftMono",  "Pages3FastColor",    "Pages3FastMono",
        "Pages3NormalColor", "Pages3NormalMono", "Pages3FineColor",    "Pages3FineMono",
        "Pages3PhotoColor",  "Pages3PhotoMono",  "Pages3HighestColor", "Pages3HighestMono"};
    int k = 0;
    for (const char* resolution : {"Draft", "Fast", "Normal", "Fine", "Photo", "Highest"}) {
        for (const char* color : {"Color", "Mono"}) {
            jobs.push_back({kThreePages[k++],
                            3,
                            {{"PaperType", "A4"},
                             {"RResolution", resolution},
                             {"ColorOrMono", color},
                             {"Document", "Photo"}}});
        }
    }
    const std::vector<IdentityJob> more = {
        {"Pages10DraftMono",
         10,
         {{"PaperType", "A4"}, {"RResolution", "Draft"}, {"ColorOrMono", "Mono"}}},
        {"Pages10Normal", 10, {{"PaperType", "A4"}, {"RResolution", "Normal"}}},
        {"Pages10Highest", 10, {{"PaperType", "A4"}, {"RResolution", "Highest"}}},
        {"Pages3GraphicsFast",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"Document", "Graphics"}}},
        {"Pages3CopiesUncollated",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Normal"}, {"Copies", "2"}, {"Collate", "OFF"}}},
        {"Pages3CopiesCollated",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Fine"}, {"Copies", "2"}, {"Collate", "ON"}}},
        {"Pages3DraftBuffered", 3, {{"PaperType", "Letter"}, {"RResolution", "Draft"}}},
        {"Pages3DraftBufferedCopies",
         3,
         {{"PaperType", "Letter"}, {"RResolution", "Draft"}, {"Copies", "2"}}},
        {"Pages3DraftUnbuffered", 3, {{"PaperType", "Legal"}, {"RResolution", "Draft"}}},
        {"Pages3CutNormal", 3, {{"PaperType", "A4"}, {"RResolution", "Normal"}}, Input::kCut},
        {"Pages3CutCopies",
         3,
         {{"PaperType", "Letter"}, {"RResolution", "Draft"}, {"Copies", "2"}},
         Input::kCut},
        {"Pages3OtherSize", 3, {{"PaperType", "A4"}, {"RResolution", "Normal"}}, Input::kOtherSize},
        {"Pages3PipeFine", 3, {{"PaperType", "A4"}, {"RResolution", "Fine"}}, Input::kPipe},
        {"Pages10PipeNormal", 10, {{"PaperType", "A4"}, {"RResolution", "Normal"}}, Input::kPipe},
        {"Pages10SpilledNormal",
         10,
         {{"PaperType", "A4"}, {"RResolution", "Normal"}},
         Input::kPipe,
         kAllSpilled},
        {"Pages3SpilledCopies",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"Copies", "2"}, {"Collate", "OFF"}},
         Input::kPipe,
         kAllSpilled},
        {"Pages3SpilledHighest",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Highest"}},
         Input::kFile,
         kAllSpilled},
        {"Pages3NoSpoolFile",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"Copies", "2"}, {"Collate", "OFF"}},
         Input::kFile,
         {"TMPDIR=/nonexistent/qn-identity"}},
        {"Pages3NoSpillFile",
         3,
         {{"PaperType", "A4"}, {"RResolution", "Normal"}},
         Input::kPipe,
         kNoSpillFile},
    };
    jobs.insert(jobs.end(), more.begin(), more.end());
    return jobs;
}

std::vector<IdentityJob> Corpus() {
    std::vector<IdentityJob> jobs;
    for (const family::Quality& quality : family::kQualities) {
        const char* resolution = quality.pszName;
        for (const char* color : {"Color", "Mono"}) {
            for (const char* document : {"Photo", "Graphics"}) {
                const bool twoPages =
                    std::string(color) == "Color" && std::string(document) == "Photo";
                jobs.push_back({"",
                                twoPages ? 2 : 1,
                                {{"PaperType", "A4"},
                                 {"RResolution", resolution},
                                 {"ColorOrMono", color},
                                 {"Document", document}}});
            }
        }
    }
    const std::vector<IdentityJob> special = {
        {"MirrorDraft", 1, {{"PaperType", "A4"}, {"RResolution", "Draft"}, {"MirrorPrint", "ON"}}},
        {"MirrorNormal",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Normal"}, {"MirrorPrint", "ON"}}},
        {"MirrorHighest",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Highest"}, {"MirrorPrint", "ON"}}},
        {"MirrorFineMono",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Fine"},
          {"MirrorPrint", "ON"},
          {"ColorOrMono", "Mono"}}},
        {"BorderlessFast", 1, {{"PaperType", "QnA4_B"}, {"RResolution", "Fast"}}},
        {"BorderlessNormal", 1, {{"PaperType", "QnA4_B"}, {"RResolution", "Normal"}}},
        {"BorderlessPhoto", 1, {{"PaperType", "QnA4_B"}, {"RResolution", "Photo"}}},
        {"EnvelopeDraft", 1, {{"PaperType", "Env10"}, {"RResolution", "Draft"}}},
        {"EnvelopeFast", 1, {{"PaperType", "Env10"}, {"RResolution", "Fast"}}},
        {"EnvelopeNormal", 2, {{"PaperType", "Env10"}, {"RResolution", "Normal"}}},
        {"EnvelopeFine", 1, {{"PaperType", "Env10"}, {"RResolution", "Fine"}}},
        {"TransparencyFast",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"Media", "Transparencies"}}},
        {"TransparencyNormal",
         2,
         {{"PaperType", "A4"}, {"RResolution", "Normal"}, {"Media", "Transparencies"}}},
        {"TransparencyFine",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Fine"}, {"Media", "Transparencies"}}},
        {"GlossyNormalMono",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Normal"},
          {"Media", "Glossy"},
          {"ColorOrMono", "Mono"}}},
        {"GlossyHighest",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Highest"}, {"Media", "Glossy"}}},
        {"QuarnelGlossyPhoto",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Photo"}, {"Media", "QuarnelGlossy"}}},
        {"InkjetFine", 1, {{"PaperType", "A4"}, {"RResolution", "Fine"}, {"Media", "Inkjet"}}},
        {"InkjetFastMono",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Fast"},
          {"Media", "Inkjet"},
          {"ColorOrMono", "Mono"}}},
        {"SlowDryingFineMono",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Fine"},
          {"SlowDrying", "ON"},
          {"ColorOrMono", "Mono"}}},
        {"CopiesUncollated",
         2,
         {{"PaperType", "A4"}, {"RResolution", "Normal"}, {"Copies", "2"}, {"Collate", "OFF"}}},
        {"CopiesCollated",
         2,
         {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"Copies", "3"}, {"Collate", "ON"}}},
        {"CopiesDraftBuffered",
         2,
         {{"PaperType", "Letter"}, {"RResolution", "Draft"}, {"Copies", "2"}}},
        {"DraftUnbuffered", 2, {{"PaperType", "Legal"}, {"RResolution", "Draft"}}},
        {"EnhancedColour",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Normal"},
          {"ColorEnhance", "ON"},
          {"Brightness", "20"},
          {"Contrast", "-15"},
          {"RedKey", "10"},
          {"GreenKey", "-10"},
          {"BlueKey", "5"}}},
        {"VividFine", 1, {{"PaperType", "A4"}, {"RResolution", "Fine"}, {"ColorMatch", "Vivid"}}},
        {"NoColourMatchFast",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"ColorMatch", "None"}}},
        {"CustomDitherNormal",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Normal"},
          {"Document", "Custom"},
          {"HalfTone", "Dither"}}},
        {"CustomDiffusionFast",
         1,
         {{"PaperType", "A4"},
          {"RResolution", "Fast"},
          {"Document", "Custom"},
          {"HalfTone", "Diffusion"}}},
        {"PipeNormal", 2, {{"PaperType", "A4"}, {"RResolution", "Normal"}}, Input::kPipe},
        {"PipeHighestMono",
         1,
         {{"PaperType", "A4"}, {"RResolution", "Highest"}, {"ColorOrMono", "Mono"}},
         Input::kPipe},
        {"CutDraft", 1, {{"PaperType", "A4"}, {"RResolution", "Draft"}}, Input::kCut},
        {"CutNormal", 2, {{"PaperType", "A4"}, {"RResolution", "Normal"}}, Input::kCut},
        {"CutPhoto", 1, {{"PaperType", "A4"}, {"RResolution", "Photo"}}, Input::kCut},
        {"OtherSizeFast", 2, {{"PaperType", "A4"}, {"RResolution", "Fast"}}, Input::kOtherSize},
        {"OtherSizeNormal", 2, {{"PaperType", "A4"}, {"RResolution", "Normal"}}, Input::kOtherSize},
        {"OtherSizeFineMirror",
         2,
         {{"PaperType", "A4"}, {"RResolution", "Fine"}, {"MirrorPrint", "ON"}},
         Input::kOtherSize},
    };
    jobs.insert(jobs.end(), special.begin(), special.end());
    const std::vector<IdentityJob> multi = MultiPageJobs();
    jobs.insert(jobs.end(), multi.begin(), multi.end());
    return jobs;
}

std::string JobName(const IdentityJob& job) {
    if (job.pszName[0] != '\0') return job.pszName;
    return job.settings.at("RResolution") + job.settings.at("ColorOrMono") +
           job.settings.at("Document");
}

// Where two streams part, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(ia - a.begin());
}

void ExpectSameRun(const test::RunResult& expected, const test::RunResult& actual,
                   const std::string& what) {
    EXPECT_EQ(actual.nExitStatus, expected.nExitStatus) << what;
    EXPECT_EQ(actual.sErr, expected.sErr) << what;
    EXPECT_TRUE(actual.sOut == expected.sOut)
        << what << ": " << FirstDifference(expected.sOut, actual.sOut);
}

void PrintTo(const IdentityJob& job, std::ostream* os) {
    *os << JobName(job);
}

// The job's page file. Pages of another size alternate between one wider
// and shorter and one narrower and taller than the printable area, so that
// they are cropped on one axis and padded on the other.
std::string JobPages(const IdentityJob& job) {
    const int scale = ScaleOf(job.settings.at("RResolution"));
    const int w = kPageWidth600 / scale, h = kPageHeight600 / scale;
    std::string pages;
    for (int p = 0; p < job.nPages; ++p) {
        if (job.input == Input::kOtherSize) {
            pages += p % 2 == 0 ? PageBytes(w + 37, h - 150 / scale, p)
                                : PageBytes(w - 64 / scale, h + 90 / scale, p);
        } else {
            pages += job.nPages > 2 ? MixedPageBytes(w, h, p) : PageBytes(w, h, p);
        }
    }
    if (job.input == Input::kCut) {
        const std::size_t lastPage = WhitePage(w, h).size();
        pages.resize(pages.size() - lastPage * 2 / 5);
    }
    return pages;
}

// Prints the job as JobDir::Print does, or for Input::kPipe with the pages
// through a pipe from cat.
test::RunResult PrintJob(JobDir& job, const IdentityJob& c, const std::string& path,
                         const std::vector<std::string>& runEnv) {
    std::vector<std::string> env = c.env;
    env.insert(env.end(), runEnv.begin(), runEnv.end());
    if (c.input != Input::kPipe) return job.Print(c.settings, path, env);
    const std::string rc = (job.Dir() / "pipe-rc").string();
    test::WriteFile(rc, ResourceFileText(c.settings));
    std::vector<std::string> environment = {"TMPDIR=" + job.Dir().Path().string()};
    environment.insert(environment.end(), env.begin(), env.end());
    return test::RunProgram({"/bin/sh", "-c", "cat \"$3\" | \"$0\" -pi \"$1\" -rc \"$2\"",
                             InkfilterPath(), job.PaperInfPath(), rc, path},
                            "", environment);
}

class StreamIdentity : public ::testing::TestWithParam<IdentityJob> {};

TEST_P(StreamIdentity, EveryThreadCountPrintsTheSameBytes) {
    const IdentityJob& c = GetParam();
    JobDir job(kIdentityPapers);
    const std::string path = (job.Dir() / "pages.ppm").string();
    test::WriteFile(path, JobPages(c));

    const test::RunResult single = PrintJob(job, c, path, {"INKFILTER_THREADS=1"});
    ASSERT_EQ(single.nExitStatus, 0) << single.sErr;
    ASSERT_GT(single.sOut.size(), 1000u);
    // The special inputs must reach the paths they are there for.
    if (c.input == Input::kCut) {
        ASSERT_NE(single.sErr.find("the input ended after"), std::string::npos) << single.sErr;
    }
    if (c.input == Input::kOtherSize) {
        ASSERT_NE(single.sErr.find("WARNING:"), std::string::npos) << single.sErr;
    }
    for (int threads : kThreadCounts) {
        const test::RunResult run =
            PrintJob(job, c, path, {"INKFILTER_THREADS=" + std::to_string(threads)});
        ExpectSameRun(single, run, std::to_string(threads) + " threads");
    }
    // The default thread count, whatever the machine has.
    ExpectSameRun(single, PrintJob(job, c, path, {}), "default thread count");

    const char* reference = std::getenv("QN_REFERENCE_INKFILTER");
    if (reference != nullptr && reference[0] != '\0') {
        const std::string rc = (job.Dir() / "reference-rc").string();
        test::WriteFile(rc, ResourceFileText(c.settings));
        std::vector<std::string> env = {"TMPDIR=" + job.Dir().Path().string()};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const test::RunResult ref =
            test::RunProgram({reference, "-pi", job.PaperInfPath(), "-rc", rc, path}, "", env);
        ExpectSameRun(ref, single, std::string("the reference build ") + reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, StreamIdentity, ::testing::ValuesIn(Corpus()),
                         [](const ::testing::TestParamInfo<IdentityJob>& param) {
                             return JobName(param.param);
                         });

}  // namespace
}  // namespace qn::e2e
