// The one conversion of a pixel into the ink amounts the halftoning kernels
// print, and the cache of colours every kernel converts through. A colour fix
// lands here once for the error diffusion's fast pass, its pixel-by-pixel
// pass and the ordered dither alike.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/color/ColorConvert.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"

namespace qn {

// Ink amounts C, M, Y, K of one colour (0..1023).
using InkAmounts = std::array<std::uint16_t, 4>;

// The pixel at rgb through the band's tables: ConvertPixel, then the ink
// stage of the band's halftone method; in black-only mono the gray curve on
// black alone, with no colour ink. (Inline: it runs for every colour a
// kernel meets first.)
inline InkAmounts ConvertToInk(const std::uint8_t* rgb, const EngineContext* ctx) {
    InkAmounts device;
    ConvertPixel(rgb, device.data(), ctx);
    if (ctx->pHalftoneState->nInkMode == kInkModeBlackOnly) {
        // Black only: the gray byte through the gray curve, no colour ink.
        return {0, 0, 0, ctx->pGrayCurve[device[3] & 0xFF]};
    }
    InkAmounts ink;
    ctx->pHalftoneMethod->pfnInkStage(device.data(), ink.data(), ctx);
    return ink;
}

// The colour R, G, B as one key, R in the low byte; paper white is kWhiteKey.
inline std::uint32_t ColourKey(const std::uint8_t* rgb) {
    return std::uint32_t{rgb[0]} | (std::uint32_t{rgb[1]} << 8) | (std::uint32_t{rgb[2]} << 16);
}
inline constexpr std::uint32_t kWhiteKey = 0xFFFFFF;

// ConvertToInk with a cache of the colours met before: pages repeat their
// colours from pixel to pixel and from line to line. `Form` is what a kernel
// keeps of a colour, made once per colour by Form::From(const InkAmounts&).
// The cache holds for one set of colour tables: Forget when they change. One
// converter per thread.
template <class Form>
class InkConverter {
  public:
    InkConverter() : entries_(new (std::nothrow) Entry[kEntries]) {
        if (entries_) std::memset(static_cast<void*>(entries_.get()), 0, sizeof(Entry) * kEntries);
    }

    // The form of the colour at rgb. The reference holds until the next call.
    const Form& Convert(const EngineContext* ctx, const std::uint8_t* rgb) {
        return Convert(ctx, rgb, ColourKey(rgb));
    }
    // The same for a caller that has the colour's key already.
    const Form& Convert(const EngineContext* ctx, const std::uint8_t* rgb, std::uint32_t key) {
        // Without its table (memory that could not be had) the converter
        // still remembers the last colour.
        Entry* entry = entries_ ? &entries_[(key * 2654435761u) >> kShift] : &last_;
        if (entry->generation != generation_ || entry->key != key)
            *entry = {key, generation_, Form::From(ConvertToInk(rgb, ctx))};
        return entry->form;
    }

    // Forgets every colour: the tables are about to change.
    void Forget() {
        if (++generation_ == 0) {  // after 2^32 forgets: the entries afresh
            if (entries_)
                std::memset(static_cast<void*>(entries_.get()), 0, sizeof(Entry) * kEntries);
            last_ = Entry{};
            generation_ = 1;
        }
    }

  private:
    struct Entry {
        std::uint32_t key;         // the colour, R G B in the low 24 bits
        std::uint32_t generation;  // valid while it equals generation_
        Form form;
    };
    static constexpr int kShift = 20;  // 4096 entries, from the top bits of the hash
    static constexpr std::uint32_t kEntries = 1u << (32 - kShift);
    std::unique_ptr<Entry[]> entries_;
    Entry last_{};
    std::uint32_t generation_ = 1;
};

// The colours of one kernel call, pixel after pixel: the current colour's
// form, converted again only where the colour changes. A call starts as if it
// had just met paper white and given it no ink, so a white run before the
// call's first other colour costs no conversion and prints nothing.
template <class Form>
class CallColours {
  public:
    CallColours(InkConverter<Form>& converter, const EngineContext* ctx)
        : converter_(converter), ctx_(ctx), form_(Form::From(InkAmounts{})) {}

    // Makes the colour at rgb current; true when it differs from the last.
    bool Load(const std::uint8_t* rgb) {
        const std::uint32_t key = ColourKey(rgb);
        if (key == key_) return false;
        key_ = key;
        form_ = converter_.Convert(ctx_, rgb);
        return true;
    }
    const Form& Current() const { return form_; }

  private:
    InkConverter<Form>& converter_;
    const EngineContext* ctx_;
    std::uint32_t key_ = kWhiteKey;
    Form form_;
};

}  // namespace qn
