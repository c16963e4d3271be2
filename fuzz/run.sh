#!/bin/bash
# Runs every fuzz target (or those named) for SECONDS each, four at a time, with a 2 GB memory
# limit. Corpora grow in build/fuzz/corpus-<target>; findings land in build/fuzz/found-<target>/.
# Usage: fuzz/run.sh [SECONDS] [target ...]   (after building build/fuzz, see README.md)
set -u
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/fuzz
data=tests/data
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xml_reader archive_unpack base64_decode gif_reader svg_reader
    image_file layer_image project_xml project_archive palette_file effect_preset)

seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds" && "$build/fuzz/make_seeds" "$seeds/" || exit 1

seeds_of() {
    case $1 in
    xml_reader) echo "$data/xml $seeds/Document.xml $seeds/Preset.xml $seeds/palette.snp" ;;
    archive_unpack) echo "$data/archive $seeds/project.snf $seeds/preset.snfx" ;;
    base64_decode) echo "" ;;
    gif_reader) echo "$data/gif/reader $data/gif/hostile $data/gif/writer_2x2.gif" ;;
    svg_reader) echo "$data/svg" ;;
    image_file) echo "$data/imaging $seeds/picture.heic $seeds/dng_tagged.tif" ;;
    layer_image) echo "$data/layerimage $seeds/image.tsr $seeds/image.tsrz" ;;
    project_xml) echo "$seeds/Document.xml $data/project/xml" ;;
    project_archive) echo "$seeds/project.snf $seeds/preset.snfx $data/archive $data/project/archive" ;;
    palette_file) echo "$seeds/palette.snp $data/palette" ;;
    effect_preset) echo "$seeds/Preset.xml $data/preset" ;;
    esac
}

run() {
    local t=$1 corpus=$build/corpus-$1 found=$build/found-$1/
    mkdir -p "$corpus" "$found"
    for s in $(seeds_of "$t"); do
        [ -e "$s" ] && cp -r "$s"/. "$corpus"/ 2>/dev/null || cp "$s" "$corpus"/ 2>/dev/null
    done
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
        -artifact_prefix="$found" -print_final_stats=1 "$corpus" >"$build/log-$t.txt" 2>&1
    echo "$t: exit $? $(grep -E '^stat::number_of_executed_units' "$build/log-$t.txt")"
}

for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
    run "$t" &
done
wait
