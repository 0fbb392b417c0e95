// The checks of a cancelled job's stream against the whole job's.
#include "tests/e2e/CancelledJob.h"

#include <algorithm>
#include <span>

#include "engine/output/CommandFraming.h"
#include "tests/e2e/E2eSupport.h"
#include "tools/inkview/InkStream.h"

namespace qn::e2e {

namespace {

std::span<const std::uint8_t> Span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Parses and decodes a stream in the process; false with the reason.
bool Decode(const std::string& stream, inkview::Job& job, std::vector<inkview::DecodedPage>& pages,
            std::string& why) {
    if (const inkview::StreamError err = inkview::ParseStream(Span(stream), job)) {
        why = err.sMessage;
        return false;
    }
    for (const inkview::Page& page : job.aPages) {
        inkview::DecodedPage decoded;
        if (const inkview::StreamError err = inkview::DecodePage(Span(stream), page, {}, decoded)) {
            why = err.sMessage;
            return false;
        }
        pages.push_back(std::move(decoded));
    }
    return true;
}

}  // namespace

CancelledJob::CancelledJob(std::string whole) : m_sWhole(std::move(whole)) {
    const std::span<const std::uint8_t> bytes = Span(m_sWhole);
    m_boundaries.insert(0);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t n = CommandLength(bytes.subspan(pos));
        if (n == 0 || n > bytes.size() - pos) break;
        m_boundaries.insert(pos += n);
    }
    if (m_boundaries.count(m_sWhole.size()) == 0) {
        m_sFailure = "the whole job's stream does not end on a command boundary";
        return;
    }
    inkview::Job job;
    std::string why;
    if (!Decode(m_sWhole, job, m_aPages, why)) {
        m_sFailure = "the whole job's stream does not decode: " + why;
        return;
    }
    for (const inkview::Page& page : job.aPages)
        m_aSheetEnds.push_back(page.nEndOffset + (page.bHeldFormFeed ? 2 : 1));
}

std::string CancelledJob::Check(const std::string& s, const std::string& scratchPath,
                                bool bCutCanLookWhole) const {
    if (s == m_sWhole) return {};
    if (s.size() < 2 || s.compare(s.size() - 2, 2, "\x1B\x40") != 0)
        return "the stream does not end with ESC @";
    const std::string body = s.substr(0, s.size() - 2);
    std::size_t cut = body.size();
    bool sheetsWhole = false;
    int cancelledPage = 0;
    if (StartsWith(m_sWhole, body) &&
        std::find(m_aSheetEnds.begin(), m_aSheetEnds.end(), cut) != m_aSheetEnds.end()) {
        sheetsWhole = true;  // the cut sheet had had its own form feed
    } else {
        if (body.empty() || body.back() != '\x0C') return "no form feed before ESC @";
        cut = body.size() - 1;
        if (!StartsWith(m_sWhole, body.substr(0, cut)))
            return "the bytes before the form feed are not the job's first " + std::to_string(cut) +
                   " bytes";
        if (m_boundaries.count(cut) == 0)
            return "the cut at byte " + std::to_string(cut) + " falls inside a command";
        if (std::count(m_aSheetEnds.begin(), m_aSheetEnds.end(), cut) != 0)
            return "a second form feed after a sheet that had its own";
        cancelledPage =
            1 + static_cast<int>(std::count_if(m_aSheetEnds.begin(), m_aSheetEnds.end(),
                                               [&](std::size_t end) { return end <= cut; }));
    }
    test::WriteFile(scratchPath, s);
    const test::RunResult view = test::RunProgram({InkviewPath(), scratchPath, "--quiet"});
    const std::string at =
        " (cut at byte " + std::to_string(cut) + " of " + std::to_string(m_sWhole.size()) + ")";
    if (sheetsWhole) {
        if (view.nExitStatus != 0) return "inkview on whole sheets: " + view.sErr + at;
        return {};
    }
    const std::string verdict =
        "cancelled inside page " + std::to_string(cancelledPage) + ": every command whole";
    if (view.nExitStatus == 5 && view.sErr.find(verdict) != std::string::npos) return {};
    if (view.nExitStatus == 0 && bCutCanLookWhole) {
        const std::string differs = SameDotsAsTheJob(s);
        return differs.empty() ? differs : differs + at;
    }
    return "inkview: status " + std::to_string(view.nExitStatus) + ", " + view.sErr +
           " (expected \"" + verdict + "\")" + at;
}

// A cut stream read as whole pages: their dots are the job's, line for line,
// as far as they go.
std::string CancelledJob::SameDotsAsTheJob(const std::string& s) const {
    inkview::Job job;
    std::vector<inkview::DecodedPage> pages;
    std::string why;
    if (!Decode(s, job, pages, why)) return "the stream inkview took does not decode: " + why;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const inkview::PageImage& a = pages[p].image;
        const inkview::PageImage& b = m_aPages[p].image;
        if (a.nRowBytes != b.nRowBytes || a.nLines > b.nLines)
            return "page " + std::to_string(p + 1) + " has another shape than the job's";
        for (int ink = 0; ink < inkview::kInks; ++ink)
            for (int y = 0; y < a.nLines; ++y)
                if (!std::equal(a.Row(ink, y), a.Row(ink, y) + a.nRowBytes, b.Row(ink, y)))
                    return "page " + std::to_string(p + 1) + " line " + std::to_string(y) +
                           " differs from the job's";
    }
    return {};
}

}  // namespace qn::e2e
