// The output of a band kept for the job's thread, and its replay there.
#include "engine/output/OutputCapture.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/output/LineOutput.h"
#include "engine/output/OutputBuffer.h"
#include "engine/output/SpillFile.h"
#include "engine/setup/EngineContext.h"

namespace qn {

namespace {

// Blocks of the standard size given back by captures that were written,
// kept for the captures still to come: mapping every block afresh would cost
// a page fault for every 4 KiB of output. Never more than were ever in use
// at once. Process-wide, as captures go from the threads that make them to
// the job's thread that writes them.
std::mutex g_poolMutex;
std::vector<MemoryBlock> g_pool;

MemoryBlock TakeBlock(std::size_t size) {
    if (size == kCaptureBlockSize) {
        std::lock_guard<std::mutex> lock(g_poolMutex);
        if (!g_pool.empty()) {
            MemoryBlock block = std::move(g_pool.back());
            g_pool.pop_back();
            return block;
        }
    }
    return MemoryBlock(size);
}

void GiveBlock(MemoryBlock block) {
    if (block.Size() != kCaptureBlockSize) return;
    std::lock_guard<std::mutex> lock(g_poolMutex);
    g_pool.push_back(std::move(block));
}

}  // namespace

int OutputCapture::Write(const std::uint8_t* bytes, std::int32_t len) {
    if (failed_) return 1;
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(len, 0));
    if (blocks_.empty() || blocks_.back().data.Size() - blocks_.back().nUsed < size) {
        Block block;
        block.data = TakeBlock(std::max(kCaptureBlockSize, size));
        block.nFirstCall = ends_.size();
        if (!block.data) {
            failed_ = true;
            return 1;
        }
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    if (size > 0) std::memcpy(block.data.Data() + block.nUsed, bytes, size);
    block.nUsed += size;
    ends_.push_back(static_cast<std::uint32_t>(block.nUsed));
    bytes_ += size;
    return 1;
}

void OutputCapture::PastTailStart() {
    if (holdAt_ < 0) holdAt_ = static_cast<std::int64_t>(ends_.size());
}

void OutputCapture::Replay(EngineContext* ctx) const {
    std::size_t call = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        const std::size_t last = b + 1 < blocks_.size() ? blocks_[b + 1].nFirstCall : ends_.size();
        std::uint32_t start = 0;
        for (; call < last; ++call) {
            if (static_cast<std::int64_t>(call) == holdAt_) HoldBackFromHere(ctx);
            WriteOutput(ctx, block.data.Data() + start,
                        static_cast<std::int32_t>(ends_[call] - start));
            start = ends_[call];
        }
    }
    if (holdAt_ == static_cast<std::int64_t>(ends_.size())) HoldBackFromHere(ctx);
}

OutputCapture::~OutputCapture() {
    Clear();
}

OutputCapture& OutputCapture::operator=(OutputCapture&& other) noexcept {
    if (this != &other) {
        Clear();
        blocks_ = std::move(other.blocks_);
        ends_ = std::move(other.ends_);
        bytes_ = other.bytes_;
        holdAt_ = other.holdAt_;
        failed_ = other.failed_;
        other.Clear();
    }
    return *this;
}

void OutputCapture::Clear() {
    for (Block& block : blocks_) GiveBlock(std::move(block.data));
    blocks_.clear();
    ends_.clear();
    bytes_ = 0;
    holdAt_ = -1;
    failed_ = false;
}

bool OutputCapture::WriteTo(int fd) const {
    for (const Block& block : blocks_)
        if (!WriteAll(fd, block.data.Data(), block.nUsed)) return false;
    // The ends as offsets into all of the bytes, one block's after another's.
    std::vector<std::uint32_t> ends(ends_.size());
    std::size_t call = 0;
    std::uint32_t base = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const std::size_t last = b + 1 < blocks_.size() ? blocks_[b + 1].nFirstCall : ends_.size();
        for (; call < last; ++call) ends[call] = base + ends_[call];
        base += static_cast<std::uint32_t>(blocks_[b].nUsed);
    }
    return WriteAll(fd, ends.data(), ends.size() * sizeof(std::uint32_t));
}

bool OutputCapture::ReadFrom(int fd, std::int64_t at, const Spilled& shape) {
    Clear();
    std::vector<std::uint32_t> ends(shape.nCalls);
    if (!ReadAllAt(fd, ends.data(), ends.size() * sizeof(std::uint32_t),
                   at + static_cast<std::int64_t>(shape.nBytes)))
        return false;
    // Back into blocks as Write would have filled them, call by call.
    std::uint32_t start = 0;
    for (std::size_t call = 0; call < ends.size();) {
        std::size_t last = call;
        while (last < ends.size() && (last == call || ends[last] - start <= kCaptureBlockSize))
            ++last;
        const std::size_t size = ends[last - 1] - start;
        Block block;
        block.data = TakeBlock(std::max(kCaptureBlockSize, size));
        block.nFirstCall = call;
        block.nUsed = size;
        if (!block.data || !ReadAllAt(fd, block.data.Data(), size, at + start)) {
            Clear();
            return false;
        }
        for (; call < last; ++call) ends_.push_back(ends[call] - start);
        start = ends[last - 1];
        blocks_.push_back(std::move(block));
    }
    bytes_ = shape.nBytes;
    holdAt_ = shape.nHoldAt;
    return true;
}

}  // namespace qn
