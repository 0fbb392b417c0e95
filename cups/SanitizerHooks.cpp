// Built into rastertoqx, the CUPS tests and the CUPS fuzz targets; in effect
// under AddressSanitizer only. libcups 2.4 leaks in two places: it never
// frees the print presets of the PPD cache that cupsMarkOptions builds (for
// print-quality, print-color-mode, media), and its PPD reader loses the
// first copy of a keyword that a PPD repeats (*NickName twice). The leak
// checker is told so, with whole stacks, so that each suppression names
// exactly that function of libcups and no leak of ours can hide behind it.
#if defined(__SANITIZE_ADDRESS__)
#define QN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QN_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_ppdCacheCreateWithPPD\nleak:_ppdOpen\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif
