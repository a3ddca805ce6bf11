#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Agendix.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libical-dev
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev
  xvfb xauth xdg-utils libglib2.0-bin
  python3 gettext locales
  libcurl4-openssl-dev libxml2-dev libsecret-1-dev radicale xandikos python3-vobject gnome-keyring dbus-bin
  libnotify-dev libayatana-appindicator3-dev python3-dbus python3-gi dbus-daemon
  dunst weston xwayland x11-utils desktop-file-utils appstream imagemagick
)
missing=()
for p in "${packages[@]}" "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# The languages the tests run the program in.
make_locales() {
  for loc in it_IT en_US; do
    locale -a 2>/dev/null | grep -qix "$loc.utf8" || $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  done
}
if [ ${#missing[@]} -eq 0 ]; then make_locales; exit 0; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_locales
