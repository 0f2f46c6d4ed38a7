# Sourced by the clean-root checks. debian_root VARIANT HOOK LOG: mmdebstrap
# makes a Debian 12 root of VARIANT in a temporary folder, from the mirror
# this machine's apt uses, with the release's updates and security updates
# as a user's system has them; runs HOOK (a shell command, the root in $1)
# in it, and removes it again. The mirror here serves a fixed snapshot,
# whose release files are past their Valid-Until date. Its log goes to LOG.
debian_root() {
    mirror=http://deb.debian.org/debian
    mmdebstrap --variant="$1" --aptopt='Acquire::Check-Valid-Until "false"' \
        --customize-hook="$2" bookworm /dev/null \
        "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
        "deb $mirror-security bookworm-security main" </dev/null >"$3" 2>&1 \
        || { cat "$3" >&2; return 1; }
    grep -v '^I: ' "$3" || true
}
