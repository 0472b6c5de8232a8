#!/usr/bin/env bash
# The real base map of `make run` and of the screenshots: Natural Earth's
# public-domain countries and cities (1:110m), as Debian's python3-geopandas
# package carries them. The package is only unpacked (apt-get download +
# dpkg -x), never installed, and kept in CACHE for later runs.
#
#   tools/base-map.sh CACHE MAPDIR
#
# MAPDIR gets the two layers under the names the desk's layer types read
# (characters 11 to 14 of the name: 0050 countries, 0070 capitals) and,
# when it has none, the default palette file for them.
set -euo pipefail
cache=${1:?cache directory}
mapdir=${2:?map directory}
datasets="$cache/usr/lib/python3/dist-packages/geopandas/datasets"

if [[ ! -f "$datasets/naturalearth_lowres/naturalearth_lowres.shp" ||
      ! -f "$datasets/naturalearth_cities/naturalearth_cities.shp" ]]; then
  mkdir -p "$cache"
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  echo "base map: fetching Debian's python3-geopandas for Natural Earth's shapefiles"
  if ! (cd "$download" && apt-get download -qq python3-geopandas >/dev/null 2>&1); then
    # A fresh machine has no package lists yet.
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    (cd "$download" && apt-get download -qq python3-geopandas >/dev/null)
  fi
  dpkg -x "$download"/python3-geopandas_*.deb "$cache"
fi

mkdir -p "$mapdir"
# The level digit, nine characters of name, then the layer code.
copy_layer() {  # source stem, target stem
  local ext
  for ext in shp shx dbf prj cpg; do
    [[ -f "$1.$ext" ]] && cp -f "$1.$ext" "$mapdir/$2.$ext"
  done
}
copy_layer "$datasets/naturalearth_lowres/naturalearth_lowres" "1countries0050"
# The capitals follow the countries in the order of names: the desk labels
# the layer at position 1 and draws the points over the land.
copy_layer "$datasets/naturalearth_cities/naturalearth_cities" "1worldcap_0070"
if [[ ! -f "$mapdir/layers_attribute.pl" ]]; then
  # The default lines of the two layer types, CR LF as the desk writes them.
  printf '0050,5,13495537,0,0\r\n0070,1,8421631,5,1\r\n' >"$mapdir/layers_attribute.pl"
fi
