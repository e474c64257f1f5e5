#!/bin/sh
# A Doxygen input filter: prints the file named first in place of the one Doxygen reads, which
# it names last.
exec cat "$1"
