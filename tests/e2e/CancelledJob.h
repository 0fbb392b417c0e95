// What the stream of a cancelled job must be, held against the stream of
// the same job printed whole: the whole job's stream cut between two whole
// commands (a raster block, and a paper feed with its block, counting as
// one), then a form feed and the printer reset; or, where the cut sheet had
// had its own form feed, whole sheets and the reset. And inkview must read
// it so: "cancelled inside page N: every command whole" for the page the
// cut lies in. Shared by the cancel tests of inkfilter and of the CUPS
// route.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tools/inkview/PageDecoder.h"

namespace qn::e2e {

class CancelledJob {
  public:
    // `whole`: the job's complete stream. Failure() says why it cannot
    // serve (it does not decode, or does not end on a command boundary).
    explicit CancelledJob(std::string whole);
    const std::string& Failure() const { return m_sFailure; }
    const std::string& Whole() const { return m_sWhole; }
    std::size_t Sheets() const { return m_aSheetEnds.size(); }

    // Empty when `stream` is such a stream of the job, else what is wrong.
    // It is written to `scratchPath` for inkview. With bCutCanLookWhole a
    // cut page may read as the whole shorter page it equals byte for byte
    // (the one-store Draft layout), provided its dots are the job's.
    std::string Check(const std::string& stream, const std::string& scratchPath,
                      bool bCutCanLookWhole) const;

  private:
    std::string SameDotsAsTheJob(const std::string& stream) const;

    std::string m_sWhole;
    std::string m_sFailure;
    std::set<std::size_t> m_boundaries;
    std::vector<std::size_t> m_aSheetEnds;  // offsets just after each sheet's form feed
    std::vector<inkview::DecodedPage> m_aPages;
};

}  // namespace qn::e2e
