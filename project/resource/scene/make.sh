#!/usr/bin/env bash
# Makes the files of the default project's scene: box.mrm, the cube from -1 to 1 with a picture on
# every side, from the mesh fixtures' writer (tests/fixtures/mesh/make_mrm.py); floor.bsd, the square
# from -4 to 4 in its plane, from the static-mesh fixtures' writer (tests/fixtures/mesh/bsd/make_bsd.py);
# box.tga, a 64 x 64 checkerboard of orange and dark red, with ImageMagick (/usr/bin/convert). Run it
# here; the engine reads the committed files.
set -euo pipefail
cd "$(dirname "$0")"
tests="$(cd ../../../tests && pwd)"
python3 - "$tests" <<'PY'
import sys
sys.path[:0] = [sys.argv[1] + "/fixtures/mesh", sys.argv[1] + "/fixtures/mesh/bsd"]
import make_bsd
import make_mrm
open("box.mrm", "wb").write(make_mrm.edited(make_mrm.textured_cube).bytes())
open("floor.bsd", "wb").write(make_bsd.square(4.0))
PY
/usr/bin/convert -size 64x64 pattern:checkerboard -scale 200% -crop 64x64+0+0 +repage -colorspace sRGB \
  +level-colors '#801010,#f0a020' -type TrueColor -compress none box.tga
