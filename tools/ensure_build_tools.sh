#!/usr/bin/env bash
# Installs what building qevnet needs and a fresh machine may lack (as root,
# with apt-get), and says exactly what is missing when it cannot. Quiet when
# everything is there; every build target of the Makefile runs it first.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure_packages.sh

# The lowest CMake the build accepts: what the top CMakeLists.txt asks for.
cmake_minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt |
                head -n 1)

# The packages the build needs: add new ones here, one line each (the
# columns are explained in tools/ensure_packages.sh). libtelnet is linked in
# statically, and its static library needs zlib's; lld lays out the functions
# of the static program (see the top CMakeLists.txt).
packages="
g++              g++                           -
make             make                          -
cmake            cmake                         ${cmake_minimum:-3.22}
libtelnet-dev    /usr/include/libtelnet.h      -
zlib1g-dev       /usr/include/zlib.h           -
lld              /usr/bin/ld.lld               -
"

ensure_packages build "$packages"
