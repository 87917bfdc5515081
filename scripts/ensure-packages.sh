# Sourced by the other scripts: ensure_packages PACKAGE... installs the Debian packages that are
# missing (as root, with apt-get), or says which to install and stops. While another program
# holds the package manager's lock (an unattended upgrade, another install), it waits for it,
# ORBEL_APT_LOCK_WAIT seconds at most (default 180), trying again every ORBEL_APT_LOCK_POLL
# seconds (default 5), before giving up.

# apt-get with the given arguments, again while it fails because the lock is held; its output is
# shown only when it fails.
apt_get_waiting() {
    local limit=${ORBEL_APT_LOCK_WAIT:-180} poll=${ORBEL_APT_LOCK_POLL:-5}
    local start=$SECONDS said="" out status
    while :; do
        out=$(apt-get -o DPkg::Lock::Timeout=0 "$@" 2>&1) && return 0
        status=$?
        if ! grep -Eq 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' \
            <<<"$out" || ((SECONDS - start >= limit)); then
            printf '%s\n' "$out" >&2
            return $status
        fi
        if [ -z "$said" ]; then
            echo "waiting for the package manager's lock, held by another program (at most ${limit} s)" >&2
            said=1
        fi
        sleep "$poll"
    done
}

ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt_get_waiting update -qq || true
        apt_get_waiting install -y -qq --no-install-recommends "${missing[@]}" || {
            echo "apt-get could not install: ${missing[*]}" >&2
            exit 1
        }
    else
        echo "please install these Debian packages first: ${missing[*]}" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# What building needs (the build is configured with its tests, so GoogleTest too), and what the
# tests need beside it: the label fonts of the cairo renderer (Nimbus Sans Bold has Helvetica's
# metrics; Droid Sans Fallback, or Noto Sans CJK where installed, draws Chinese and Japanese
# labels by fallback); orbel-tty's sixel images decoded by libsixel's sixel2png and shown in xterm,
# its kitty images in kitty, on Xvfb, typed into with xdotool.
ORBEL_BUILD_PACKAGES=(cmake g++ make pkg-config libcairo2-dev libpango1.0-dev libspng-dev zlib1g-dev
                      libgtest-dev libcpp-httplib-dev libsixel-dev)
# What making the Debian package needs beside the build: dpkg-shlibdeps (dpkg-dev), which works
# out the package's Depends, and file, with which CPack finds the executables to hand it.
ORBEL_PACKAGE_PACKAGES=(dpkg-dev file)
ORBEL_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev ghostscript hp2xx libxml2-utils strace
                     tmux groff clang libclang-rt-14-dev chromium imagemagick qpdf
                     poppler-utils fonts-dejavu-core fontconfig fonts-urw-base35
                     fonts-droid-fallback nodejs libsixel-bin xterm xvfb xdotool screen kitty
                     "${ORBEL_PACKAGE_PACKAGES[@]}" lintian man-db bash-completion)
