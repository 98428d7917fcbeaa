#!/usr/bin/env bash
# Installs the built project into a scratch prefix, then configures, builds
# and runs a separate project that finds it with find_package and pkg-config.
set -euo pipefail
build="$1"; source_dir="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer/consumer"
# The pkg-config file must give a working compile line too.
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --exists zynvistextureobjects
c++ $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags zynvistextureobjects) \
    "$source_dir/tests/install/consumer/main.cpp" -o "$work/consumer-pc" \
    $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --libs zynvistextureobjects)
LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer-pc"
