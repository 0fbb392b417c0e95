// Image output. Rows are produced one at a time, so a page of any size needs
// only a few rows of memory beside the decoded planes.
#include "tools/inkview/ImageWriter.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace qn::inkview {

namespace {

// Shade of each dot level in the ink pictures, in 1/256 of full ink.
constexpr int kShade1[2] = {0, 256};
// In a two-bit page the four levels come out of WriteInkImage as 255, 154, 77 and 0: level 1, for
// example, gives 255 - 255 * 102 / 256 = 255 - 101 = 154.
constexpr int kShade2[4] = {0, 102, 179, 256};

// libpng gets this struct's address as its error pointer, so it must stay in place for as long as
// the write struct exists. The jump buffer holds a usable target only while the function that last
// called setjmp on it is still running.
struct PngFailure {
    std::jmp_buf jump;
    char szMessage[256];
};

// libpng requires that an error handler does not return. The text is copied before the jump, cut
// to 255 characters if longer, so that Failed() can still report it once the libpng frames are
// gone.
void PngError(png_structp png, png_const_charp msg) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->szMessage, sizeof failure->szMessage, "%s", msg);
    std::longjmp(failure->jump, 1);
}

// Passing an empty handler instead of null keeps libpng from printing its warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// One picture file written row by row. libpng reports errors by jumping
// back; each call into it sets the jump point in a frame that holds only
// trivially destructible objects.
class PictureFile {
  public:
    PictureFile() = default;
    // A copy would close the same FILE twice, and its write struct would still point at the
    // m_failure of the object it was copied from.
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    // An m_file that is still set means Finish() did not complete, so the partial picture is
    // deleted. This is how callers can return on any error without cleaning up themselves.
    ~PictureFile() {
        if (m_file != nullptr) {
            Release();
            std::fclose(m_file);
            std::remove(m_sPath.c_str());
        }
    }

    // Returns an empty text on success. One channel means grey and three mean RGB; rows passed to
    // WriteRow must hold width * channels bytes.
    std::string Open(const std::string& path, int width, int height, int channels,
                     ImageFormat format) {
        // Tested before fopen, so a page without lines neither creates a file nor truncates an
        // existing one.
        if (width <= 0 || height <= 0) return "the page holds no lines to draw";
        m_sPath = path;
        m_eFormat = format;
        m_nRowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
        m_file = std::fopen(path.c_str(), "wb");
        if (m_file == nullptr) return "cannot create " + path + ": " + std::strerror(errno);
        if (format == ImageFormat::kPnm) {
            std::fprintf(m_file, "P%c\n%d %d\n255\n", channels == 1 ? '5' : '6', width, height);
            return {};
        }
        return StartPng(width, height, channels) ? std::string() : Failed();
    }

    std::string WriteRow(const std::uint8_t* row) {
        if (m_eFormat == ImageFormat::kPng) return WritePngRow(row) ? std::string() : Failed();
        // The row is written as one item of m_nRowBytes, so a short write returns 0 and counts as
        // an error.
        if (std::fwrite(row, m_nRowBytes, 1, m_file) != 1)
            return "cannot write " + m_sPath + ": " + std::strerror(errno);
        return {};
    }

    // Completes the file; an error removes it.
    std::string Finish() {
        // When EndPng fails, m_file stays set and the destructor closes and deletes the file.
        if (m_eFormat == ImageFormat::kPng && !EndPng()) return Failed();
        std::FILE* f = m_file;
        // Cleared before fclose so that the destructor cannot close the stream again. fclose also
        // flushes the buffered rows, so a full disk may first show up here; the destructor no
        // longer acts then, hence the explicit remove below.
        m_file = nullptr;
        if (std::fclose(f) != 0) {
            const std::string err = "cannot write " + m_sPath + ": " + std::strerror(errno);
            std::remove(m_sPath.c_str());
            return err;
        }
        return {};
    }

  private:
    bool StartPng(int width, int height, int channels) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_failure, PngError, PngWarning);
        if (m_png == nullptr) {
            // No libpng error has been raised at this point, so the message Failed() will print is
            // filled in by hand.
            std::snprintf(m_failure.szMessage, sizeof m_failure.szMessage,
                          "cannot set up the PNG writer");
            return false;
        }
        m_info = png_create_info_struct(m_png);
        if (setjmp(m_failure.jump)) return false;
        // A missing info struct is reported only after setjmp, because png_error jumps to the
        // target set there.
        if (m_info == nullptr) png_error(m_png, "cannot set up the PNG header");
        png_init_io(m_png, m_file);
        png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8,
                     channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Dot patterns compress poorly whatever the effort; the fastest level
        // keeps whole-page pictures quick.
        png_set_compression_level(m_png, 1);
        png_write_info(m_png, m_info);
        return true;
    }
    bool WritePngRow(const std::uint8_t* row) {
        // The target set by StartPng or by an earlier row died when that function returned, so it
        // has to be set again before each entry into libpng.
        if (setjmp(m_failure.jump)) return false;
        png_write_row(m_png, row);
        return true;
    }
    bool EndPng() {
        if (setjmp(m_failure.jump)) return false;
        png_write_end(m_png, m_info);
        Release();
        return true;
    }
    // Can be called repeatedly: the pointers are null afterwards, so the destructor does nothing
    // more here once EndPng has released them.
    void Release() {
        if (m_png != nullptr) png_destroy_write_struct(&m_png, &m_info);
        m_png = nullptr;
        m_info = nullptr;
    }
    std::string Failed() { return "cannot write " + m_sPath + ": " + m_failure.szMessage; }

    std::string m_sPath;
    ImageFormat m_eFormat = ImageFormat::kPng;
    std::size_t m_nRowBytes = 0;
    std::FILE* m_file = nullptr;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    PngFailure m_failure{};
};

// Light reflected, 0 (none) to kFullLight (paper white), as the print
// rows carry it before encoding.
constexpr std::uint32_t kFullLight = 65535;

// sRGB code of a linear reflectance, so that a viewer shows a pixel as
// light as the paper it stands for: half the paper inked looks half as
// bright, not as dark as code 128.
class SrgbEncoder {
  public:
    // Tabulates the curve at 4096 evenly spaced reflectances. Its steepest part, the linear start,
    // rises by 12.92 * 255 / 4095 = 0.80 codes per entry, so no output code is skipped in the
    // shadows.
    SrgbEncoder() {
        for (std::size_t i = 0; i < m_aCode.size(); ++i) {
            const double linear = static_cast<double>(i) / (m_aCode.size() - 1);
            const double v =
                linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
            m_aCode[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        }
    }
    std::uint8_t operator()(std::uint32_t light) const {
        // Rounds to the nearest table entry; light must not exceed kFullLight or the index leaves
        // the table. Half light, 32768, picks entry 2048 and gives code 188.
        return m_aCode[(light * (m_aCode.size() - 1) + kFullLight / 2) / kFullLight];
    }

  private:
    std::array<std::uint8_t, 4096> m_aCode{};
};

// The print laid on its sheet and averaged into the pixels of a smaller
// picture of the whole sheet, in linear light: each print pixel darkens the
// sheet's pixels by the share of them it covers.
class SheetResampler {
  public:
    // The print has `columns` x `rows` pixels of pixel.nWidth x pixel.nHeight
    // units; a sheet pixel is 1/dpi inch square.
    SheetResampler(const SheetPlacement& sheet, int dpi, PixelSize pixel, int columns, int rows)
        : m_fPixel(static_cast<double>(kUnitsPerInch) / dpi),
          m_nWidth(std::max(1, static_cast<int>(std::lround(sheet.nWidth / m_fPixel)))),
          m_nHeight(std::max(1, static_cast<int>(std::lround(sheet.nHeight / m_fPixel)))),
          m_nTop(sheet.nTop),
          m_nPrintPixelHeight(pixel.nHeight),
          m_nRows(rows) {
        m_aColumnStart.push_back(0);
        for (int x = 0; x < columns; ++x) {
            Spread(sheet.nLeft + std::int64_t{x} * pixel.nWidth, pixel.nWidth, m_nWidth, m_aColumn);
            m_aColumnStart.push_back(m_aColumn.size());
        }
    }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Lays print row y on the sheet; `done` gets every sheet row that is
    // finished (light per channel, 0 to kFullLight), in order.
    template <typename Done>
    void Add(int y, const std::uint16_t* light, Done&& done) {
        std::vector<Share> rows;
        Spread(m_nTop + std::int64_t{y} * m_nPrintPixelHeight, m_nPrintPixelHeight, m_nHeight,
               rows);
        if (!rows.empty()) EmitBefore(rows.front().nIndex, done);
        for (const Share& r : rows) {
            std::vector<double>& dark = Pending(r.nIndex);
            for (std::size_t x = 0; x + 1 < m_aColumnStart.size(); ++x)
                for (std::size_t k = m_aColumnStart[x]; k < m_aColumnStart[x + 1]; ++k) {
                    const Share& c = m_aColumn[k];
                    const double w = c.fShare * r.fShare;
                    for (int ch = 0; ch < 3; ++ch)
                        dark[static_cast<std::size_t>(c.nIndex) * 3 + ch] +=
                            w * (kFullLight - light[x * 3 + static_cast<std::size_t>(ch)]);
                }
        }
        if (y + 1 == m_nRows) EmitBefore(m_nHeight, done);
    }

  private:
    struct Share {
        int nIndex;     // sheet pixel
        double fShare;  // of its width (or height) that the print pixel covers
    };

    // The sheet pixels (of `count`) that [start, start + length) units cover.
    void Spread(std::int64_t start, int length, int count, std::vector<Share>& out) const {
        const double a = static_cast<double>(start), b = a + length;
        for (int i = std::max(0, static_cast<int>(std::floor(a / m_fPixel)));
             i < count && i * m_fPixel < b; ++i) {
            const double lo = std::max(a, i * m_fPixel), hi = std::min(b, (i + 1) * m_fPixel);
            if (hi > lo) out.push_back({i, (hi - lo) / m_fPixel});
        }
    }

    std::vector<double>& Pending(int row) {
        while (m_nFirstPending + static_cast<int>(m_aPending.size()) <= row)
            m_aPending.emplace_back(static_cast<std::size_t>(m_nWidth) * 3, 0.0);
        return m_aPending[static_cast<std::size_t>(row - m_nFirstPending)];
    }

    template <typename Done>
    void EmitBefore(int row, Done&& done) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(m_nWidth) * 3);
        for (; m_nFirstPending < std::min(row, m_nHeight); ++m_nFirstPending) {
            const bool has = !m_aPending.empty();
            for (std::size_t i = 0; i < out.size(); ++i) {
                const double dark = has ? m_aPending.front()[i] : 0.0;
                out[i] = static_cast<std::uint32_t>(
                    std::lround(std::clamp(kFullLight - dark, 0.0, double{kFullLight})));
            }
            if (has) m_aPending.erase(m_aPending.begin());
            done(out.data());
        }
    }

    double m_fPixel;  // units of a sheet pixel
    int m_nWidth, m_nHeight;
    int m_nTop;
    int m_nPrintPixelHeight;
    int m_nRows;
    std::vector<Share> m_aColumn;                 // the sheet pixels of each print column,
    std::vector<std::size_t> m_aColumnStart;      // those of column x from m_aColumnStart[x]
    std::vector<std::vector<double>> m_aPending;  // rows from m_nFirstPending on, darkness
    int m_nFirstPending = 0;
};

// Number of picture rows drawn per output line: with pitches of 160 and 40 it is 4. It is 1 when
// scale.bDots is set or the line pitch is no whole multiple of the dot pitch.
int LineRepeat(const DotGeometry& geometry, ImageScale scale) {
    const int repeat = geometry.SquareRepeat();
    return scale.bDots || repeat == 0 ? 1 : repeat;
}

// The light of the print, drawn in bands of rows on several threads (each
// with a raster of its own) and handed out row by row in page order. At
// most two bands per thread are held at a time.
class PrintBands {
  public:
    PrintBands(const DecodedPage& page, const DotShapes& shapes, PixelSize pixel)
        : m_page(page), m_shapes(shapes), m_pixel(pixel) {
        const DotRaster probe(page.image, GeometryOf(page), shapes, pixel.nWidth, pixel.nHeight);
        m_nWidth = probe.Width();
        m_nHeight = probe.Height();
        m_nBands = (m_nHeight + kBandRows - 1) / kBandRows;
        const unsigned cores =
            std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
        const int threads = std::max(1, std::min(static_cast<int>(cores), m_nBands));
        m_aSlots.resize(static_cast<std::size_t>(2 * threads));
        for (int t = 0; t < threads; ++t) m_aThreads.emplace_back([this] { Work(); });
    }
    PrintBands(const PrintBands&) = delete;
    PrintBands& operator=(const PrintBands&) = delete;
    ~PrintBands() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_aThreads) t.join();
    }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Light of picture row y (R, G, B per pixel, 0 to kFullLight); rows are
    // asked for from the top down.
    const std::uint16_t* Row(int y) {
        const int band = y / kBandRows;
        Slot& slot = m_aSlots[static_cast<std::size_t>(band) % m_aSlots.size()];
        std::unique_lock<std::mutex> lock(m_mutex);
        // Moving on gives up the slot of the previous band, so row pointers into that band are no
        // longer valid. Only that one slot is released, so bands must be visited one after
        // another, without gaps.
        if (band != m_nConsumed) {  // the band before is done with
            m_aSlots[static_cast<std::size_t>(m_nConsumed) % m_aSlots.size()].bReady = false;
            m_nConsumed = band;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return slot.bReady && slot.nBand == band; });
        // The pointer is read after the lock is gone. The slot's contents stay put because the
        // next band that maps to it, band + slot count, may not start until m_nConsumed has passed
        // this one.
        return slot.aLight.data() +
               static_cast<std::size_t>(y % kBandRows) * static_cast<std::size_t>(m_nWidth) * 3;
    }

  private:
    static constexpr int kBandRows = 32;
    static constexpr unsigned kMaxThreads = 8;

    struct Slot {
        int nBand = -1;
        bool bReady = false;
        std::vector<std::uint16_t> aLight;
    };

    void Work() {
        DotRaster raster(m_page.image, GeometryOf(m_page), m_shapes, m_pixel.nWidth,
                         m_pixel.nHeight);
        const std::uint32_t samples = raster.SamplesPerPixel();
        CoverageRow coverage;
        std::vector<std::uint16_t> light;
        for (;;) {
            int band = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_bStop || m_nNext >= m_nBands) return;
                band = m_nNext++;
                m_changed.wait(lock, [&] {
                    return m_bStop || band < m_nConsumed + static_cast<int>(m_aSlots.size());
                });
                if (m_bStop) return;
            }
            const int first = band * kBandRows, last = std::min(m_nHeight, first + kBandRows);
            light.assign(
                static_cast<std::size_t>(last - first) * static_cast<std::size_t>(m_nWidth) * 3, 0);
            raster.SeekRow(first);
            for (int y = first; y < last; ++y) {
                raster.NextRow(coverage);
                std::uint16_t* out = light.data() + static_cast<std::size_t>(y - first) *
                                                        static_cast<std::size_t>(m_nWidth) * 3;
                for (std::size_t x = 0; x < static_cast<std::size_t>(m_nWidth); ++x)
                    for (std::size_t c = 0; c < 3; ++c) {
                        // Paper white less the share of the samples that absorb.
                        const std::uint32_t dark = coverage.aChannel[c][x];
                        out[x * 3 + c] = static_cast<std::uint16_t>(
                            (std::uint64_t{samples - dark} * kFullLight + samples / 2) / samples);
                    }
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                Slot& slot = m_aSlots[static_cast<std::size_t>(band) % m_aSlots.size()];
                slot.aLight.swap(light);
                slot.nBand = band;
                slot.bReady = true;
            }
            m_changed.notify_all();
        }
    }

    const DecodedPage& m_page;
    const DotShapes m_shapes;
    const PixelSize m_pixel;
    int m_nWidth = 0, m_nHeight = 0, m_nBands = 0;
    // Guards the slots, m_nNext, m_nConsumed and m_bStop. The picture size and band count are set
    // before the threads start and do not change afterwards.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slot> m_aSlots;
    int m_nNext = 0;      // the next band to draw
    int m_nConsumed = 0;  // bands before this one have been handed out
    bool m_bStop = false;
    std::vector<std::thread> m_aThreads;
};

}  // namespace

// For a dot pitch of 40 and a line pitch of 160 the pixel is 40 x 40 when lines are repeated, and
// 40 x 160 with scale.bDots. A line pitch of 60 allows no repeat and gives 40 x 60. nShrink
// multiplies both sides.
PixelSize PicturePixel(const DotGeometry& geometry, ImageScale scale) {
    const int repeat = LineRepeat(geometry, scale);
    const int height = repeat > 1 || geometry.nLinePitch == geometry.nDotPitch
                           ? geometry.nDotPitch
                           : geometry.nLinePitch;
    return {geometry.nDotPitch * scale.nShrink, height * scale.nShrink};
}

std::string WriteInkImage(const std::string& path, const DecodedPage& page, int ink,
                          ImageFormat format, ImageScale scale) {
    const PageImage& img = page.image;
    const int repeat = LineRepeat(GeometryOf(page), scale);
    const int n = scale.nShrink;
    // Lines are repeated before shrinking; v / repeat below leads from a repeated row back to its
    // stored line.
    const int virtualLines = img.nLines * repeat;
    const int width = (img.Width() + n - 1) / n;
    const int height = (virtualLines + n - 1) / n;
    PictureFile file;
    if (std::string err = file.Open(path, width, height, 1, format); !err.empty()) return err;
    const int* shade = img.nBitsPerPixel == 2 ? kShade2 : kShade1;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum = 0, count = 0;
            // The limits clip blocks at the right and bottom edges. As width and height were
            // rounded up, each block still holds at least one pixel and count cannot be 0.
            for (int v = y * n; v < std::min((y + 1) * n, virtualLines); ++v)
                for (int u = x * n; u < std::min((x + 1) * n, img.Width()); ++u) {
                    sum += 255 - (255 * shade[img.Level(ink, v / repeat, u)]) / 256;
                    ++count;
                }
            // The mean is taken over grey codes, not over linear light as in the print picture,
            // and is cut down: three white pixels and one full one give 765 / 4 = 191.
            row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(sum / count);
        }
        if (std::string err = file.WriteRow(row.data()); !err.empty()) return err;
    }
    return file.Finish();
}

std::string WritePrintImage(const std::string& path, const DecodedPage& page,
                            const DotShapes& shapes, ImageFormat format, ImageScale scale,
                            const Overview& overview) {
    const PixelSize pixel = PicturePixel(GeometryOf(page), scale);
    PrintBands bands(page, shapes, pixel);
    const int width = bands.Width(), height = bands.Height();
    PictureFile file;
    if (std::string err = file.Open(path, width, height, 3, format); !err.empty()) return err;
    PictureFile small;
    SheetResampler sheet(overview.sheet, std::max(1, overview.nDpi), pixel, width, height);
    if (!overview.sPath.empty())
        if (std::string err = small.Open(overview.sPath, sheet.Width(), sheet.Height(), 3, format);
            !err.empty())
            return err;

    const SrgbEncoder encode;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> smallRow(static_cast<std::size_t>(sheet.Width()) * 3);
    std::string smallError;
    const auto writeSmall = [&](const std::uint32_t* done) {
        for (std::size_t i = 0; i < smallRow.size(); ++i) smallRow[i] = encode(done[i]);
        if (smallError.empty()) smallError = small.WriteRow(smallRow.data());
    };
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* light = bands.Row(y);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = encode(light[i]);
        if (std::string err = file.WriteRow(row.data()); !err.empty()) return err;
        if (overview.sPath.empty()) continue;
        sheet.Add(y, light, writeSmall);
        if (!smallError.empty()) return smallError;
    }
    if (std::string err = file.Finish(); !err.empty()) return err;
    return overview.sPath.empty() ? std::string() : small.Finish();
}

}  // namespace qn::inkview
