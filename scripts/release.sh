#!/usr/bin/env bash
# Makes a release of the commit that is checked out (uncommitted changes are not part of it):
# into dist/, the source tarball, the Debian package, the Windows zip and installer, and
# SHA256SUMS. Everything is built from the commit's own files (git archive) in a scratch folder,
# and every time stamp is the commit's (SOURCE_DATE_EPOCH), so that two runs from the same commit,
# in any folder on any machine with the same Debian packages, give the same bytes.
#
#   scripts/release.sh [COMMIT]      (default HEAD)
#   cd dist && sha256sum -c SHA256SUMS
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" strip-nondeterminism git
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export TZ=UTC LC_ALL=C.UTF-8
umask 022
jobs=$(nproc)
version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^project(mosaicDrift VERSION \([0-9.]*\) .*/\1/p')
[ -n "$version" ] || { echo "mosaicDrift: no version in CMakeLists.txt at $commit" >&2; exit 1; }
name=mosaicDrift-$version
dist=$PWD/dist
source scripts/at-exit.sh
scratch_folder scratch
echo "mosaicDrift: release $version of $commit (time stamps $(date -d "@$SOURCE_DATE_EPOCH" -u +%FT%TZ))" >&2

# The source: the commit's files, with the commit's time as every member's (git archive's way).
git archive --format=tar --prefix="$name/" "$commit" | gzip -9n >"$scratch/$name.tar.gz"
tar -xzf "$scratch/$name.tar.gz" -C "$scratch"
source_dir=$scratch/$name

# The Debian package.
(
    cd "$source_dir"
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs" >/dev/null
    cd build-release && cpack -G DEB >/dev/null
)
# The Windows zip and installer. cpack's zip keeps the files' times: they become the commit's.
(
    cd "$source_dir"
    scripts/windows.sh windows-release >/dev/null
    cd build-windows-release
    cpack -G ZIP >/dev/null
    cpack -G NSIS >/dev/null
    strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$name-windows-x64.zip" >/dev/null
)

rm -rf "$dist"
mkdir -p "$dist"
cp "$scratch/$name.tar.gz" "$source_dir"/build-release/mosaicdrift_"$version"_*.deb \
    "$source_dir/build-windows-release/$name-windows-x64.zip" "$source_dir/build-windows-release/$name-windows-x64.exe" \
    "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "mosaicDrift: the release is in $dist:" >&2
(cd "$dist" && ls -l)
