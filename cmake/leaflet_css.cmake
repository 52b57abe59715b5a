# Copies Leaflet's stylesheet with its images/ addresses flattened to leaflet-<name>.
file(READ "${IN}" css)
string(REPLACE "url(images/" "url(leaflet-" css "${css}")
file(WRITE "${OUT}" "${css}")
