# Sourced by the clean-root checks. debian_root VARIANT HOOK LOG [OPTION...]: mmdebstrap
# makes a root of VARIANT of the Debian release this machine runs (its
# os-release, or VERGAS_DEBIAN_RELEASE: bookworm, trixie, sid) in a
# temporary folder, from the mirror this machine's apt uses, with a stable
# release's updates and security updates as a user's system has them; runs
# HOOK (a shell command, the root in $1) in it, and removes it again. The
# mirror here serves a fixed snapshot, whose release files are past their
# Valid-Until date. Its log goes to LOG; the OPTIONs go to mmdebstrap.

# The release's suites, one a line, as sources.list entries.
debian_sources() {
    mirror=http://deb.debian.org/debian
    case "$1" in
    sid | unstable) echo "deb $mirror $1 main" ;;
    *)
        echo "deb $mirror $1 main"
        echo "deb $mirror $1-updates main"
        echo "deb $mirror-security $1-security main"
        ;;
    esac
}

debian_release() {
    if [ -n "${VERGAS_DEBIAN_RELEASE:-}" ]; then
        echo "$VERGAS_DEBIAN_RELEASE"
    else
        # Unstable's os-release names the next release's codename, and
        # "/sid" after it.
        . /etc/os-release
        case "$PRETTY_NAME" in
        */sid) echo sid ;;
        *) echo "$VERSION_CODENAME" ;;
        esac
    fi
}

debian_root() {
    variant=$1 hook=$2 log=$3
    shift 3
    release=$(debian_release)
    debian_sources "$release" >"$log.list"
    mmdebstrap --variant="$variant" --aptopt='Acquire::Check-Valid-Until "false"' "$@" \
        --customize-hook="$hook" "$release" /dev/null "$log.list" </dev/null >"$log" 2>&1 \
        || { cat "$log" >&2; return 1; }
    grep -v '^I: ' "$log" || true
}
