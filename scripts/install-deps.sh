#!/usr/bin/env bash
# Installs every Debian package that building, testing and the peer comparisons need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # LLVM's linker, which the ci preset links with
  lld
  # clang with its libFuzzer runtime, for the fuzz test of the session reader
  clang libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-svg-dev libqt6svgwidgets6 qt6-webengine-dev qt6-webengine-dev-tools
  # the browser's renderer process program calls Qt WebEngine's process entry
  qt6-webengine-private-dev
  qt6-webchannel-dev qt6-image-formats-plugins libgl-dev
  # libraries
  libfmt-dev nlohmann-json3-dev libpugixml-dev libzip-dev zlib1g-dev libcurl4-openssl-dev libxlsxwriter-dev
  # fonts for stable layouts
  fonts-open-sans fonts-dejavu-core
  # the icons the windows draw their pictures from (compiled in at build time)
  breeze-icon-theme
  # the script libraries of the HTML option pages (copied into their archive by the build)
  libjs-jquery libjs-select2.js
  # the spinners and the accordion of the tree formatting pages
  libjs-jquery-ui
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb
  # the journeys: the real program under a virtual screen and a window manager, its controls found
  # through accessibility on a private session bus, real input events, screenshots
  openbox xcompmgr xdotool x11-utils python3-pyatspi at-spi2-core dbus dbus-x11 imagemagick
  # external programs the workbench runs
  muscle3 iqtree
  # independent peers for numerical comparisons
  r-base-core r-cran-ape r-cran-phangorn python3 python3-biopython python3-dendropy python3-numpy
  raxml quicktree clustalw emboss emboss-test hyphy-common phylip paml python3-openpyxl python3-odf python3-xlrd python3-xlsxwriter
  libreoffice-calc-nogui
  # io_lib's trace tools (convert_trace, scf_dump): read back and convert the SCF files the trace editor writes
  staden-io-lib-utils
  # readers of the tree images (SVG, PDF, PNG, BMP, TIFF)
  libxml2-utils librsvg2-bin poppler-utils libtiff-tools python3-pil
  # a locale with ',' as the decimal separator for the locale-independence tests
  locales
  # OpenSSL's headers: the HTTPS client adds the deployment's CA file to libcurl's store
  libssl-dev
  # HyPhy's SLAC run on the NEXUS file the codon-selection upload sends
  hyphy-pt
  # PCRE2: the regular expressions of the species-name cleaning
  libpcre2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

make_comma_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  make_comma_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
make_comma_locale
