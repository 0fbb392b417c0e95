// Built into rastertoqx and the CUPS tests; in effect under AddressSanitizer
// only. libcups 2.4 never frees the print presets of the PPD cache that
// cupsMarkOptions builds (for print-quality, print-color-mode, media): the
// leak checker is told so, with whole stacks, so that the suppression
// names exactly that function and no leak of ours can hide behind it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_ppdCacheCreateWithPPD\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif
