"""python3 -m vantsweep: the same main as tools/vant-sweep."""

import sys

from .cli import main

sys.exit(main())
