# Sourced by the setup scripts that take a package of Debian trixie without installing anything
# of it. trixie_apt WORK TYPE [ARCH] writes a private apt configuration under WORK/apt (its own
# sources for trixie's main on the machine's mirror, its own lists and cache; the machine's apt
# configuration stays as it is), sets mirror and apt_options (the options that select it) and
# updates its lists, writing into $log. The caller defines fail.
trixie_apt() {
    local work=$1 type=$2 arch=${3:-}
    # The machine's Debian mirror, from its deb822 sources or its sources.list.
    mirror=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        mirror="$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' \
            /etc/apt/sources.list.d/debian.sources)"
    fi
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror="$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i)
            if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)"
    fi
    mirror="${mirror:-http://deb.debian.org/debian}"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [ -f "$keyring" ] || fail "no $keyring (package debian-archive-keyring)"

    local apt_dir="$work/apt"
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    {
        echo "Types: $type"
        echo "URIs: $mirror"
        echo "Suites: trixie"
        echo "Components: main"
        [ -z "$arch" ] || echo "Architectures: $arch"
        echo "Signed-By: $keyring"
    } >"$apt_dir/sources/trixie.sources"
    apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
                 -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    [ -z "$arch" ] || apt_options+=(-o APT::Architectures::="$arch")
    # As root apt downloads as the user _apt, which cannot write into this folder.
    [ "$(id -u)" != 0 ] || apt_options+=(-o APT::Sandbox::User=root)
    apt-get "${apt_options[@]}" update >>"$log" 2>&1 ||
        fail "apt-get update of the trixie sources on $mirror failed (see $log)"
}
