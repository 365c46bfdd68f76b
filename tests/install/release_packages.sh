#!/bin/bash
# The release packages as the build target `package` makes them: the Windows build's zip and the
# native build's Debian package, each checked for what a user gets from it.
#   release_packages.sh CMAKE WINDOWS_BUILD NATIVE_BUILD SOURCE_DIR VERSION
# The zip: exactly Tarnwick.exe, QuickTime.qts, README.txt and COPYRIGHT.txt in one folder, the
# programs as built, README.txt the Windows program's own text and COPYRIGHT.txt the copyright
# file, with Windows line ends. The Debian package: its control
# fields (dpkg-deb --info), its files with their owners and modes (dpkg-deb --contents), the
# manual page it holds, and no error from lintian where lintian is installed.
set -u
cmake=$1
windows_build=$2
native_build=$3
source_dir=$4
version=$5

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# Compares what a command printed with what it should have printed, naming what it compared.
expect_equal() {
    local what=$1 actual=$2 expected=$3
    [ "$actual" = "$expected" ] ||
        fail "$what:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}

for build in "$windows_build" "$native_build"; do
    if [ ! -f "$build/CPackConfig.cmake" ]; then
        echo "FAILED: no build tree at $build (the README's test command makes both)"
        exit 1
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Makes the package FILE with the target `package` of the build tree BUILD, as a user does;
# fails, saying why, unless FILE is there afterwards.
make_package() {
    local build=$1 file=$2
    rm -f "$file"
    "$cmake" --build "$build" --target package >"$scratch/package.log" 2>&1 ||
        { cat "$scratch/package.log"; fail "the package target of $build failed"; }
    [ -f "$file" ] || { fail "no $file"; return 1; }
}

echo "-- the Windows release"
# FILE is ORIGINAL with Windows line ends: every line ends in CR LF, the last one too.
expect_windows_text() {
    local file=$1 original=$2 name lines crlf_lines
    name=$(basename "$file")
    lines=$(wc -l <"$file")
    crlf_lines=$(grep -c $'\r$' "$file")
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf_lines" ] ||
        fail "$name: $crlf_lines of its $lines lines end in CR LF"
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] ||
        fail "$name does not end in CR LF"
    tr -d '\r' <"$file" | cmp - "$original" ||
        fail "$name is not $(basename "$original") with Windows line ends"
}

zip_name=tarnwick-$version-win32
zip=$windows_build/$zip_name.zip
if make_package "$windows_build" "$zip"; then
    expect_equal "the zip's members" "$(unzip -Z1 "$zip" | LC_ALL=C sort)" \
        "$(printf '%s\n' "$zip_name/COPYRIGHT.txt" "$zip_name/QuickTime.qts" "$zip_name/README.txt" \
            "$zip_name/Tarnwick.exe")"
    unzip -q "$zip" -d "$scratch/zip"
    cmp "$scratch/zip/$zip_name/Tarnwick.exe" "$windows_build/Tarnwick.exe" ||
        fail "Tarnwick.exe is not the one built"
    cmp "$scratch/zip/$zip_name/QuickTime.qts" "$windows_build/QuickTime.qts" ||
        fail "QuickTime.qts is not the one built"
    readme=$scratch/zip/$zip_name/README.txt
    expect_windows_text "$readme" "$source_dir/doc/windows_readme.txt"
    expect_windows_text "$scratch/zip/$zip_name/COPYRIGHT.txt" "$source_dir/doc/copyright"
    grep -q 'QTSysDir' "$readme" || fail "README.txt does not say where QuickTime.qts is found"
    grep -q 'Tarnwick.exe 2048 1152 25000 c:' "$readme" ||
        fail "README.txt does not show the Windows command line"
    ! grep -q 'scripts/\|ffprobe\|/dev/' "$readme" || fail "README.txt speaks of the Linux tool"
    tr -d '\r' <"$scratch/zip/$zip_name/COPYRIGHT.txt" | grep -q '^License: Expat$' ||
        fail "COPYRIGHT.txt does not state the licence"
fi

echo "-- the Debian package"
architecture=$(dpkg --print-architecture)
deb=$native_build/tarnwick_${version}_$architecture.deb
if make_package "$native_build" "$deb"; then
    info=$(dpkg-deb --info "$deb")
    echo "$info"
    field() { dpkg-deb --field "$deb" "$1"; }
    expect_equal "Package" "$(field Package)" tarnwick
    expect_equal "Version" "$(field Version)" "$version"
    expect_equal "Architecture" "$(field Architecture)" "$architecture"
    expect_equal "Section" "$(field Section)" video
    expect_equal "Maintainer" "$(field Maintainer)" "Tarnwick developers <dev@tarnwick.invalid>"
    # The C and C++ runtimes the tool links, as dpkg-shlibdeps finds them.
    for library in libc6 libstdc++6 libgcc-s1; do
        field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -Fqx "$library" ||
            fail "Depends names no $library"
    done
    expect_equal "the synopsis" "$(field Description | head -n 1)" \
        "rescues the frames of a damaged QuickTime movie"
    [ "$(field Description | wc -l)" -gt 1 ] || fail "the description has no extended text"

    # The files, their modes and owners, as dpkg-deb lists them: "MODE OWNER SIZE DATE TIME PATH".
    contents=$(dpkg-deb --contents "$deb")
    echo "$contents"
    expect_equal "the files" "$(echo "$contents" | awk '$1 !~ /^d/ { print $1, $2, $6 }')" \
        "$(printf '%s\n' \
            "-rwxr-xr-x root/root ./usr/bin/tarnwick" \
            "-rw-r--r-- root/root ./usr/share/doc/tarnwick/changelog.gz" \
            "-rw-r--r-- root/root ./usr/share/doc/tarnwick/copyright" \
            "-rw-r--r-- root/root ./usr/share/man/man1/tarnwick.1.gz")"
    expect_equal "the folders' owners and modes" \
        "$(echo "$contents" | awk '$1 ~ /^d/ { print $1, $2 }' | sort -u)" "drwxr-xr-x root/root"

    dpkg-deb --extract "$deb" "$scratch/deb"
    gzip -dc "$scratch/deb/usr/share/man/man1/tarnwick.1.gz" | cmp - "$source_dir/doc/tarnwick.1" ||
        fail "the manual page is not doc/tarnwick.1"
    cmp "$scratch/deb/usr/share/doc/tarnwick/copyright" "$source_dir/doc/copyright" ||
        fail "the copyright file is not doc/copyright"
    # Debian's machine-readable form: the format's line first, the licence by its Debian name.
    expect_equal "the copyright file's format" "$(head -n 1 "$source_dir/doc/copyright")" \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    grep -q '^License: Expat$' "$source_dir/doc/copyright" ||
        fail "the copyright file states no licence"
    expect_equal "the changelog's latest entry" \
        "$(gzip -dc "$scratch/deb/usr/share/doc/tarnwick/changelog.gz" | head -n 1)" \
        "tarnwick ($version) unstable; urgency=medium"
    # Stripped, the tool still runs.
    expect_equal "the packaged tool's --version" "$("$scratch/deb/usr/bin/tarnwick" --version)" \
        "tarnwick $version"

    if command -v lintian >/dev/null; then
        echo "-- lintian"
        lintian --fail-on error "$deb" || fail "lintian found errors in $deb"
    else
        echo "-- lintian is not installed: the package is not checked by it"
    fi
fi

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "Both packages hold what they should."
