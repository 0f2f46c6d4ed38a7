#!/bin/sh
# Installs the build into a staging folder whose path has spaces, checks the
# installed tree and its desktop metadata, and runs the launcher with a
# stand-in for the program to see which folder it prepares and starts it in.
# Needs desktop-file-utils, appstream, appstream-compose and file.
#   check-install.sh CMAKE BUILD-DIR
set -eu
cmake=$1
build=$2

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
stage="$tmp/stage dir"
prefix="/opt/ver gas"
root=$stage$prefix
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >/dev/null

app=org.example.vergas
desktop=$root/share/applications/$app.desktop
metainfo=$root/share/metainfo/$app.metainfo.xml
for f in bin/vergas libexec/vergas/vergas; do
    [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
for f in share/vergas/fl.wav share/vergas/fs.wav share/icons/hicolor/scalable/apps/vergas.svg \
    "share/applications/$app.desktop" "share/metainfo/$app.metainfo.xml" share/man/man1/vergas.1; do
    [ -f "$root/$f" ] || fail "$f is missing"
done
png=$root/share/icons/hicolor/32x32/apps/vergas.png
file -b "$png" | grep -q '^PNG image data, 32 x 32, 4-bit colormap' \
    || fail "vergas.png is not a 32 x 32 16-colour PNG: $(file -b "$png")"
# The sizes a panel (22, 24), a task bar scaled 1.5 or 2 times and a launcher ask the theme for.
for size in 16 22 24 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/vergas.png
    file -b "$png" | grep -q "^PNG image data, $size x $size," \
        || fail "no $size x $size PNG icon in the theme: $(file -b "$png")"
done

desktop-file-validate "$desktop" || fail "desktop entry rejected"
# A menu searches the entry's keywords, a software centre the catalog's:
# the same words in every language.
/usr/bin/python3 - "$desktop" "$metainfo" <<'PY' || fail "the entry's and the metainfo's keywords differ"
import sys
import xml.etree.ElementTree as ET

entry = {}
for line in open(sys.argv[1], encoding="utf-8"):
    key, _, value = line.rstrip("\n").partition("=")
    if key == "Keywords" or key.startswith("Keywords["):
        entry[key[len("Keywords["):-1] if "[" in key else ""] = sorted(w for w in value.split(";") if w)
catalog = {}
for keyword in ET.parse(sys.argv[2]).getroot().iter("keyword"):
    lang = keyword.get("{http://www.w3.org/XML/1998/namespace}lang", "")
    catalog.setdefault(lang, []).append(keyword.text)
catalog = {lang: sorted(words) for lang, words in catalog.items()}
if entry != catalog:
    sys.exit(f"entry: {entry}\nmetainfo: {catalog}")
PY
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null \
    || fail "metainfo rejected: $(appstreamcli validate --no-net --pedantic "$metainfo")"
# The catalog a software centre builds from the tree: only here does an icon
# that the image loaders cannot read come to light.
appstreamcli compose --no-net --no-color --print-report=full --prefix "$prefix" --origin vergas \
    --result-root="$tmp/catalog" "$stage" >"$tmp/compose.log" 2>&1 \
    || fail "catalog not composed: $(cat "$tmp/compose.log")"

# The three files must name each other and what is installed.
key() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$root/bin/$(key Exec)" ] || fail "Exec=$(key Exec) is not an installed program"
[ -f "$root/share/icons/hicolor/32x32/apps/$(key Icon).png" ] || fail "Icon=$(key Icon) has no icon"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch $app.desktop"

# The stand-in notes where it was started and whether the sounds are there.
cat >"$root/libexec/vergas/vergas" <<'EOF'
#!/bin/sh
pwd -P >"$REPORT"
cat fl.wav fs.wav >/dev/null && echo sounds >>"$REPORT"
exit 0
EOF
report=$tmp/report
launch() { env REPORT="$report" "$@" || fail "launcher ended with status $?"; }
data="$tmp/data home"
work=$data/vergas
sounds=$(cd "$root/share/vergas" && pwd -P)

check_started_in() {
    [ "$(sed -n 1p "$report")" = "$(cd "$1" && pwd -P)" ] || fail "$2: started in $(sed -n 1p "$report")"
    [ "$(sed -n 2p "$report")" = sounds ] || fail "$2: sounds not readable"
    rm -f "$report"
}

links_ok() {
    for name in fl.wav fs.wav; do
        [ "$(readlink "$work/$name")" = "$sounds/$name" ] || return 1
    done
}

launch HOME="$tmp/home" XDG_DATA_HOME="$data" "$root/bin/vergas"
check_started_in "$work" "first start"
links_ok || fail "first start: links not made"

printf 'my note\r\n' >"$work/Memorial.txt"
ln -sf "$tmp/old prefix/fl.wav" "$work/fl.wav"
rm "$work/fs.wav" && echo mine >"$work/fs.wav"
launch HOME="$tmp/home" XDG_DATA_HOME="$data" "$root/bin/vergas"
check_started_in "$work" "second start"
[ "$(readlink "$work/fl.wav")" = "$sounds/fl.wav" ] || fail "broken link not renewed"
[ ! -L "$work/fs.wav" ] && [ "$(cat "$work/fs.wav")" = mine ] || fail "the user's own sound replaced"
[ "$(cat "$work/Memorial.txt")" = "$(printf 'my note\r')" ] || fail "note changed"

# Without an absolute XDG_DATA_HOME the folder goes under ~/.local/share, and
# a symbolic link to the launcher finds the installation all the same.
mkdir "$tmp/path dir"
ln -s "$root/bin/vergas" "$tmp/path dir/vergas"
for xdg in "" relative/dir; do
    rm -rf "$tmp/home"
    launch HOME="$tmp/home" XDG_DATA_HOME="$xdg" "$tmp/path dir/vergas"
    check_started_in "$tmp/home/.local/share/vergas" "XDG_DATA_HOME='$xdg'"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install tree and launcher OK"
