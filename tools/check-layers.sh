#!/bin/sh
# Checks that the include graph of the programs runs one way, down the layers
# of the build. The layers come from CMake itself: every library made with
# qn_layer_library is a row of <build>/layers.txt (cmake/LayerTable.cmake),
# bottom first, with the layer libraries it links; nothing here repeats them.
#
# - A layer library links only layers made before it (the order of the
#   add_subdirectory lines of CMakeLists.txt is the order of the layers).
# - A file of a layer's directory includes headers of its own directory and
#   of the layers its library links, directly or through them, never others.
#   Quoted includes with a path, includes without one (beside the file, or a
#   header generated for a layer into the build tree) and <...> includes of
#   files of the tree are all checked.
# - Every directory that holds code is a layer's, or a directory of the tools
#   and tests (tools, tests, fuzz, man, and data with the generator of the
#   model files), which stand above every layer and are not checked, or a
#   layer this build leaves out (qn_layer_not_built).
#
# The build enforces the same through each library's include root; this
# check also names the fault when a library was made to link upwards.
# Usage: tools/check-layers.sh [BUILD_DIR]   (default build; exit status 1
# and one line per fault, 2 when the build has no layer table)
cd "$(dirname "$0")/.." || exit 2
BUILD=${1:-build}
TABLE=$BUILD/layers.txt
if [ ! -f "$TABLE" ]; then
    echo "check-layers: no layer table $TABLE: configure that build first (cmake --preset default)" >&2
    exit 2
fi
find . \( -path './build*' -o -path './demo' -o -path './.*' \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print |
    sed 's|^\./||' | sort | awk -v table="$TABLE" '
function dirname(path) {
    if (path !~ /\//) return "."
    sub("/[^/]*$", "", path)
    return path
}
# Removes "." and "dir/.." steps from a relative path.
function normalize(path,    n, parts, out, i, k) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; ++i) {
        if (parts[i] == "." || parts[i] == "") continue
        if (parts[i] == ".." && k > 0 && out[k] != "..") { --k; continue }
        out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
    return path == "" ? "." : path
}
function exists(path,    line, status) {
    status = (getline line < path)
    if (status >= 0) close(path)
    return status >= 0
}
function allowed(layer, target) {
    return index(" " may_include[layer] " ", " " target " ") > 0
}
function fault(text) {
    print text
    bad = 1
}
BEGIN {
    bad = 0
    files = 0
    while ((getline row < table) > 0) {
        n = split(row, field, " ")
        if (field[1] == "layer") {
            lib = field[2]
            dir = field[3]
            reach[lib] = dir
            for (i = 4; i <= n; ++i) {
                if (!(field[i] in reach)) {
                    fault("layers: " lib " (" dir ") links " field[i] ", which is not a layer below it")
                    continue
                }
                reach[lib] = reach[lib] " " reach[field[i]]
            }
            layer_dir[dir] = 1
            may_include[dir] = may_include[dir] " " reach[lib]
        } else if (field[1] == "generated") {
            generated_dirs[++generated_count] = field[3]
            generated_owner[generated_count] = field[2]
        } else if (field[1] == "not-built") {
            not_built[field[2]] = 1
        }
    }
    close(table)
    for (i = 1; i <= generated_count; ++i) {
        lib = generated_owner[i]
        split(reach[lib], list, " ")
        generated_layer[i] = list[1]
    }
    above["tools"] = above["tests"] = above["fuzz"] = above["man"] = above["data"] = 1
}
# The directory of the tree a header of `file` comes from, or "" where it
# is none of the tree (a system header).
function source_of(file, header, quoted,    beside, i) {
    beside = dirname(file) "/" header
    if (quoted && exists(beside)) return normalize(dirname(beside))
    if (exists(header)) return normalize(dirname(header))  # by its path from the top
    for (i = 1; i <= generated_count; ++i) {
        if (exists(generated_dirs[i] "/" header)) return generated_layer[i]
    }
    return quoted && header !~ /\// ? "?" : ""
}
{
    file = $0
    layer = dirname(file)
    top = file
    sub("/.*$", "", top)
    if (top in above) next
    if (layer in not_built) next
    if (!(layer in layer_dir)) {
        fault(file ": directory " layer " holds code but no layer library of the build (qn_layer_library) comes from it")
        next
    }
    ++files
    line = 0
    while ((getline text < file) > 0) {
        ++line
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
        quoted = text ~ /^[ \t]*#[ \t]*include[ \t]*"/
        header = text
        sub(/^[^"<]*["<]/, "", header)
        sub(/[">].*$/, "", header)
        target = source_of(file, header, quoted)
        if (target == "") continue
        if (target == "?") {
            fault(file ":" line ": includes " header ", which is neither beside it nor a generated header of a layer")
        } else if (!allowed(layer, target)) {
            fault(file ":" line ": includes " header " (" target " is not below " layer ")")
        }
    }
    close(file)
}
END {
    if (!bad) print "include layers: " files " files, every include runs downwards"
    exit bad
}'
