#!/bin/sh
# The compiler launcher of every build of this checkout when ccache is installed: ccache, with
# paths below the checkout made relative before hashing and the build folder's own path left out
# of the hash, so that clones in other folders share its entries; a miss compiles once, without
# a preprocessor run of its own (depend mode: the compiler's dependency file lists the headers).
# The checkout is the folder above the one this script lies in, as the build names it.
CCACHE_BASEDIR=${0%/cmake/ccache-launch.sh} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 exec ccache "$@"
