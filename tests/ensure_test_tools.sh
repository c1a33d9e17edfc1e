#!/usr/bin/env bash
# Installs what the tests need and a fresh machine may lack, checks that
# what is there is new enough for the build and the terminal tests, and says
# exactly what is missing when it cannot be installed (not root, no apt-get,
# or no new enough package).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure_packages.sh

# The lowest CMake the build accepts: what the top CMakeLists.txt asks for.
cmake_minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt |
                head -n 1)

# ============================================================================
# The packages the tests need: add new ones here, one line each.
#   Debian package   what shows it is there       lowest version (- for any)
#                    (a command, or a file path)
# A command's version is the first number N.N... in `COMMAND --version`
# (`tmux -V`).
# tmux 3.1 is the first with all the terminal tests use: capture-pane -N
# (3.1), send-keys -H (3.0), resize-window (2.9), pipe-pane -O (2.7),
# send-keys -N (2.4), capture-pane -p -e (1.8).
# The manual page, install and package tests: scdoc builds the pages, man
# formats them, dpkg-shlibdeps fills in the package's dependencies and
# readelf tells a stripped program.
# The door tests: the program itself links libtelnet (and zlib) statically;
# the scripted caller runs a terminal emulator of its own (libvterm), and
# the real caller is a telnet client whose code page 437 luit turns into
# the UTF-8 that tmux shows (the luit package: x11-utils has an older luit
# without code page 437, so the command alone does not show it is there).
# strace watches the real file synchronisation of a run; systemd's
# systemd-socket-activate starts the telnet service as a socket unit would.
# lintian checks the Debian package against the distribution's policy.
# ============================================================================
packages="
g++              g++                           -
make             make                          -
cmake            cmake                         ${cmake_minimum:-3.22}
libgtest-dev     /usr/include/gtest/gtest.h    -
tmux             tmux                          3.1
scdoc            scdoc                         -
man-db           man                           -
dpkg-dev         dpkg-shlibdeps                -
binutils         readelf                       -
libtelnet-dev    /usr/include/libtelnet.h      -
zlib1g-dev       /usr/include/zlib.h           -
libvterm-dev     /usr/include/vterm.h          -
luit             /usr/share/doc/luit/copyright -
inetutils-telnet inetutils-telnet              -
strace           strace                        -
lintian          lintian                       -
systemd          systemd-socket-activate       -
"

ensure_packages tests "$packages"
