#!/bin/sh
# Checks that the include graph of the programs runs one way, from the top
# layer down:
#
#   filter -> engine/pipeline -> engine/output -> engine/halftone
#          -> engine/color -> engine/setup -> src_header -> family
#   config -> src_header -> family
#   cups (the CUPS filter rastertoqx) -> runner, src_header -> family
#   runner (inkfilter as a child process) -> nothing of the tree
#
# A file of a layer may include headers of its own directory and of the
# layers below it, never of a layer above it, of config, tools or tests.
# Tools and tests stand above every layer and are not checked. The build
# enforces the same through each library's include root; this check also
# catches a library that was made to link upwards.
# Usage: tools/check-layers.sh (exit status 1 and one line per upward include)
cd "$(dirname "$0")/.." || exit 2
find family src_header engine filter config runner cups -name '*.cpp' -o -name '*.h' | sort | awk '
BEGIN {
    # Each layer with everything it may include.
    below["family"]           = "family"
    below["src_header"]       = "src_header " below["family"]
    below["engine/setup"]     = "engine/setup " below["src_header"]
    below["engine/color"]     = "engine/color " below["engine/setup"]
    below["engine/halftone"]  = "engine/halftone " below["engine/color"]
    below["engine/output"]    = "engine/output " below["engine/halftone"]
    below["engine/pipeline"]  = "engine/pipeline " below["engine/output"]
    below["filter"]           = "filter " below["engine/pipeline"]
    below["config"]           = "config " below["src_header"]
    below["runner"]           = "runner"
    below["cups"]             = "cups runner " below["src_header"]
    bad = 0
    files = 0
}
function dirname(path) {
    sub("/[^/]*$", "", path)
    return path
}
function allowed(from, to,    n, list, i) {
    n = split(below[from], list, " ")
    for (i = 1; i <= n; ++i) if (list[i] == to) return 1
    return 0
}
{
    file = $0
    layer = dirname(file)
    if (!(layer in below)) {
        print file ": directory " layer " is not in the layer table of tools/check-layers.sh"
        bad = 1
        next
    }
    ++files
    line = 0
    while ((getline text < file) > 0) {
        ++line
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        header = text
        sub(/^[^"]*"/, "", header)
        sub(/".*$/, "", header)
        if (header !~ /\//) continue  # beside the file, or generated (PrinterRoot.h)
        target = dirname(header)
        if (!allowed(layer, target)) {
            print file ":" line ": includes " header " (" target " is not below " layer ")"
            bad = 1
        }
    }
    close(file)
}
END {
    if (!bad) print "include layers: " files " files, every include runs downwards"
    exit bad
}'
