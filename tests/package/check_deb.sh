#!/usr/bin/env bash
# Builds the Debian package from a configured build folder into a scratch folder and checks what
# a user gets: the files in place, the control fields, and lintian without errors.
#   check_deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/quorvel_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no quorvel_${version}_*.deb in $(ls "$work")"

contents=$(dpkg-deb --contents "$deb" | sed -E 's/^([^ ]+ +){5}//; s|^\./|/|')
for f in /usr/bin/quorvel /usr/bin/quorvel-cli /usr/bin/quorvel-commhub /usr/bin/quorvel-sim \
         "/usr/share/quorvel/QuorvelPomoc/html/O programie.html" \
         /usr/share/applications/pl.velkora.quorvel.desktop /usr/share/metainfo/pl.velkora.quorvel.metainfo.xml \
         /usr/share/mime/packages/quorvel.xml /usr/share/icons/hicolor/scalable/apps/quorvel.svg \
         /usr/share/icons/hicolor/16x16/apps/quorvel.png /usr/share/icons/hicolor/256x256/apps/quorvel.png \
         /usr/share/man/man1/quorvel.1.gz /usr/share/man/man1/quorvel-cli.1.gz /usr/share/man/man1/quorvel-commhub.1.gz \
         /usr/share/man/man1/quorvel-sim.1.gz /usr/share/quorvel/screenshots/main.png \
         /usr/share/doc/quorvel/copyright /usr/share/doc/quorvel/changelog.gz /usr/lib/systemd/user/quorvel-commhub.service; do
  grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done
# Nothing of the build's own layout, and nothing outside /usr.
if grep -q 'bin/QuorvelPomoc\|/usr/local\|^/build' <<<"$contents"; then fail "stray files: $contents"; fi

info=$(dpkg-deb --info "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = quorvel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Section)" ] && [ -n "$(field Priority)" ] && [ -n "$(field Maintainer)" ] || fail "Section, Priority or Maintainer missing"
depends=$(field Depends)
for d in 'libc6 (' 'libqt6widgets6 (' 'libpugixml1v5 (' fonts-liberation2 qt6-translations-l10n libqt6svg6; do
  grep -qF "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
grep -q 'Przeglądarka archiwum' <<<"$info" || fail "no Polish description"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -q '^E: ' "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian errors"; fi
  cat "$work/lintian.log"
fi
echo "ok: $(basename "$deb")"
